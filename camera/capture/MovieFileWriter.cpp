/*
 * Sets up one fragmented MP4 file with an encoder stage for each requested medium, each stage
 * passing its packets back to write, which retimes and interleaves them into the file. open must
 * succeed before writeVideo or writeAudio do anything; finish drains the stages, writes the
 * trailer and releases everything.
 */
#include "camera/capture/MovieFileWriter.h"

namespace {
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}
} // namespace

bool MovieFileWriter::open(const Setup& setup, QString* error) {
    m_setup = setup;
    AVFormatContext* ctx = nullptr;
    const QByteArray path = setup.path.toUtf8();
    if (avformat_alloc_output_context2(&ctx, nullptr, "mp4", path.constData()) < 0 || !ctx)
        return fail(error, "no MP4 muxer");
    m_output.reset(ctx);
    // Any later failure releases both stages before the container and reports the given text,
    // leaving the writer closed so that writes return false.
    auto close = [this, error](const QString& text) {
        m_video.reset();
        m_audio.reset();
        m_output.reset();
        return fail(error, text);
    };
    if (setup.hasVideo) {
        // The encoded size is the source fitted into the preset's bound, e.g. 1280x720 under the
        // 640x480 preset encodes at 640x360.
        const QSize size = CompressionPresets::outputSize(setup.video, setup.sourceSize);
        VideoEncoderSettings video;
        video.width = size.width();
        video.height = size.height();
        video.bitRate = setup.video.videoBitRate;
        video.frameRate = setup.frameRate;
        video.keyframeInterval =
            setup.frameRate; // a keyframe a second: fragments and file switches come often
        video.live = true;
        video.scaleFlags = SWS_BILINEAR;
        m_video = std::make_unique<EncoderStage>();
        if (!m_video->openVideo(ctx, video, [this](AVPacket* p) { return write(p, *m_video); }))
            return close(m_video->error());
    }
    if (setup.hasAudio) {
        m_audio = std::make_unique<EncoderStage>();
        if (!m_audio->openAudio(ctx, {setup.audio.sampleRate, setup.audio.channels, setup.audio.audioBitRate},
                                [this](AVPacket* p) { return write(p, *m_audio); }))
            return close(m_audio->error());
    }
    // The file on disk is opened only after both encoders are set up, so an encoder failure leaves
    // no file behind.
    const int rc = avio_open(&ctx->pb, path.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return close(QStringLiteral("%1: %2").arg(setup.path, ff::errorText(rc)));
    AVDictionary* options = nullptr;
    // Each keyframe starts a fragment written out in full: a crash loses at most the last second.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    const int header = avformat_write_header(ctx, &options);
    av_dict_free(&options);
    if (header < 0)
        return close(QStringLiteral("%1: %2").arg(setup.path, ff::errorText(header)));
    return true;
}

bool MovieFileWriter::write(AVPacket* packet, const EncoderStage& stage) {
    // The stage stamps packets in its codec's time base; the stream's time base can differ, so
    // they are converted.
    av_packet_rescale_ts(packet, stage.codec()->time_base, stage.stream()->time_base);
    packet->stream_index = stage.stream()->index;
    return av_interleaved_write_frame(m_output.get(), packet) >= 0;
}

bool MovieFileWriter::writeVideo(const AVFrame* picture, int64_t timeUs) {
    if (!m_video || !m_output)
        return false;
    // Microseconds from the file's start become ticks of the video encoder's time base.
    return m_video->encodePicture(picture, av_rescale_q(timeUs, {1, 1000000}, EncoderStage::kVideoTimeBase));
}

bool MovieFileWriter::writeAudio(const AVFrame* sound, int64_t timeUs) {
    if (!m_audio || !m_output)
        return false;
    int64_t at = AV_NOPTS_VALUE; // after the sound before it
    // Only the first sound frame is placed by its arrival; every later one passes no time and
    // follows the sound before it.
    if (m_audio->nextSoundPosition() == AV_NOPTS_VALUE) {
        // The first sound sits where it was heard, counted back from its arrival.
        const int rate = m_audio->codec()->sample_rate;
        // The frame's length is counted back from its arrival: at 48 000 Hz, 1024 samples arriving
        // at 100 000 µs sit at 4800 − 1024 = 3776 samples. A result below zero is clamped to 0.
        const int64_t heardAt = av_rescale(timeUs, rate, 1000000) -
                                av_rescale(sound->nb_samples, rate, std::max(1, sound->sample_rate));
        at = std::max<int64_t>(0, heardAt);
    }
    return m_audio->encodeSound(sound, at);
}

bool MovieFileWriter::finish(QString* error) {
    if (!m_output)
        return fail(error, "no file open");
    QString reason;
    // Both stages are drained even when the first fails; only the first reason is kept, and the
    // trailer is still written.
    for (EncoderStage* stage : {m_video.get(), m_audio.get()})
        if (stage && !stage->finish() && reason.isEmpty())
            reason = stage->error();
    const int rc = av_write_trailer(m_output.get());
    if (rc < 0 && reason.isEmpty())
        reason = ff::errorText(rc);
    m_video.reset();
    m_audio.reset();
    m_output.reset();
    if (!reason.isEmpty())
        return fail(error,
                    QStringLiteral("%1 could not be written completely (%2)").arg(m_setup.path, reason));
    return true;
}
