#pragma once
// Decodes tracks of a movie file into sample buffers. One demuxer serves every output; each output
// decodes on the thread that pulls from it, so the picture and sound channels work side by side.
#include "media/FFmpeg.h"
#include "media/MovieAsset.h"
#include "media/SampleBuffer.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class AssetReader;

class AssetReaderTrackOutput {
public:
    MediaType mediaType() const { return m_type; }
    const AVStream* stream() const { return m_stream; }
    // The next decoded buffer, or null at the end of the track (or when the reader failed).
    std::unique_ptr<SampleBuffer> copyNextSampleBuffer();
    // The output is no longer wanted: its packets are dropped from now on.
    void stop();

private:
    friend class AssetReader;
    AssetReaderTrackOutput(AssetReader* reader, AVStream* stream, MediaType type);
    std::unique_ptr<SampleBuffer> makeBuffer();

    AssetReader* m_reader;
    AVStream* m_stream;
    MediaType m_type;
    ff::CodecContext m_decoder;
    ff::Frame m_frame = ff::makeFrame();
    ff::Packet m_packet = ff::makePacket();
    bool m_flushed = false;
    std::atomic<bool> m_done = false;
};

class AssetReader {
public:
    enum class Status { Unknown, Reading, Completed, Failed, Cancelled };

    // Opens the asset's file; null with an error when it cannot be read.
    static std::unique_ptr<AssetReader> create(const std::shared_ptr<MovieAsset>& asset, QString* error);
    ~AssetReader();

    // An output for a track of the asset (decoded to its own pixel or sample format).
    AssetReaderTrackOutput* addOutput(const AssetTrack& track);
    bool startReading();
    void cancelReading();
    Status status() const;
    QString error() const;

private:
    friend class AssetReaderTrackOutput;
    AssetReader() = default;
    // The next packet of a stream, in file order; false at the end of the file or on failure.
    bool nextPacket(int streamIndex, AVPacket* out);
    void fail(const QString& error);
    // An output reached its end: the reader has completed once every output has.
    void outputEnded();

    mutable std::mutex m_lock;
    ff::InputFormat m_ctx;
    std::vector<std::unique_ptr<AssetReaderTrackOutput>> m_outputs;
    std::vector<std::deque<ff::Packet>> m_queues; // by stream index
    std::vector<bool> m_wanted;                   // by stream index
    int64_t m_startOffset = 0;                    // the file's start time, in AV_TIME_BASE
    Status m_status = Status::Unknown;
    QString m_error;
    bool m_endOfFile = false;
};
