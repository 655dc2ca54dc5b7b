/*
 * Wraps the FFmpeg calls the media code repeats: opening an input and reading its stream
 * information, opening a decoder, creating and starting an output, and reading or copying a
 * stream's display matrix. Each fallible helper turns a negative FFmpeg code into text with
 * errorText, writes it only when an error pointer is given, and returns an empty handle or false.
 * openInput, findStreamInfo and createOutput first lower FFmpeg's log level. An output's streams
 * must be added between createOutput and beginOutput, since beginOutput writes the header.
 */
#include "media/FFmpeg.h"

#include <cmath>
#include <mutex>

namespace ff {

namespace {
// FFmpeg's own chatter (encoder statistics) stays out of the log; its errors still reach it.
void quietLogs() {
    static std::once_flag once;
    // call_once sets the level a single time, even when several threads open files at once.
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}
} // namespace

void OutputFormatDeleter::operator()(AVFormatContext* c) const {
    // beginOutput opens pb only for formats without AVFMT_NOFILE, so only those have it closed
    // here.
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
        avio_closep(&c->pb);
    avformat_free_context(c);
}

void IOContextDeleter::operator()(AVIOContext* io) const {
    // The buffer is freed first through io->buffer, because avio_context_free releases the context
    // but not its buffer.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

QString errorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

namespace {
// True only when every stream has a known codec, each video stream a positive width and each audio
// stream a positive sample rate; a file with no streams counts as undescribed, so the full probe
// still runs.
bool describedByHeader(const AVFormatContext* ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* p = ctx->streams[i]->codecpar;
        if (p->codec_id == AV_CODEC_ID_NONE || (p->codec_type == AVMEDIA_TYPE_VIDEO && p->width <= 0) ||
            (p->codec_type == AVMEDIA_TYPE_AUDIO && p->sample_rate <= 0))
            return false;
    }
    return ctx->nb_streams > 0;
}
} // namespace

InputFormat openInput(const QString& path, QString* error, bool probeOnlyIfNeeded) {
    quietLogs();
    AVFormatContext* raw = nullptr;
    const int rc = avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr);
    if (rc < 0) {
        if (error)
            *error = errorText(rc);
        return {};
    }
    // Ownership passes to ctx before probing, so the failing return below closes the input.
    InputFormat ctx(raw);
    if (probeOnlyIfNeeded && describedByHeader(ctx.get()))
        return ctx;
    if (!findStreamInfo(ctx.get(), error))
        return {};
    return ctx;
}

bool findStreamInfo(AVFormatContext* ctx, QString* error) {
    quietLogs();
    const int rc = avformat_find_stream_info(ctx, nullptr);
    if (rc < 0) {
        if (error)
            *error = errorText(rc);
        return false;
    }
    return true;
}

CodecContext openDecoder(const AVStream* stream, QString* error, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        if (error)
            *error = QStringLiteral("no decoder for %1").arg(avcodec_get_name(stream->codecpar->codec_id));
        return {};
    }
    CodecContext ctx(avcodec_alloc_context3(codec));
    int rc = avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    if (rc >= 0) {
        // The decoder reads packet timestamps in the stream's own time base.
        ctx->pkt_timebase = stream->time_base;
        ctx->thread_count = threads;
        rc = avcodec_open2(ctx.get(), codec, nullptr);
    }
    if (rc < 0) {
        if (error)
            *error = errorText(rc);
        // Returning {} destroys ctx and frees the half-opened context.
        return {};
    }
    return ctx;
}

OutputFormat createOutput(const QString& path, const char* formatName, QString* error) {
    quietLogs();
    AVFormatContext* raw = nullptr;
    const int rc = avformat_alloc_output_context2(&raw, nullptr, formatName ? formatName : "mov",
                                                  path.toUtf8().constData());
    if (rc < 0 || !raw) {
        if (error)
            *error = errorText(rc);
        return {};
    }
    return OutputFormat(raw);
}

bool beginOutput(AVFormatContext* out, QString* error) {
    int rc = 0;
    // Formats flagged AVFMT_NOFILE do their own I/O; only the others get a file opened from
    // out->url.
    if (!(out->oformat->flags & AVFMT_NOFILE))
        rc = avio_open(&out->pb, out->url, AVIO_FLAG_WRITE);
    if (rc >= 0)
        rc = avformat_write_header(out, nullptr);
    if (rc < 0) {
        if (error)
            *error = errorText(rc);
        return false;
    }
    return true;
}

int rotationOf(const AVStream* stream) {
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    // Example: a ccw of 90 gives cw = -90, then 270, and (270 + 45) / 90 * 90 = 270; a ccw of
    // -88.6 gives 89, which rounds to 90.
    const double ccw = av_display_rotation_get(matrix);
    if (std::isnan(ccw))
        return 0;
    // The matrix gives a counter-clockwise angle; players turn the picture clockwise by its negation.
    int cw = int(std::lround(-ccw)) % 360;
    if (cw < 0)
        cw += 360;
    // Rounds to the nearest quarter turn; 350 becomes 395 / 90 * 90 = 360, and % 360 wraps it to
    // 0.
    return (cw + 45) / 90 * 90 % 360;
}

void copyDisplayMatrix(const AVStream* from, AVStream* to) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(from, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine int32 values; shorter side data is not copied.
    if (!matrix || size < 9 * sizeof(int32_t))
        return;
    uint8_t* copy = av_stream_new_side_data(to, AV_PKT_DATA_DISPLAYMATRIX, size);
    // If the side data cannot be allocated, the output simply gets no matrix.
    if (copy)
        memcpy(copy, matrix, size);
}

} // namespace ff
