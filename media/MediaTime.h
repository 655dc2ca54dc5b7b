#pragma once
// Rational media times (a value over a time scale) and time ranges, as the editor and the
// re-encoder measure them.
#include <cstdint>

struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0; // 0: an invalid (non-numeric) time

    static MediaTime make(int64_t value, int32_t timescale) { return {value, timescale}; }
    static MediaTime fromSeconds(double seconds, int32_t timescale = 600) {
        return {int64_t(seconds * timescale + (seconds < 0 ? -0.5 : 0.5)), timescale};
    }
    bool isNumeric() const { return timescale > 0; }
    double seconds() const { return isNumeric() ? double(value) / timescale : 0.0; }
    // The value in another time scale, rounded to the nearest tick.
    int64_t in(int32_t otherScale) const;
    friend bool operator==(const MediaTime& a, const MediaTime& b);
};

struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    MediaTime end() const { return {start.in(duration.timescale) + duration.value, duration.timescale}; }
};
