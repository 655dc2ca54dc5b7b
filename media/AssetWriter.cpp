#include "media/AssetWriter.h"

#include "platform/Log.h"

#include <QFile>
#include <cmath>

namespace {
constexpr AVRational kVideoTimeBase{1, 90000};
constexpr double kInterleaveWindow = 1.0; // seconds one track may run ahead of another

int even(int v) {
    return std::max(2, (v + 1) & ~1);
}
} // namespace

// ---- AssetWriterInput ----------------------------------------------------------------------------

void AssetWriterInput::requestMediaDataWhenReadyOnQueue(DispatchQueue* queue, std::function<void()> block) {
    {
        std::lock_guard lock(m_writer->m_lock);
        m_queue = queue;
        m_block = std::move(block);
    }
    queue->async(m_block);
}

bool AssetWriterInput::isReadyForMoreMediaData() {
    std::lock_guard lock(m_writer->m_lock);
    const bool ready = m_writer->readyLocked(this);
    if (!ready)
        m_waiting = true;
    return ready;
}

bool AssetWriterInput::appendSampleBuffer(const SampleBuffer& buffer) {
    if (!buffer.frame || m_writer->status() != AssetWriter::Status::Writing)
        return false;
    const bool ok = m_type == MediaType::Video ? encodeVideo(buffer) : encodeAudio(buffer);
    std::lock_guard lock(m_writer->m_lock);
    if (buffer.presentationTime.isNumeric()) {
        const MediaTime end = buffer.duration.isNumeric()
                                  ? MediaTimeRange{buffer.presentationTime, buffer.duration}.end()
                                  : buffer.presentationTime;
        m_time = std::max(m_time, end.seconds() - m_writer->m_sessionStart.seconds());
    }
    m_writer->wakeWaitingInputs();
    return ok && m_writer->m_status == AssetWriter::Status::Writing;
}

void AssetWriterInput::markAsFinished() {
    if (m_writer->status() == AssetWriter::Status::Writing) {
        if (m_type == MediaType::Audio)
            drainAudioFifo(true);
        sendFrame(nullptr);
    }
    std::lock_guard lock(m_writer->m_lock);
    m_finished = true;
    m_writer->wakeWaitingInputs();
}

bool AssetWriterInput::openEncoder(AVFormatContext* out, QString* error) {
    const bool video = m_type == MediaType::Video;
    const AVCodec* codec =
        video ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        *error = video ? QStringLiteral("The H.264 encoder (libx264) is missing.")
                       : QStringLiteral("The AAC encoder is missing.");
        return false;
    }
    m_encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* enc = m_encoder.get();
    if (video) {
        enc->width = even(m_video.width);
        enc->height = even(m_video.height);
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = kVideoTimeBase;
        enc->sample_aspect_ratio = {1, 1};
        if (m_video.averageBitRate > 0)
            enc->bit_rate = m_video.averageBitRate;
        if (m_video.expectedFrameRate > 0) // rate control budgets bits per frame
            enc->framerate = av_d2q(m_video.expectedFrameRate, 100000);
        m_work->format = enc->pix_fmt;
        m_work->width = enc->width;
        m_work->height = enc->height;
        if (av_frame_get_buffer(m_work.get(), 0) < 0) {
            *error = QStringLiteral("Out of memory.");
            return false;
        }
    } else {
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc->sample_rate = m_audio.sampleRate;
        av_channel_layout_default(&enc->ch_layout, m_audio.channels);
        enc->bit_rate = m_audio.bitRate;
        enc->time_base = {1, m_audio.sampleRate};
    }
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(enc, codec, nullptr);
    if (rc < 0) {
        *error = QStringLiteral("The encoder cannot start (%1).").arg(ff::errorText(rc));
        return false;
    }
    m_stream = avformat_new_stream(out, nullptr);
    if (!m_stream || avcodec_parameters_from_context(m_stream->codecpar, enc) < 0) {
        *error = QStringLiteral("Out of memory.");
        return false;
    }
    m_stream->time_base = enc->time_base;
    if (!video) {
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_audio.channels, enc->frame_size * 4));
        m_work->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_copy(&m_work->ch_layout, &enc->ch_layout);
        m_work->sample_rate = enc->sample_rate;
        m_work->nb_samples = enc->frame_size;
        if (av_frame_get_buffer(m_work.get(), 0) < 0) {
            *error = QStringLiteral("Out of memory.");
            return false;
        }
    }
    return true;
}

