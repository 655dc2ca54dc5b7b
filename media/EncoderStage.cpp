/*
 * Wraps one encoder that feeds one output stream. openVideo or openAudio sets up the codec, a work
 * frame and the stream. encodePicture scales each picture, keeping its shape, into the work frame.
 * encodeSound resamples into a FIFO that drainSound cuts into encoder-sized frames with timestamps
 * counted in samples. send hands every packet the encoder gives to the sink, and finish drains and
 * flushes. After the first error, every later encode call fails.
 */
#include "media/EncoderStage.h"

#include <algorithm>
#include <cmath>

namespace {
int even(int v) {
    // Rounds up to an even size of at least 2, as 4:2:0 needs: 7 gives 8, 8 stays 8, 0 gives 2.
    return std::max(2, (v + 1) & ~1);
}
} // namespace

EncoderStage::~EncoderStage() {
    av_channel_layout_uninit(&m_swrLayout);
}

bool EncoderStage::fail(const QString& text) {
    // Only the first error is kept, so follow-on failures do not hide the cause.
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

bool EncoderStage::allocate(const AVCodec* codec, const QString& missing) {
    if (!codec)
        return fail(missing);
    m_encoder.reset(avcodec_alloc_context3(codec));
    // Also checks the work frame and packet that the stage holds.
    if (!m_encoder || !m_work || !m_packet)
        return fail(QStringLiteral("Out of memory."));
    return true;
}

bool EncoderStage::open(AVFormatContext* out, const AVCodec* codec, PacketSink sink) {
    AVCodecContext* enc = m_encoder.get();
    // Must be set before avcodec_open2 so that the encoder puts its headers in extradata for the
    // container.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(enc, codec, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("The encoder cannot start (%1).").arg(ff::errorText(rc)));
    m_stream = avformat_new_stream(out, nullptr);
    if (!m_stream || avcodec_parameters_from_context(m_stream->codecpar, enc) < 0)
        return fail(QStringLiteral("Out of memory."));
    // The muxer may change the stream's time base when the header is written; writePacket rescales
    // to whatever it ends up as.
    m_stream->time_base = enc->time_base;
    m_sink = std::move(sink);
    return true;
}

bool EncoderStage::openVideo(AVFormatContext* out, const VideoEncoderSettings& settings, PacketSink sink) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!allocate(codec, QStringLiteral("The H.264 encoder (libx264) is missing.")))
        return false;
    AVCodecContext* enc = m_encoder.get();
    enc->width = even(settings.width);
    enc->height = even(settings.height);
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = kVideoTimeBase;
    enc->sample_aspect_ratio = {1, 1};
    if (settings.bitRate > 0)
        enc->bit_rate = settings.bitRate;
    if (settings.frameRate > 0) // rate control budgets bits per frame
        enc->framerate = av_d2q(settings.frameRate, 100000);
    if (settings.keyframeInterval > 0)
        enc->gop_size = settings.keyframeInterval;
    // Without B-frames and with zerolatency, packets come out without reordering delay.
    if (settings.live) {
        enc->max_b_frames = 0;
        av_opt_set(enc->priv_data, "preset", "veryfast", 0);
        av_opt_set(enc->priv_data, "tune", "zerolatency", 0);
    }
    m_scaleFlags = settings.scaleFlags;
    m_work->format = enc->pix_fmt;
    m_work->width = enc->width;
    m_work->height = enc->height;
    // The work frame is allocated once at output size, and every picture is scaled into it.
    if (av_frame_get_buffer(m_work.get(), 0) < 0)
        return fail(QStringLiteral("Out of memory."));
    return open(out, codec, std::move(sink));
}

bool EncoderStage::openAudio(AVFormatContext* out, const AudioEncoderSettings& settings, PacketSink sink) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!allocate(codec, QStringLiteral("The AAC encoder is missing.")))
        return false;
    AVCodecContext* enc = m_encoder.get();
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = settings.sampleRate;
    av_channel_layout_default(&enc->ch_layout, settings.channels);
    enc->bit_rate = settings.bitRate;
    enc->time_base = {1, settings.sampleRate};
    if (!open(out, codec, std::move(sink)))
        return false;
    // Encoders that accept any frame size report 0, so 1024 is used. The FIFO starts with room for
    // four frames, and av_audio_fifo_write grows it as needed.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
    m_fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, frameSize * 4));
    m_work->format = enc->sample_fmt;
    av_channel_layout_copy(&m_work->ch_layout, &enc->ch_layout);
    m_work->sample_rate = enc->sample_rate;
    m_work->nb_samples = frameSize;
    if (!m_fifo || av_frame_get_buffer(m_work.get(), 0) < 0)
        return fail(QStringLiteral("Out of memory."));
    return true;
}

