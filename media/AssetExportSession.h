#pragma once
// Writes a composition into a QuickTime movie without re-encoding: packets are copied. A picture
// track that starts between keyframes keeps the packets from the keyframe before its start and an
// edit list that hides them, so the movie starts exactly at the chosen time; rotation is kept.
#include "media/MovieComposition.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

inline constexpr const char* AVAssetExportPresetPassthrough = "AVAssetExportPresetPassthrough";
inline constexpr const char* AVFileTypeQuickTimeMovie = "com.apple.quicktime-movie";

class AssetExportSession {
public:
    enum class Status { Unknown, Waiting, Exporting, Completed, Failed, Cancelled };

    // Only the pass-through preset exists here; another name fails the export with a clear error.
    AssetExportSession(std::shared_ptr<MovieComposition> composition, QString presetName);
    // Waits for a running export to end.
    ~AssetExportSession();

    void setOutputURL(const QString& path) { m_outputURL = path; }
    QString outputURL() const { return m_outputURL; }
    void setOutputFileType(const QString& type) { m_outputFileType = type; }

    // Exports on a worker thread; the handler runs there once the export has ended.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    // The same on the calling thread.
    void exportSynchronously();
    void cancelExport() { m_cancelRequested = true; }

    Status status() const;
    QString error() const;
    float progress() const { return m_progress.load(); }

private:
    bool run(QString* error);
    void finish(Status status, const QString& error);

    std::shared_ptr<MovieComposition> m_composition;
    QString m_presetName;
    QString m_outputURL;
    QString m_outputFileType = AVFileTypeQuickTimeMovie;
    std::atomic<bool> m_cancelRequested = false;
    std::atomic<float> m_progress = 0;
    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_running = false;
    Status m_status = Status::Unknown;
    QString m_error;
};