bool AssetWriterInput::scaleInto(const AVFrame* src) {
    const int w = m_encoder->width, h = m_encoder->height;
    if (!m_sws || src->format != m_swsFormat || src->width != m_swsWidth || src->height != m_swsHeight) {
        m_swsFormat = src->format;
        m_swsWidth = src->width;
        m_swsHeight = src->height;
        m_sws.reset();
    }
    // Fit the picture inside the output size keeping its shape; what is left stays black.
    const double sar = src->sample_aspect_ratio.num > 0 ? av_q2d(src->sample_aspect_ratio) : 1.0;
    const double aspect = src->width * sar / std::max(1, src->height);
    int fitW = w, fitH = int(std::lround(w / aspect));
    if (fitH > h) {
        fitH = h;
        fitW = int(std::lround(h * aspect));
    }
    if (std::abs(fitW - w) <= 2 && std::abs(fitH - h) <= 2) {
        fitW = w;
        fitH = h;
    }
    fitW = std::min(w, even(fitW));
    fitH = std::min(h, even(fitH));
    const int x = ((w - fitW) / 2) & ~1, y = ((h - fitH) / 2) & ~1;
    if (!m_sws)
        m_sws.reset(sws_getContext(src->width, src->height, AVPixelFormat(src->format), fitW, fitH,
                                   AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!m_sws || av_frame_make_writable(m_work.get()) < 0)
        return false;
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

bool AssetWriterInput::encodeVideo(const SampleBuffer& buffer) {
    if (!scaleInto(buffer.frame.get())) {
        m_writer->fail(QStringLiteral("A picture cannot be converted."));
        return false;
    }
    const int64_t start = m_writer->m_sessionStart.in(kVideoTimeBase.den);
    int64_t pts = buffer.presentationTime.in(kVideoTimeBase.den) - start;
    if (m_lastPts != AV_NOPTS_VALUE && pts <= m_lastPts)
        pts = m_lastPts + 1;
    m_lastPts = pts;
    m_durations[pts] = buffer.duration.isNumeric() ? buffer.duration.in(kVideoTimeBase.den) : 0;
    m_work->pts = pts;
    return sendFrame(m_work.get());
}

bool AssetWriterInput::encodeAudio(const SampleBuffer& buffer) {
    const AVFrame* in = buffer.frame.get();
    const int rate = m_encoder->sample_rate;
    if (!m_swr) {
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &m_encoder->ch_layout, AV_SAMPLE_FMT_FLTP, rate,
                                &buffer.frame->ch_layout, AVSampleFormat(in->format), in->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            m_writer->fail(QStringLiteral("The sound cannot be converted."));
            return false;
        }
        m_swr.reset(swr);
    }
    const int64_t at = buffer.presentationTime.in(rate)-m_writer->m_sessionStart.in(rate);
    if (m_nextAudioPts == AV_NOPTS_VALUE) {
        m_nextAudioPts = at;
    } else if (at > m_nextAudioPts + av_audio_fifo_size(m_fifo.get()) + rate / 10) {
        // A gap in the sound (a joined movie without sound): close the run and start a new one there.
        drainAudioFifo(true);
        m_nextAudioPts = at;
    }
    const int capacity = swr_get_out_samples(m_swr.get(), in->nb_samples);
    ff::Frame converted = ff::makeFrame();
    converted->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_copy(&converted->ch_layout, &m_encoder->ch_layout);
    converted->nb_samples = std::max(capacity, 1);
    if (av_frame_get_buffer(converted.get(), 0) < 0)
        return false;
    const int n = swr_convert(m_swr.get(), converted->data, capacity,
                              const_cast<const uint8_t**>(in->extended_data), in->nb_samples);
    if (n < 0 || av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(converted->data), n) < n)
        return false;
    return drainAudioFifo(false);
}

bool AssetWriterInput::drainAudioFifo(bool final) {
    const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (final && av_audio_fifo_size(m_fifo.get()) > 0)) {
        if (av_frame_make_writable(m_work.get()) < 0)
            return false;
        const int n = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_work->data), frameSize);
        if (n < frameSize) // pad the last run with silence
            av_samples_set_silence(m_work->data, n, frameSize - n, m_audio.channels, AV_SAMPLE_FMT_FLTP);
        m_work->nb_samples = frameSize;
        m_work->pts = m_nextAudioPts;
        m_nextAudioPts += frameSize;
        if (!sendFrame(m_work.get()))
            return false;
    }
    return true;
}

bool AssetWriterInput::sendFrame(AVFrame* frame) {
    int rc = avcodec_send_frame(m_encoder.get(), frame);
    if (rc < 0 && rc != AVERROR_EOF) {
        m_writer->fail(QStringLiteral("The encoder refused a frame (%1).").arg(ff::errorText(rc)));
        return false;
    }
    for (;;) {
        rc = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            m_writer->fail(QStringLiteral("The encoder failed (%1).").arg(ff::errorText(rc)));
            return false;
        }
        if (m_type == MediaType::Video) {
            auto it = m_durations.find(m_packet->pts);
            if (it != m_durations.end()) {
                m_packet->duration = it->second;
                m_durations.erase(it);
            }
        }
        if (!m_writer->writePacket(m_packet.get(), m_stream, m_encoder->time_base))
            return false;
    }
}

