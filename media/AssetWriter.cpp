/*
 * Each input encodes appended buffers through its EncoderStage. The encoded packets come back
 * through writeEncoded into writePacket, the one place that writes the file, under m_lock. Every
 * input records how far it has got since the session start. readyLocked compares that with the
 * other unfinished inputs. An input told it is not ready is marked waiting, and wakeWaitingInputs
 * requeues its block when another input moves on or finishes, or when the writer fails or is
 * cancelled. Inputs must be added before startWriting; the session start should be set before
 * buffers are appended.
 */
#include "media/AssetWriter.h"

#include "platform/Log.h"

#include <QFile>
#include <cmath>

namespace {
constexpr double kInterleaveWindow = 1.0; // seconds one track may run ahead of another
} // namespace

// ---- AssetWriterInput ----------------------------------------------------------------------------

void AssetWriterInput::requestMediaDataWhenReadyOnQueue(DispatchQueue* queue, std::function<void()> block) {
    {
        std::lock_guard lock(m_writer->m_lock);
        m_queue = queue;
        m_block = std::move(block);
    }
    // The block is queued once here; later runs come only from wakeWaitingInputs.
    queue->async(m_block);
}

bool AssetWriterInput::isReadyForMoreMediaData() {
    std::lock_guard lock(m_writer->m_lock);
    const bool ready = m_writer->readyLocked(this);
    // A refusal is remembered so that the input gets woken once the others catch up.
    if (!ready)
        m_waiting = true;
    return ready;
}

bool AssetWriterInput::appendSampleBuffer(const SampleBuffer& buffer) {
    if (!buffer.frame || m_writer->status() != AssetWriter::Status::Writing)
        return false;
    // Encoding runs outside the lock, so inputs encode in parallel; only writing their packets
    // takes the lock.
    const bool ok = encode(buffer);
    std::lock_guard lock(m_writer->m_lock);
    if (buffer.presentationTime.isNumeric()) {
        // The input's position is the buffer's end minus the session start: a buffer at 10.5 s
        // lasting 0.5 s, in a session starting at 10 s, gives 1.0. max keeps it from moving back.
        const MediaTime end = buffer.duration.isNumeric()
                                  ? MediaTimeRange{buffer.presentationTime, buffer.duration}.end()
                                  : buffer.presentationTime;
        m_time = std::max(m_time, end.seconds() - m_writer->m_sessionStart.seconds());
    }
    m_writer->wakeWaitingInputs();
    // Also false when another input failed the writer meanwhile.
    return ok && m_writer->m_status == AssetWriter::Status::Writing;
}

void AssetWriterInput::markAsFinished() {
    // Finishing flushes the encoder; the input is marked finished even when that fails or the
    // writer is no longer writing, so it no longer holds others back.
    if (m_writer->status() == AssetWriter::Status::Writing && !m_stage.finish())
        m_writer->fail(m_stage.error());
    std::lock_guard lock(m_writer->m_lock);
    m_finished = true;
    m_writer->wakeWaitingInputs();
}

bool AssetWriterInput::openEncoder(AVFormatContext* out, QString* error) {
    const bool opened = m_type == MediaType::Video
                            ? m_stage.openVideo(out,
                                                {.width = m_video.width,
                                                 .height = m_video.height,
                                                 .bitRate = m_video.averageBitRate,
                                                 .frameRate = m_video.expectedFrameRate},
                                                [this](AVPacket* p) { return writeEncoded(p); })
                            : m_stage.openAudio(out, {m_audio.sampleRate, m_audio.channels, m_audio.bitRate},
                                                [this](AVPacket* p) { return writeEncoded(p); });
    if (!opened)
        *error = m_stage.error();
    return opened;
}

bool AssetWriterInput::writeEncoded(AVPacket* packet) {
    // Packets carry codec time-base timestamps; writePacket rescales them to the stream's time
    // base.
    return m_writer->writePacket(packet, m_stage.stream(), m_stage.codec()->time_base);
}

bool AssetWriterInput::encode(const SampleBuffer& buffer) {
    const int64_t rate = m_type == MediaType::Video ? EncoderStage::kVideoTimeBase.den : m_audio.sampleRate;
    // Times are counted in the encoder's units: for sound at 48000 Hz, a buffer at 2.5 s with the
    // session at 2.0 s gives 24000.
    const int64_t at = buffer.presentationTime.in(rate)-m_writer->m_sessionStart.in(rate);
    const bool ok = m_type == MediaType::Video
                        ? m_stage.encodePicture(buffer.frame.get(), at,
                                                buffer.duration.isNumeric() ? buffer.duration.in(rate) : 0)
                        : m_stage.encodeSound(buffer.frame.get(), at);
    if (!ok)
        m_writer->fail(m_stage.error());
    return ok;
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
        // The rotation is copied after the stream exists but before beginOutput, presumably
        // because the header is written there.
        if (input->m_type == MediaType::Video && m_matrixSource)
            ff::copyDisplayMatrix(m_matrixSource, input->m_stage.stream());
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
            // The lock is held only to read the flag, because markAsFinished takes it itself and
            // its flush writes packets through writePacket.
            finished = input->m_finished;
        }
        if (!finished)
            input->markAsFinished();
    }
    std::lock_guard lock(m_lock);
    if (m_status != Status::Writing)
        return false;
    const int rc = av_write_trailer(m_out.get());
    // Dropping the output context after the trailer closes the file whether or not the trailer
    // succeeded.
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
    // A failure keeps its status and error; the file is removed only if it was actually opened for
    // writing.
    if (m_status != Status::Failed)
        m_status = Status::Cancelled;
    const bool opened = m_out && m_out->pb;
    m_out.reset();
    if (opened)
        QFile::remove(m_path);
    // Wakes waiting inputs so their pumps see the writer stopped and can end.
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
    // Only the first failure is recorded; waiting inputs are woken either way.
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
        // The lock is released first because fail takes m_lock again, and a std::mutex cannot be
        // locked twice by one thread.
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
    // Only unfinished other inputs are compared, so a track that has ended never blocks the rest.
    for (const auto& other : m_inputs)
        if (other.get() != input && !other->m_finished && input->m_time > other->m_time + kInterleaveWindow)
            return false;
    return true;
}

void AssetWriter::wakeWaitingInputs() {
    for (auto& input : m_inputs) {
        if (input->m_waiting && input->m_queue && readyLocked(input.get())) {
            // Clearing the flag before queueing makes each wake queue the block only once.
            input->m_waiting = false;
            input->m_queue->async(input->m_block);
        }
    }
}
