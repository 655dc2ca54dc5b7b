/*
 * Spawns external tools with posix_spawn and tracks each through a shared ZOVREK_Task whose status
 * a detached thread fills in after waitpid; callers can poll, wait with a timeout, or get a
 * completion handler on that thread. The find helpers build a find argument list (type, age by
 * birth time, case-insensitive name patterns, depth and an -exec command), swap in modification
 * times where this find lacks birth times, and run it; the remove helpers are find runs with rm or
 * rmdir. removeOldItemsFromCameraWorkingFolders starts three such runs on the camera working
 * folder.
 */
#include "storage/ZOVREK_Task.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "storage/FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

std::shared_ptr<ZOVREK_Task> ZOVREK_Task::launchToolAtPath(const QString& path, const QStringList& arguments,
                                                           CompletionHandler handler) {
    kivoLog(QStringLiteral("starting task %1 %2").arg(path, arguments.join(' ')));
    std::shared_ptr<ZOVREK_Task> task(new ZOVREK_Task(path, arguments));

    // The byte arrays own the argument text; argv only points into them, so they must outlive the
    // posix_spawn call.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(path));
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn does no PATH search, so path must name the tool itself; an empty path is
    // reported as ENOENT without trying.
    const int error =
        path.isEmpty() ? ENOENT : ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        kivoLog(QStringLiteral("unable to start task %1: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        pid = 0;
    }
    task->m_pid = pid;
    kivoLog(QStringLiteral("started task %1 [%2]").arg(path).arg(pid));

    // The thread holds its own shared pointer, so the task lives until the handler has run even if
    // the caller drops it.
    std::thread([task, handler = std::move(handler), pid] {
        int status = -1;
        if (pid > 0) {
            int raw = 0;
            // waitpid is retried when a signal interrupts it.
            while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        // finish runs before the handler, so the handler sees isRunning() false and the final
        // status.
        task->finish(status);
        if (handler)
            handler(*task);
    }).detach();
    return task;
}

void ZOVREK_Task::finish(int status) {
    std::lock_guard lock(m_lock);
    m_status = status;
    m_running = false;
    m_ended.notify_all();
}

int ZOVREK_Task::terminationStatus() const {
    std::lock_guard lock(m_lock);
    return m_status;
}

bool ZOVREK_Task::isRunning() const {
    std::lock_guard lock(m_lock);
    return m_running;
}

bool ZOVREK_Task::waitUntilExit(int timeoutMs) const {
    std::unique_lock lock(m_lock);
    if (timeoutMs < 0) {
        // The predicate guards against spurious wake-ups and against finish having run before the
        // wait began.
        m_ended.wait(lock, [this] { return !m_running; });
        return true;
    }
    // wait_for returns the predicate's value, so a timeout with the tool still running gives
    // false.
    return m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_running; });
}

QStringList ZOVREK_Task::findArguments(const QString& path, const QString& fileType,
                                       const QStringList& patterns, std::optional<unsigned> daysOld,
                                       std::optional<unsigned> maxDepth, const QString& command) {
    if (path.isEmpty())
        return {};
    QString folder = path;
    // "/tmp/x//" becomes "/tmp/x"; the root "/" is kept.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    // -H follows the starting folder when it is a symbolic link, but not links found inside it.
    QStringList args{"-H", folder};
    static const QStringList types{"f", "d", "b", "c", "l", "p", "s"};
    // Any other fileType, including "", adds no type test.
    if (types.contains(fileType))
        args << "-type" << fileType;
    // For daysOld 3: -and -not -newerBt "3 days ago", matching items born no later than three days
    // ago; 1 gives "1 day ago" and 0 gives "0 days ago".
    if (daysOld)
        args << "-and"
             << "-not"
             << "-newerBt" << QStringLiteral("%1 day%2 ago").arg(*daysOld).arg(*daysOld == 1 ? "" : "s");
    // Two or more patterns are grouped so the -or does not bind with the earlier tests; a single
    // pattern relies on find's implied -and.
    if (patterns.size() >= 2) {
        args << "-and"
             << "(";
        for (qsizetype i = 0; i < patterns.size(); ++i) {
            if (i > 0)
                args << "-or";
            args << "-iname" << patterns[i];
        }
        args << ")";
    } else if (patterns.size() == 1) {
        args << "-iname" << patterns.first();
    }
    if (maxDepth)
        args << "-maxdepth" << QString::number(*maxDepth);
    // -mindepth 1 keeps the starting folder itself from matching.
    args << "-mindepth"
         << "1";
    if (!command.isEmpty())
        args << "-exec" << command << "{}"
             << "+";
    // For ("/w/", "f", {"*.mov", "*.mp4"}, 1, none, "rm"): -H /w -type f -and -not -newerBt "1 day
    // ago" -and ( -iname *.mov -or -iname *.mp4 ) -mindepth 1 -exec rm {} +.
    return args;
}

