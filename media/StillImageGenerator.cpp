/*
 * Finds the picture a movie shows at a time. It opens the file afresh, seeks to a point at or
 * before the time on the best video stream and decodes forward. The chosen frame is converted to
 * RGB32 at its display width and rotated when the generator is asked to. The asynchronous form
 * copies the generator and handles each requested time in turn on a global thread-pool worker.
 */
#include "media/StillImageGenerator.h"

#include "media/FFmpeg.h"

#include <QThreadPool>
#include <QTransform>

namespace {

QImage toImage(const AVFrame* frame) {
    // Anamorphic pictures come out at the width a player shows them.
    int width = frame->width;
    // Both parts of the sample aspect ratio must be positive; an unset ratio such as 0/1 keeps the
    // stored width. Example: width 720 with 32:27 gives 720*32/27 rounded, 853.
    if (frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0)
        width = int(av_rescale(frame->width, frame->sample_aspect_ratio.num, frame->sample_aspect_ratio.den));
    QImage image(width, frame->height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // The scaler stretches horizontally only; the height stays the frame's own.
    ff::Sws sws(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), width,
                               frame->height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws)
        return {};
    // RGB32 is a single plane, so only the first pointer and stride are set.
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int lines[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, lines);
    return image;
}

} // namespace

QImage StillImageGenerator::copyCGImageAtTime(MediaTime requested, MediaTime* actualTime,
                                              QString* error) const {
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QImage();
    };
    if (!m_asset)
        return fail(QStringLiteral("No movie."));
    QString reason;
    ff::InputFormat ctx = ff::openInput(m_asset->path(), &reason);
    if (!ctx)
        return fail(QStringLiteral("The movie cannot be opened (%1).").arg(reason));
    const int index = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A cover image attached to the file counts as no pictures at all.
    if (index < 0 || (ctx->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return fail(QStringLiteral("The movie has no pictures."));
    AVStream* stream = ctx->streams[index];
    ff::CodecContext decoder = ff::openDecoder(stream, &reason, 1);
    if (!decoder)
        return fail(QStringLiteral("The pictures cannot be decoded (%1).").arg(reason));
    // The other streams are discarded so reading returns mostly this stream's packets; the
    // stream_index check below still filters what reaches the decoder.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    // The container's start time, given in microseconds, is moved into stream units so the
    // requested time counts from the movie's start. Example: 2.5 s, time base 1/90000, start 0
    // gives a target of 225000.
    const int64_t startOffset = ctx->start_time == AV_NOPTS_VALUE
                                    ? 0
                                    : av_rescale_q(ctx->start_time, AV_TIME_BASE_Q, stream->time_base);
    const int64_t target = av_rescale_q(requested.in(1000000), {1, 1000000}, stream->time_base) + startOffset;
    // Seeking backward lands on a point at or before the target, from which decoding can reach it.
    av_seek_frame(ctx.get(), index, target, AVSEEK_FLAG_BACKWARD);

    ff::Packet packet = ff::makePacket();
    ff::Frame frame = ff::makeFrame();
    ff::Frame shown; // the last frame that starts at or before the target (or the first at all)
    bool draining = false;
    for (;;) {
        const int rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc >= 0) {
            const int64_t pts = frame->best_effort_timestamp;
            // Once a frame is held, a later frame past the target stops the search without
            // replacing it, so the frame that started before the target wins.
            if (shown && pts != AV_NOPTS_VALUE && pts > target)
                break;
            shown = ff::makeFrame();
            av_frame_move_ref(shown.get(), frame.get());
            // When nothing is held yet, a frame at or past the target is taken at once; this is
            // how a target before all frames gets the first frame.
            if (pts != AV_NOPTS_VALUE && pts >= target)
                break;
            continue;
        }
        // Any result other than EAGAIN, the end of stream included, ends decoding.
        if (rc == AVERROR_EOF || (rc != AVERROR(EAGAIN)))
            break;
        if (draining)
            break;
        const int read = av_read_frame(ctx.get(), packet.get());
        // At end of file a null packet makes the decoder give up its buffered frames, and the
        // draining flag stops further reads.
        if (read < 0) {
            avcodec_send_packet(decoder.get(), nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == index)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
    }
    // A time past the end still finds a picture here, because the last decoded frame stays held.
    if (!shown)
        return fail(QStringLiteral("The movie has no picture at %1 s.").arg(requested.seconds()));
    QImage image = toImage(shown.get());
    if (image.isNull())
        return fail(QStringLiteral("The picture cannot be converted."));
    if (actualTime) {
        // A frame without a timestamp is reported at time zero.
        const int64_t pts =
            shown->best_effort_timestamp == AV_NOPTS_VALUE ? startOffset : shown->best_effort_timestamp;
        *actualTime = mediaTimeFrom(pts - startOffset, stream->time_base.num, stream->time_base.den);
    }
    const int rotation = ff::rotationOf(stream);
    // Rotation happens after actualTime is set and only when the preferred transform was asked
    // for.
    if (m_appliesTransform && rotation != 0)
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

void StillImageGenerator::generateCGImagesAsynchronouslyForTimes(const QList<MediaTime>& times,
                                                                 Handler handler) const {
    // The job works on a copy of the generator, which shares the same asset.
    StillImageGenerator copy = *this;
    QThreadPool::globalInstance()->start([copy, times, handler = std::move(handler)] {
        for (const MediaTime& t : times) {
            MediaTime actual;
            QString error;
            const QImage image = copy.copyCGImageAtTime(t, &actual, &error);
            // The handler runs on the pool thread, once for each time, getting a null image and a
            // message when that time fails.
            handler(t, image, actual, error);
        }
    });
}
