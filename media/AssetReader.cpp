/*
 * Decodes the chosen tracks of one opened file. create opens the demuxer and sizes the per-stream
 * queues. addOutput registers tracks, and this must happen before startReading, which opens one
 * decoder per output and tells the demuxer to skip every other stream. Each output's
 * copyNextSampleBuffer feeds its decoder through nextPacket, which reads the file under the
 * reader's lock and parks packets meant for other wanted streams in their queues until those
 * outputs ask. Outputs report their end through outputEnded, and buffer times are shifted by the
 * file's start time.
 */
#include "media/AssetReader.h"

#include "platform/Log.h"

std::unique_ptr<AssetReader> AssetReader::create(const std::shared_ptr<MovieAsset>& asset, QString* error) {
    if (!asset) {
        if (error)
            *error = QStringLiteral("No movie to read.");
        return nullptr;
    }
    std::unique_ptr<AssetReader> reader(new AssetReader);
    reader->m_ctx = ff::openInput(asset->path(), error);
    if (!reader->m_ctx)
        return nullptr;
    // Queues and wanted flags are indexed by stream index, so both are sized to the stream count;
    // every stream starts unwanted.
    const unsigned n = reader->m_ctx->nb_streams;
    reader->m_queues.resize(n);
    reader->m_wanted.assign(n, false);
    // start_time is in AV_TIME_BASE units; when the file gives none, the offset stays 0.
    if (reader->m_ctx->start_time != AV_NOPTS_VALUE)
        reader->m_startOffset = reader->m_ctx->start_time;
    return reader;
}

AssetReader::~AssetReader() = default;

AssetReaderTrackOutput* AssetReader::addOutput(const AssetTrack& track) {
    std::lock_guard lock(m_lock);
    // Outputs can only be added before reading starts, and a trackID outside the stream range
    // yields null.
    if (m_status != Status::Unknown || track.trackID < 0 || unsigned(track.trackID) >= m_ctx->nb_streams)
        return nullptr;
    AVStream* stream = m_ctx->streams[track.trackID];
    m_outputs.emplace_back(new AssetReaderTrackOutput(this, stream, track.mediaType));
    m_wanted[track.trackID] = true;
    return m_outputs.back().get();
}

bool AssetReader::startReading() {
    std::lock_guard lock(m_lock);
    // One output that cannot be decoded fails the whole reader; decoders already opened for
    // earlier outputs stay open.
    for (auto& out : m_outputs) {
        QString error;
        out->m_decoder = ff::openDecoder(out->m_stream, &error);
        if (!out->m_decoder) {
            m_status = Status::Failed;
            m_error =
                QStringLiteral("The track %1 cannot be decoded (%2).").arg(out->m_stream->index).arg(error);
            return false;
        }
    }
    // Discarding unwanted streams lets the demuxer drop their packets before they reach the
    // queues.
    for (unsigned i = 0; i < m_ctx->nb_streams; ++i)
        m_ctx->streams[i]->discard = m_wanted[i] ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_status = Status::Reading;
    return true;
}

void AssetReader::cancelReading() {
    std::lock_guard lock(m_lock);
    // Only a reader still reading or not yet started becomes Cancelled, so a Completed or Failed
    // status is kept; the queued packets are released either way.
    if (m_status == Status::Reading || m_status == Status::Unknown)
        m_status = Status::Cancelled;
    for (auto& q : m_queues)
        q.clear();
}

AssetReader::Status AssetReader::status() const {
    std::lock_guard lock(m_lock);
    return m_status;
}

QString AssetReader::error() const {
    std::lock_guard lock(m_lock);
    return m_error;
}

// The caller must already hold m_lock; copyNextSampleBuffer takes it before calling here.
void AssetReader::fail(const QString& error) {
    m_status = Status::Failed;
    m_error = error;
    kivoLog(QStringLiteral("AssetReader failed: %1").arg(error));
}

void AssetReader::outputEnded() {
    std::lock_guard lock(m_lock);
    for (const auto& out : m_outputs)
        if (!out->m_done)
            return;
    // Only Reading turns into Completed, so a failed or cancelled reader keeps its status.
    if (m_status == Status::Reading)
        m_status = Status::Completed;
}