bool EncoderStage::scaleInto(const AVFrame* src) {
    const int w = m_encoder->width, h = m_encoder->height;
    // The scaler is rebuilt whenever the incoming pixel format or size changes.
    if (!m_sws || src->format != m_swsFormat || src->width != m_swsWidth || src->height != m_swsHeight) {
        m_swsFormat = src->format;
        m_swsWidth = src->width;
        m_swsHeight = src->height;
        m_sws.reset();
    }
    // Fit the picture inside the output size keeping its shape; what is left stays black.
    const double sar = src->sample_aspect_ratio.num > 0 ? av_q2d(src->sample_aspect_ratio) : 1.0;
    const double aspect = src->width * sar / std::max(1, src->height);
    // For a 1280x720 output and a 640x480 source with square pixels, the aspect is 1.333 and fitH
    // would be 960, which exceeds 720. So fitH becomes 720 and fitW 960, x = 160 and y = 0,
    // leaving bars at the sides.
    int fitW = w, fitH = int(std::lround(w / aspect));
    if (fitH > h) {
        fitH = h;
        fitW = int(std::lround(h * aspect));
    }
    // A fit within 2 pixels of the full size counts as full, so rounding leaves no thin border.
    if (std::abs(fitW - w) <= 2 && std::abs(fitH - h) <= 2) {
        fitW = w;
        fitH = h;
    }
    fitW = std::min(w, even(fitW));
    fitH = std::min(h, even(fitH));
    // Even offsets keep the half-resolution chroma planes aligned with the luma plane.
    const int x = ((w - fitW) / 2) & ~1, y = ((h - fitH) / 2) & ~1;
    if (!m_sws)
        m_sws.reset(sws_getContext(src->width, src->height, AVPixelFormat(src->format), fitW, fitH,
                                   AV_PIX_FMT_YUV420P, m_scaleFlags, nullptr, nullptr, nullptr));
    if (!m_sws || av_frame_make_writable(m_work.get()) < 0)
        return false;
    // Black is filled only when the picture leaves part of the frame uncovered; a full-size
    // picture overwrites everything.
    if (fitW != w || fitH != h) {
        ptrdiff_t lines[4] = {m_work->linesize[0], m_work->linesize[1], m_work->linesize[2], 0};
        av_image_fill_black(m_work->data, lines, AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, w, h);
    }
    uint8_t* dst[4] = {m_work->data[0] + y * m_work->linesize[0] + x,
                       m_work->data[1] + (y / 2) * m_work->linesize[1] + x / 2,
                       m_work->data[2] + (y / 2) * m_work->linesize[2] + x / 2, nullptr};
    sws_scale(m_sws.get(), src->data, src->linesize, 0, src->height, dst, m_work->linesize);
    return true;
}

bool EncoderStage::encodePicture(const AVFrame* picture, int64_t pts, int64_t duration) {
    if (!m_error.isEmpty() || m_finished || !m_encoder || m_encoder->codec_type != AVMEDIA_TYPE_VIDEO)
        return fail(QStringLiteral("The picture encoder is not open."));
    if (!scaleInto(picture))
        return fail(QStringLiteral("A picture cannot be converted."));
    // Timestamps must rise strictly: a second picture on the same tick is moved one tick later.
    if (m_lastPts != AV_NOPTS_VALUE && pts <= m_lastPts)
        pts = m_lastPts + 1;
    m_lastPts = pts;
    // The duration is kept by pts and attached in send, because the encoder may return packets
    // later and in a different order.
    if (duration > 0)
        m_durations[pts] = duration;
    m_work->pts = pts;
    return send(m_work.get());
}

bool EncoderStage::prepareResampler(const AVFrame* sound) {
    // Devices may leave the channel layout unnamed; take the usual one for that many channels.
    AVChannelLayout layout{};
    if (sound->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || sound->ch_layout.nb_channels == 0)
        av_channel_layout_default(&layout, std::max(1, sound->ch_layout.nb_channels));
    else if (av_channel_layout_copy(&layout, &sound->ch_layout) < 0)
        return false;
    // The resampler is reused only when the layout, rate and format all match the previous sound.
    const bool same = m_swr && av_channel_layout_compare(&layout, &m_swrLayout) == 0 &&
                      sound->sample_rate == m_swrRate && sound->format == m_swrFormat;
    if (!same) {
        SwrContext* swr = nullptr;
        AVCodecContext* enc = m_encoder.get();
        if (swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &layout,
                                AVSampleFormat(sound->format), sound->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            av_channel_layout_uninit(&layout);
            return false;
        }
        m_swr.reset(swr);
        av_channel_layout_uninit(&m_swrLayout);
        m_swrLayout = layout; // takes over what layout holds
        m_swrRate = sound->sample_rate;
        m_swrFormat = sound->format;
        return true;
    }
    av_channel_layout_uninit(&layout);
    return true;
}

