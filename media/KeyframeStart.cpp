/*
 * Opens the movie with the cheap header-only probe, then reads packets in file order until the
 * first video packet. The answer is whether that packet is a keyframe not marked to discard, with
 * a pts at or after the stream's start time; packets of other streams are skipped.
 */
#include "media/KeyframeStart.h"

#include "media/FFmpeg.h"

bool pictureStartsOnKeyframe(const QString& path) {
    QString error;
    const ff::InputFormat ctx = ff::openInput(path, &error, true);
    if (!ctx)
        return true;
    const int video = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return true;
    const AVStream* stream = ctx->streams[video];
    // A stream without a start time is taken to start at 0.
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const ff::Packet packet = ff::makePacket();
    while (av_read_frame(ctx.get(), packet.get()) >= 0) {
        const bool isVideo = packet->stream_index == video;
        // Hidden pictures come first: before the shown start, or marked to discard.
        const bool shown = packet->pts == AV_NOPTS_VALUE || packet->pts >= start;
        const bool keyframe = (packet->flags & AV_PKT_FLAG_KEY) && !(packet->flags & AV_PKT_FLAG_DISCARD);
        av_packet_unref(packet.get());
        if (isVideo)
            return keyframe && shown;
    }
    return true;
}