bool AssetReader::nextPacket(int streamIndex, AVPacket* out) {
    std::lock_guard lock(m_lock);
    if (m_status != Status::Reading)
        return false;
    auto& queue = m_queues[streamIndex];
    // Reads in file order until this stream has a packet; packets of other wanted streams pile up
    // in their queues until their outputs pull them.
    while (queue.empty()) {
        if (m_endOfFile)
            return false;
        ff::Packet pkt = ff::makePacket();
        const int rc = av_read_frame(m_ctx.get(), pkt.get());
        if (rc == AVERROR_EOF) {
            m_endOfFile = true;
            return false;
        }
        if (rc < 0) {
            // A damaged tail ends the file where it breaks, as players show it.
            kivoLog(QStringLiteral("AssetReader stops at a read error: %1").arg(ff::errorText(rc)));
            m_endOfFile = true;
            return false;
        }
        // Packets of unwanted or stopped streams are dropped here.
        if (pkt->stream_index >= 0 && unsigned(pkt->stream_index) < m_queues.size() &&
            m_wanted[pkt->stream_index])
            m_queues[pkt->stream_index].push_back(std::move(pkt));
    }
    av_packet_move_ref(out, queue.front().get());
    queue.pop_front();
    return true;
}

AssetReaderTrackOutput::AssetReaderTrackOutput(AssetReader* reader, AVStream* stream, MediaType type)
    : m_reader(reader), m_stream(stream), m_type(type) {}

void AssetReaderTrackOutput::stop() {
    std::lock_guard lock(m_reader->m_lock);
    // Done under the reader's lock so that a nextPacket on another thread stops queueing this
    // stream at once.
    m_reader->m_wanted[m_stream->index] = false;
    m_reader->m_queues[m_stream->index].clear();
    m_done = true;
}

std::unique_ptr<SampleBuffer> AssetReaderTrackOutput::copyNextSampleBuffer() {
    if (m_done || !m_decoder)
        return nullptr;
    for (;;) {
        // A waiting frame is taken first; EAGAIN means the decoder needs another packet before it
        // can give one.
        int rc = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (rc >= 0)
            return makeBuffer();
        if (rc == AVERROR_EOF) {
            m_done = true;
            m_reader->outputEnded();
            return nullptr;
        }
        if (rc != AVERROR(EAGAIN)) {
            std::lock_guard lock(m_reader->m_lock);
            m_reader->fail(QStringLiteral("The movie cannot be decoded (%1).").arg(ff::errorText(rc)));
            m_done = true;
            return nullptr;
        }
        // status() takes the reader's lock, so it is called here while that lock is not held.
        if (m_reader->status() != AssetReader::Status::Reading) {
            m_done = true;
            return nullptr;
        }
        if (m_reader->nextPacket(m_stream->index, m_packet.get())) {
            rc = avcodec_send_packet(m_decoder.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            // A packet the decoder refuses is logged and skipped; decoding goes on with the next
            // one.
            if (rc < 0 && rc != AVERROR(EAGAIN))
                kivoLog(QStringLiteral("AssetReader skips a damaged packet: %1").arg(ff::errorText(rc)));
        } else if (!m_flushed) {
            // Once the packets run out, a single null packet puts the decoder into drain mode, so
            // the frames it still holds come out before EOF.
            avcodec_send_packet(m_decoder.get(), nullptr);
            m_flushed = true;
        } else {
            m_done = true;
            m_reader->outputEnded();
            return nullptr;
        }
    }
}

std::unique_ptr<SampleBuffer> AssetReaderTrackOutput::makeBuffer() {
    auto buffer = std::make_unique<SampleBuffer>();
    buffer->mediaType = m_type;
    const AVRational tb = m_stream->time_base;
    // Prefers the best-effort timestamp, then the frame's pts, then 0.
    int64_t pts = m_frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = m_frame->pts == AV_NOPTS_VALUE ? 0 : m_frame->pts;
    // For example, a start time of 1,000,000 (one second) in a 1/90000 time base subtracts 90000,
    // so a frame at pts 90000 gets time 0.
    pts -= av_rescale_q(m_reader->m_startOffset, AV_TIME_BASE_Q, tb);
    buffer->presentationTime = mediaTimeFrom(pts, tb.num, tb.den);
    // The duration comes from the sample count for sound (1024 samples at 48000 Hz give 1024/48000
    // s), then from the packet duration, and otherwise from one frame at the stream's rate
    // (30000/1001 gives 1001/30000 s).
    if (m_type == MediaType::Audio && m_frame->sample_rate > 0) {
        buffer->duration = MediaTime::make(m_frame->nb_samples, m_frame->sample_rate);
    } else if (m_frame->pkt_duration > 0) {
        buffer->duration = mediaTimeFrom(m_frame->pkt_duration, tb.num, tb.den);
    } else {
        const AVRational rate =
            m_stream->avg_frame_rate.num > 0 ? m_stream->avg_frame_rate : m_stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            buffer->duration = MediaTime::make(rate.den, rate.num);
    }
    buffer->frame = ff::makeFrame();
    // Moves the frame's reference into the buffer, so m_frame is empty for the next receive.
    av_frame_move_ref(buffer->frame.get(), m_frame.get());
    return buffer;
}