// ---- AssetWriter ---------------------------------------------------------------------------------

std::unique_ptr<AssetWriter> AssetWriter::create(const QString& path, QString* error) {
    std::unique_ptr<AssetWriter> writer(new AssetWriter);
    writer->m_path = path;
    writer->m_out = ff::createOutput(path, "mov", error);
    if (!writer->m_out)
        return nullptr;
    return writer;
}

AssetWriter::~AssetWriter() = default;

AssetWriterInput* AssetWriter::addVideoInput(const VideoWriterSettings& settings) {
    m_inputs.emplace_back(new AssetWriterInput(this, MediaType::Video));
    m_inputs.back()->m_video = settings;
    return m_inputs.back().get();
}

AssetWriterInput* AssetWriter::addAudioInput(const AudioWriterSettings& settings) {
    m_inputs.emplace_back(new AssetWriterInput(this, MediaType::Audio));
    m_inputs.back()->m_audio = settings;
    return m_inputs.back().get();
}

bool AssetWriter::startWriting() {
    std::lock_guard lock(m_lock);
    QString error;
    for (auto& input : m_inputs) {
        if (!input->openEncoder(m_out.get(), &error)) {
            m_status = Status::Failed;
            m_error = error;
            return false;
        }
        if (input->m_type == MediaType::Video && m_matrixSource)
            ff::copyDisplayMatrix(m_matrixSource, input->m_stream);
    }
    if (!ff::beginOutput(m_out.get(), &error)) {
        m_status = Status::Failed;
        m_error = QStringLiteral("The movie \"%1\" cannot be written (%2).").arg(m_path, error);
        return false;
    }
    m_status = Status::Writing;
    return true;
}

void AssetWriter::startSessionAtSourceTime(MediaTime time) {
    std::lock_guard lock(m_lock);
    m_sessionStart = time;
}

bool AssetWriter::finishWriting() {
    for (auto& input : m_inputs) {
        bool finished;
        {
            std::lock_guard lock(m_lock);
            finished = input->m_finished;
        }
        if (!finished)
            input->markAsFinished();
    }
    std::lock_guard lock(m_lock);
    if (m_status != Status::Writing)
        return false;
    const int rc = av_write_trailer(m_out.get());
    m_out.reset();
    if (rc < 0) {
        m_status = Status::Failed;
        m_error = QStringLiteral("The movie \"%1\" cannot be finished (%2).").arg(m_path, ff::errorText(rc));
        return false;
    }
    m_status = Status::Completed;
    return true;
}

void AssetWriter::cancelWriting() {
    std::lock_guard lock(m_lock);
    if (m_status == Status::Completed)
        return;
    if (m_status != Status::Failed)
        m_status = Status::Cancelled;
    const bool opened = m_out && m_out->pb;
    m_out.reset();
    if (opened)
        QFile::remove(m_path);
    wakeWaitingInputs();
}

AssetWriter::Status AssetWriter::status() const {
    std::lock_guard lock(m_lock);
    return m_status;
}

QString AssetWriter::error() const {
    std::lock_guard lock(m_lock);
    return m_error;
}

void AssetWriter::fail(const QString& error) {
    std::lock_guard lock(m_lock);
    if (m_status == Status::Writing) {
        m_status = Status::Failed;
        m_error = error;
        kivoLog(QStringLiteral("AssetWriter failed: %1").arg(error));
    }
    wakeWaitingInputs();
}

bool AssetWriter::writePacket(AVPacket* pkt, AVStream* stream, AVRational from) {
    std::unique_lock lock(m_lock);
    if (m_status != Status::Writing)
        return false;
    av_packet_rescale_ts(pkt, from, stream->time_base);
    pkt->stream_index = stream->index;
    const int rc = av_interleaved_write_frame(m_out.get(), pkt);
    if (rc < 0) {
        lock.unlock();
        fail(QStringLiteral("The movie \"%1\" cannot be written (%2).").arg(m_path, ff::errorText(rc)));
        return false;
    }
    return true;
}

bool AssetWriter::readyLocked(const AssetWriterInput* input) const {
    if (m_status != Status::Writing)
        return true; // lets the pump try, fail and finish
    if (input->m_finished)
        return false;
    for (const auto& other : m_inputs)
        if (other.get() != input && !other->m_finished && input->m_time > other->m_time + kInterleaveWindow)
            return false;
    return true;
}

void AssetWriter::wakeWaitingInputs() {
    for (auto& input : m_inputs) {
        if (input->m_waiting && input->m_queue && readyLocked(input.get())) {
            input->m_waiting = false;
            input->m_queue->async(input->m_block);
        }
    }
}
