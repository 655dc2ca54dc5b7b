#pragma once
// Compresses sample buffers and writes them into a QuickTime movie: H.264 (libx264) pictures and
// AAC sound. Each input encodes on the thread that appends to it; the file is written under one
// lock, interleaved by time. An input that runs more than a second ahead of the others reports
// that it is not ready, so no track races ahead and nothing piles up in memory.
#include "media/DispatchQueue.h"
#include "media/EncoderStage.h"
#include "media/SampleBuffer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct VideoWriterSettings {
    int width = 0;
    int height = 0;
    int64_t averageBitRate = 0;   // bit/s; 0 lets the encoder choose its quality
    double expectedFrameRate = 0; // pictures per second the input will be given, when known
};

struct AudioWriterSettings {
    int sampleRate = 44100;
    int channels = 2;
    int64_t bitRate = 128000;
};

class AssetWriter;

class AssetWriterInput {
public:
    MediaType mediaType() const { return m_type; }
    // Runs block on queue now and whenever the input becomes ready again after it said it was not.
    void requestMediaDataWhenReadyOnQueue(DispatchQueue* queue, std::function<void()> block);
    bool isReadyForMoreMediaData();
    bool appendSampleBuffer(const SampleBuffer& buffer);
    void markAsFinished();

private:
    friend class AssetWriter;
    AssetWriterInput(AssetWriter* writer, MediaType type) : m_writer(writer), m_type(type) {}
    bool openEncoder(AVFormatContext* out, QString* error);
    bool encode(const SampleBuffer& buffer);
    bool writeEncoded(AVPacket* packet);

    AssetWriter* m_writer;
    MediaType m_type;
    VideoWriterSettings m_video;
    AudioWriterSettings m_audio;
    EncoderStage m_stage;
    // Guarded by the writer's lock.
    bool m_finished = false;
    bool m_waiting = false;
    double m_time = 0; // seconds appended so far
    DispatchQueue* m_queue = nullptr;
    std::function<void()> m_block;
};

class AssetWriter {
public:
    enum class Status { Unknown, Writing, Completed, Failed, Cancelled };

    // A writer of a QuickTime movie at path; null with an error when the file cannot be created.
    static std::unique_ptr<AssetWriter> create(const QString& path, QString* error);
    ~AssetWriter();

    AssetWriterInput* addVideoInput(const VideoWriterSettings& settings);
    AssetWriterInput* addAudioInput(const AudioWriterSettings& settings);
    // Keeps the source's rotation on the picture track.
    void setVideoDisplayMatrixFrom(const AVStream* source) { m_matrixSource = source; }
    bool startWriting();
    void startSessionAtSourceTime(MediaTime time);
    bool finishWriting();
    void cancelWriting();
    Status status() const;
    QString error() const;
    const QString& path() const { return m_path; }

private:
    friend class AssetWriterInput;
    AssetWriter() = default;
    bool writePacket(AVPacket* pkt, AVStream* stream, AVRational from);
    void fail(const QString& error);
    // Called under m_lock after an input moved on: wakes inputs that waited for it.
    void wakeWaitingInputs();
    bool readyLocked(const AssetWriterInput* input) const;

    mutable std::mutex m_lock;
    QString m_path;
    ff::OutputFormat m_out;
    std::vector<std::unique_ptr<AssetWriterInput>> m_inputs;
    const AVStream* m_matrixSource = nullptr;
    MediaTime m_sessionStart = MediaTime::make(0, 1);
    Status m_status = Status::Unknown;
    QString m_error;
};