bool EncoderStage::encodeSound(const AVFrame* sound, int64_t at) {
    if (!m_error.isEmpty() || m_finished || !m_encoder || m_encoder->codec_type != AVMEDIA_TYPE_AUDIO)
        return fail(QStringLiteral("The sound encoder is not open."));
    if (sound->sample_rate <= 0 || !prepareResampler(sound))
        return fail(QStringLiteral("The sound cannot be converted."));
    const int rate = m_encoder->sample_rate;
    // The first sound sets the start. Afterwards timestamps follow the sample count, and at only
    // matters when it shows a gap.
    if (m_nextAudioPts == AV_NOPTS_VALUE) {
        m_nextAudioPts = at == AV_NOPTS_VALUE ? 0 : at;
    } else if (at != AV_NOPTS_VALUE && at > m_nextAudioPts + av_audio_fifo_size(m_fifo.get()) + rate / 10) {
        // A gap in the sound (a joined movie without sound): close the run and start a new one there.
        if (!drainSound(true))
            return false;
        m_nextAudioPts = at;
    }
    // An upper bound that includes samples held back by the resampler; the frame gets at least one
    // sample so its buffer can be allocated.
    const int capacity = swr_get_out_samples(m_swr.get(), sound->nb_samples);
    ff::Frame converted = ff::makeFrame();
    if (!converted || capacity < 0)
        return fail(QStringLiteral("Out of memory."));
    converted->format = m_encoder->sample_fmt;
    av_channel_layout_copy(&converted->ch_layout, &m_encoder->ch_layout);
    converted->nb_samples = std::max(capacity, 1);
    if (av_frame_get_buffer(converted.get(), 0) < 0)
        return fail(QStringLiteral("Out of memory."));
    const int n = swr_convert(m_swr.get(), converted->data, capacity,
                              const_cast<const uint8_t**>(sound->extended_data), sound->nb_samples);
    if (n < 0)
        return fail(QStringLiteral("The sound cannot be converted (%1).").arg(ff::errorText(n)));
    // A short write means the FIFO could not grow to hold the samples.
    if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(converted->data), n) < n)
        return fail(QStringLiteral("Out of memory."));
    return drainSound(false);
}

bool EncoderStage::drainSound(bool final) {
    const int frameSize = m_work->nb_samples;
    // Only whole encoder frames are sent, except in a final drain, where the remainder is padded
    // with silence.
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (final && av_audio_fifo_size(m_fifo.get()) > 0)) {
        if (av_frame_make_writable(m_work.get()) < 0)
            return fail(QStringLiteral("Out of memory."));
        const int n = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_work->data), frameSize);
        if (n < 0)
            return fail(QStringLiteral("The sound cannot be read back (%1).").arg(ff::errorText(n)));
        if (n < frameSize) // pad the last run with silence
            av_samples_set_silence(m_work->data, n, frameSize - n, m_work->ch_layout.nb_channels,
                                   AVSampleFormat(m_work->format));
        // Consecutive frames get consecutive sample counts as pts, matching the encoder's 1/rate
        // time base.
        m_work->pts = m_nextAudioPts;
        m_nextAudioPts += frameSize;
        if (!send(m_work.get()))
            return false;
    }
    return true;
}

bool EncoderStage::finish() {
    if (m_finished || !m_encoder)
        return m_error.isEmpty();
    bool ok = m_error.isEmpty();
    if (ok && m_fifo && m_nextAudioPts != AV_NOPTS_VALUE)
        ok = drainSound(true);
    // The flush is sent even after a failed drain so the encoder still empties; both results
    // count.
    ok = send(nullptr) && ok;
    m_finished = true;
    return ok;
}

bool EncoderStage::send(const AVFrame* frame) {
    int rc = avcodec_send_frame(m_encoder.get(), frame);
    // EOF is tolerated so that sending after the flush is not treated as a new error.
    if (rc < 0 && rc != AVERROR_EOF)
        return fail(QStringLiteral("The encoder refused a frame (%1).").arg(ff::errorText(rc)));
    for (;;) {
        rc = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        // EAGAIN means the encoder wants more input; EOF means it is fully flushed.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("The encoder failed (%1).").arg(ff::errorText(rc)));
        if (auto it = m_durations.find(m_packet->pts); it != m_durations.end()) {
            m_packet->duration = it->second;
            m_durations.erase(it);
        }
        const bool taken = m_sink && m_sink(m_packet.get());
        av_packet_unref(m_packet.get());
        // A sink that is missing or refuses the packet fails the stage; the packet is released
        // first in either case.
        if (!taken)
            return fail(QStringLiteral("The encoded data cannot be written."));
    }
}
