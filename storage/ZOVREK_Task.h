#pragma once
// Starting tools in the background, and the find command lines that clear old files out of a folder.
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ZOVREK_Task {
public:
    using CompletionHandler = std::function<void(const ZOVREK_Task&)>;

    // The system's find tool.
    static constexpr const char* kFindToolPath = "/usr/bin/find";

    // Starts the tool and returns at once; the handler runs on a worker thread when the tool has
    // ended (never touch widgets from it). A tool that cannot be started is logged, has process
    // identifier 0 and termination status -1, and still reaches the handler.
    static std::shared_ptr<ZOVREK_Task> launchToolAtPath(const QString& path, const QStringList& arguments,
                                                         CompletionHandler handler = {});

    // The find argument list for a request (the folder itself never matches); empty for an empty path.
    static QStringList findArguments(const QString& path, const QString& fileType,
                                     const QStringList& patterns, std::optional<unsigned> daysOld,
                                     std::optional<unsigned> maxDepth, const QString& command);
    // Runs find with that list in the background; only its exit status is logged.
    static std::shared_ptr<ZOVREK_Task> findAtPath(const QString& path, const QString& fileType,
                                                   const QStringList& patterns,
                                                   std::optional<unsigned> daysOld,
                                                   std::optional<unsigned> maxDepth, const QString& command);
    static std::shared_ptr<ZOVREK_Task>
    removeFilesInDirectoryMatchingPatterns(const QString& path, const QStringList& patterns,
                                           std::optional<unsigned> daysOld, std::optional<unsigned> maxDepth);
    static std::shared_ptr<ZOVREK_Task> removeSubdirectoriesAtPath(const QString& path,
                                                                   const QStringList& patterns,
                                                                   std::optional<unsigned> daysOld,
                                                                   std::optional<unsigned> maxDepth);
    // Kinds are extensions without the dot ("mov"), turned into "*.mov".
    static std::shared_ptr<ZOVREK_Task> removeFilesInDirectoryOfKind(const QString& path,
                                                                     const QStringList& kinds,
                                                                     std::optional<unsigned> daysOld,
                                                                     std::optional<unsigned> maxDepth);
    static std::shared_ptr<ZOVREK_Task> removeFilesInDirectoryOfKindMinDaysOld(const QString& path,
                                                                               const QStringList& kinds,
                                                                               unsigned minDaysOld);

    // Whether the system's find can test birth times ("-newerBt"); asked once. Where it cannot,
    // runs use "-newermt" instead: a modification time is never earlier than the birth time, so
    // nothing younger than asked for is removed.
    static bool findSupportsBirthTime();
    // The list that is actually run: "-newerBt" replaced by "-newermt" where find refuses it.
    static QStringList runnableFindArguments(const QStringList& arguments, bool birthTimeSupported);

    QString launchPath() const { return m_path; }
    QStringList arguments() const { return m_arguments; }
    qint64 processIdentifier() const { return m_pid; }
    // The exit code once ended (-1 for a tool that could not start or was killed by a signal).
    int terminationStatus() const;
    bool isRunning() const;
    // Waits for the end (timeoutMs < 0: no limit); true when it has ended.
    bool waitUntilExit(int timeoutMs = -1) const;

private:
    ZOVREK_Task(QString path, QStringList arguments)
        : m_path(std::move(path)), m_arguments(std::move(arguments)) {}
    void finish(int status);

    QString m_path;
    QStringList m_arguments;
    qint64 m_pid = 0;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_ended;
    bool m_running = true;
    int m_status = -1;
};

// The clean-up of the camera station's working folders (all days): old movies and old empty
// folders by creation time, hidden files of any age. Returns the three started runs.
std::vector<std::shared_ptr<ZOVREK_Task>> removeOldItemsFromCameraWorkingFolders();
