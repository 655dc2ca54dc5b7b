#pragma once
// One decoded unit a reader output hands out: a picture (one sample) or a run of sound samples,
// with its presentation time and duration.
#include "media/FFmpeg.h"
#include "media/MediaTime.h"
#include "media/MovieAsset.h"

struct SampleBuffer {
    MediaType mediaType = MediaType::Other;
    ff::Frame frame;
    MediaTime presentationTime;
    MediaTime duration; // not numeric when unknown

    // Pictures hold one sample, sound buffers as many as their frame has.
    long numSamples() const { return mediaType == MediaType::Audio && frame ? long(frame->nb_samples) : 1L; }
};
