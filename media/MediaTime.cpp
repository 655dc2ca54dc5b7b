/*
 * Converts media times between scales with rounding to the nearest tick, and compares them exactly
 * across scales.
 */
#include "media/MediaTime.h"

extern "C" {
#include <libavutil/mathematics.h>
}

int64_t MediaTime::in(int32_t otherScale) const {
    if (!isNumeric())
        return 0;
    if (otherScale == timescale)
        return value;
    // Example: 1001 at scale 30000 in scale 600 is 20.02, so 20.
    return av_rescale_rnd(value, otherScale, timescale, AVRounding(AV_ROUND_NEAR_INF));
}

bool operator==(const MediaTime& a, const MediaTime& b) {
    if (a.isNumeric() != b.isNumeric())
        return false;
    // Two invalid times are equal; av_compare_ts compares without rounding either side.
    return !a.isNumeric() || av_compare_ts(a.value, {1, a.timescale}, b.value, {1, b.timescale}) == 0;
}
