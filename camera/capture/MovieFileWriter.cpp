#include "camera/capture/MovieFileWriter.h"

#include "platform/Log.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {
constexpr AVRational kVideoTimeBase{1, 90000};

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
    if ((setup.hasVideo && !openVideo(error)) || (setup.hasAudio && !openAudio(error))) {
        m_output.reset();
        return false;
    }
    const int rc = avio_open(&ctx->pb, path.constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        m_output.reset();
        return fail(error, QStringLiteral("%1: %2").arg(setup.path, ff::errorText(rc)));
    }
    AVDictionary* options = nullptr;
    // Each keyframe starts a fragment written out in full: a crash loses at most the last second.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    const int header = avformat_write_header(ctx, &options);
    av_dict_free(&options);
    if (header < 0) {
        m_output.reset();
        return fail(error, QStringLiteral("%1: %2").arg(setup.path, ff::errorText(header)));
    }
    return true;
}

bool MovieFileWriter::openVideo(QString* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return fail(error, "no libx264 encoder");
    m_video.reset(avcodec_alloc_context3(codec));
    const QSize size = CompressionPresets::outputSize(m_setup.video, m_setup.sourceSize);
    AVCodecContext* c = m_video.get();
    c->width = size.width();
    c->height = size.height();
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = kVideoTimeBase;
    c->framerate = {m_setup.frameRate, 1};
    c->gop_size = m_setup.frameRate; // a keyframe a second: fragments and file switches come often
    c->max_b_frames = 0;
    c->bit_rate = m_setup.video.videoBitRate;
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(c, codec, nullptr) < 0)
        return fail(error, "the H.264 encoder did not open");
    m_videoStream = avformat_new_stream(m_output.get(), nullptr);
    avcodec_parameters_from_context(m_videoStream->codecpar, c);
    m_videoStream->time_base = c->time_base;
    m_scaled = ff::makeFrame();
    m_scaled->format = c->pix_fmt;
    m_scaled->width = c->width;
    m_scaled->height = c->height;
    return av_frame_get_buffer(m_scaled.get(), 0) >= 0 || fail(error, "out of memory");
}

bool MovieFileWriter::openAudio(QString* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return fail(error, "no AAC encoder");
    m_audio.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = m_audio.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = m_setup.audio.sampleRate;
    av_channel_layout_default(&c->ch_layout, m_setup.audio.channels);
    c->bit_rate = m_setup.audio.audioBitRate;
    c->time_base = {1, c->sample_rate};
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return fail(error, "the AAC encoder did not open");
    m_audioStream = avformat_new_stream(m_output.get(), nullptr);
    avcodec_parameters_from_context(m_audioStream->codecpar, c);
    m_audioStream->time_base = c->time_base;
    m_fifo.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->frame_size * 4));
    return bool(m_fifo) || fail(error, "out of memory");
}

bool MovieFileWriter::encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    ff::Packet packet = ff::makePacket();
    while (true) {
        const int rc = avcodec_receive_packet(codec, packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return false;
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(m_output.get(), packet.get()) < 0)
            return false;
    }
}

bool MovieFileWriter::writeVideo(const AVFrame* picture, int64_t timeUs) {
    if (!m_video || m_failed)
        return false;
    m_sws.reset(sws_getCachedContext(m_sws.release(), picture->width, picture->height,
                                     AVPixelFormat(picture->format), m_scaled->width, m_scaled->height,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_sws || av_frame_make_writable(m_scaled.get()) < 0)
        return false;
    sws_scale(m_sws.get(), picture->data, picture->linesize, 0, picture->height, m_scaled->data,
              m_scaled->linesize);
    int64_t pts = av_rescale_q(timeUs, {1, 1000000}, kVideoTimeBase);
    if (pts <= m_lastVideoPts)
        pts = m_lastVideoPts + 1;
    m_lastVideoPts = pts;
    m_scaled->pts = pts;
    m_failed = !encode(m_video.get(), m_videoStream, m_scaled.get());
    return !m_failed;
}

bool MovieFileWriter::writeAudio(const AVFrame* sound, int64_t timeUs) {
    if (!m_audio || m_failed)
        return false;
    AVCodecContext* c = m_audio.get();
    AVChannelLayout inLayout{};
    if (sound->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || sound->ch_layout.nb_channels == 0)
        av_channel_layout_default(&inLayout, qMax(1, sound->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&inLayout, &sound->ch_layout);
    if (!m_swr || av_channel_layout_compare(&inLayout, &m_swrInLayout) != 0 ||
        sound->sample_rate != m_swrInRate || sound->format != m_swrInFormat) {
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &inLayout,
                                AVSampleFormat(sound->format), sound->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            av_channel_layout_uninit(&inLayout);
            return false;
        }
        m_swr.reset(swr);
        av_channel_layout_uninit(&m_swrInLayout);
        av_channel_layout_copy(&m_swrInLayout, &inLayout);
        m_swrInRate = sound->sample_rate;
        m_swrInFormat = sound->format;
    }
    av_channel_layout_uninit(&inLayout);
    if (m_audioSamples < 0) {
        // The first sound sits where it was heard, counted back from its arrival.
        const int64_t heardAt = av_rescale(timeUs, c->sample_rate, 1000000) -
                                av_rescale(sound->nb_samples, c->sample_rate, qMax(1, sound->sample_rate));
        m_audioSamples = qMax<int64_t>(0, heardAt);
    }
    const int capacity = swr_get_out_samples(m_swr.get(), sound->nb_samples);
    uint8_t** converted = nullptr;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, c->ch_layout.nb_channels, capacity,
                                           c->sample_fmt, 0) < 0)
        return false;
    const int got = swr_convert(m_swr.get(), converted, capacity,
                                const_cast<const uint8_t**>(sound->extended_data), sound->nb_samples);
    if (got > 0)
        av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(converted), got);
    av_freep(&converted[0]);
    av_freep(&converted);
    m_failed = !encodeAudioFromFifo(false);
    return !m_failed;
}

bool MovieFileWriter::encodeAudioFromFifo(bool flush) {
    AVCodecContext* c = m_audio.get();
    while (av_audio_fifo_size(m_fifo.get()) >= c->frame_size ||
           (flush && av_audio_fifo_size(m_fifo.get()) > 0)) {
        ff::Frame frame = ff::makeFrame();
        frame->nb_samples = qMin(c->frame_size, av_audio_fifo_size(m_fifo.get()));
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return false;
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples);
        frame->pts = m_audioSamples;
        m_audioSamples += frame->nb_samples;
        if (!encode(c, m_audioStream, frame.get()))
            return false;
    }
    return true;
}

bool MovieFileWriter::finish(QString* error) {
    if (!m_output)
        return fail(error, "no file open");
    bool ok = !m_failed;
    if (m_video)
        ok = encode(m_video.get(), m_videoStream, nullptr) && ok;
    if (m_audio) {
        if (m_audioSamples >= 0)
            ok = encodeAudioFromFifo(true) && ok;
        ok = encode(m_audio.get(), m_audioStream, nullptr) && ok;
    }
    const int rc = av_write_trailer(m_output.get());
    ok = rc >= 0 && ok;
    m_output.reset();
    m_video.reset();
    m_audio.reset();
    av_channel_layout_uninit(&m_swrInLayout);
    if (!ok)
        return fail(error, QStringLiteral("%1 could not be written completely").arg(m_setup.path));
    return true;
}