bool ZOVREK_Task::findSupportsBirthTime() {
    // The static's initialiser runs the probe once, thread-safely, on first call; a probe that
    // fails, crashes or runs past 10 seconds counts as unsupported.
    static const bool supported = [] {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // -maxdepth 0 on "/" tests only the root itself, so the probe is quick.
        probe.start(kFindToolPath, {"/", "-maxdepth", "0", "-newerBt", "0 days ago"});
        const bool ok = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
                        probe.exitCode() == 0;
        if (!ok)
            kivoLog("find cannot test creation times here: modification times stand in for them (-newermt)");
        return ok;
    }();
    return supported;
}

QStringList ZOVREK_Task::runnableFindArguments(const QStringList& arguments, bool birthTimeSupported) {
    if (birthTimeSupported)
        return arguments;
    QStringList runnable = arguments;
    for (QString& a : runnable)
        if (a == "-newerBt")
            a = "-newermt";
    return runnable;
}

std::shared_ptr<ZOVREK_Task> ZOVREK_Task::findAtPath(const QString& path, const QString& fileType,
                                                     const QStringList& patterns,
                                                     std::optional<unsigned> daysOld,
                                                     std::optional<unsigned> maxDepth,
                                                     const QString& command) {
    const QStringList args = findArguments(path, fileType, patterns, daysOld, maxDepth, command);
    // An empty path gives an empty list and no task.
    if (args.isEmpty())
        return nullptr;
    // The probe is skipped when there is no age test.
    const bool birthTime = !daysOld || findSupportsBirthTime();
    return launchToolAtPath(kFindToolPath, runnableFindArguments(args, birthTime),
                            [](const ZOVREK_Task& task) {
                                kivoLog(QStringLiteral("%1 [%2] did complete with exit status %3")
                                            .arg(kFindToolPath)
                                            .arg(task.processIdentifier())
                                            .arg(task.terminationStatus()));
                            });
}

std::shared_ptr<ZOVREK_Task>
ZOVREK_Task::removeFilesInDirectoryMatchingPatterns(const QString& path, const QStringList& patterns,
                                                    std::optional<unsigned> daysOld,
                                                    std::optional<unsigned> maxDepth) {
    return findAtPath(path, "f", patterns, daysOld, maxDepth, "rm");
}

std::shared_ptr<ZOVREK_Task> ZOVREK_Task::removeSubdirectoriesAtPath(const QString& path,
                                                                     const QStringList& patterns,
                                                                     std::optional<unsigned> daysOld,
                                                                     std::optional<unsigned> maxDepth) {
    // rmdir fails on folders that still hold anything, so only empty ones go; with no patterns
    // every subfolder is tried.
    return findAtPath(path, "d", patterns, daysOld, maxDepth, "rmdir");
}

std::shared_ptr<ZOVREK_Task> ZOVREK_Task::removeFilesInDirectoryOfKind(const QString& path,
                                                                       const QStringList& kinds,
                                                                       std::optional<unsigned> daysOld,
                                                                       std::optional<unsigned> maxDepth) {
    QStringList patterns;
    for (const QString& kind : kinds)
        patterns << "*." + kind;
    return removeFilesInDirectoryMatchingPatterns(path, patterns, daysOld, maxDepth);
}

std::shared_ptr<ZOVREK_Task> ZOVREK_Task::removeFilesInDirectoryOfKindMinDaysOld(const QString& path,
                                                                                 const QStringList& kinds,
                                                                                 unsigned minDaysOld) {
    return removeFilesInDirectoryOfKind(path, kinds, minDaysOld, std::nullopt);
}

std::vector<std::shared_ptr<ZOVREK_Task>> removeOldItemsFromCameraWorkingFolders() {
    KIVO_ENTRY();
    const QString folder = QDir(Bundle::containingFolder()).filePath(kCameraWorkingFolderName);
    // The three runs start at once and run side by side, so a folder emptied by the other two may
    // only be removed on a later clean-up; hidden files use daysOld 0, anything born before now.
    return {ZOVREK_Task::removeFilesInDirectoryOfKind(folder, {"mov", "mp4"}, 1, std::nullopt),
            ZOVREK_Task::removeFilesInDirectoryMatchingPatterns(folder, {".*"}, 0, std::nullopt),
            ZOVREK_Task::removeSubdirectoriesAtPath(folder, {}, 1, std::nullopt)};
}
