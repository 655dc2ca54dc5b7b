#pragma once
// The capture session's movie-file output. Frames from the devices queue up for an encoder thread;
// recordToOutputFileURL switches to a new file at the next picture (a fresh encoder starts with a
// keyframe) without stopping the devices, and an empty path ends the file. Each finished file is
// reported once, on the main thread.
#include "camera/capture/CaptureDevice.h"
#include "camera/capture/CompressionPresets.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

struct AVFrame;

class MovieFileOutput : public QObject {
    Q_OBJECT
public:
    // Pictures waiting beyond this many are dropped (and counted): the encoder has fallen behind.
    static constexpr int kMaxQueuedPictures = 60;

    explicit MovieFileOutput(QObject* parent = nullptr);
    ~MovieFileOutput() override;

    // The connections the session gives the output: which media reach it.
    void setConnections(bool video, bool sound);
    QList<CaptureMediaType> connections() const;
    // Options for a connection's media type; nothing leaves the connection without (no recording of it).
    void setCompressionOptions(const std::optional<CompressionOptions>& options, CaptureMediaType connection);
    std::optional<CompressionOptions> compressionOptions(CaptureMediaType connection) const;

    void recordToOutputFileURL(const QString& path);

    // Fed by the device readers, on their threads.
    void appendFrame(CaptureMediaType kind, const AVFrame* frame, int64_t arrivalUs);

    qint64 picturesWritten() const { return m_picturesWritten; }
    qint64 picturesDropped() const { return m_picturesDropped; }

signals:
    void didStartRecordingToOutputFile(const QString& path);
    void didFinishRecordingToOutputFile(const QString& path, const QString& error);

private:
    struct Item {
        enum Kind { Picture, Sound, Switch, Quit } kind;
        AVFrame* frame = nullptr; // owned reference
        int64_t arrivalUs = 0;
        QString path;
    };
    void push(Item item);
    void run();
    void finishFile();
    // The finished-file callback, on the main thread (unless the output is gone by then).
    void reportFinished(const QString& path, const QString& error);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    int m_queuedPictures = 0;
    bool m_hasVideo = false;
    bool m_hasSound = false;
    std::optional<CompressionOptions> m_videoOptions;
    std::optional<CompressionOptions> m_soundOptions;
    std::atomic<bool> m_accepting{false};
    std::atomic<qint64> m_picturesWritten{0};
    std::atomic<qint64> m_picturesDropped{0};
    std::thread m_thread;

    class Writing; // state of the encoder thread
    std::unique_ptr<Writing> m_writing;
};
