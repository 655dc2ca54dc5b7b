#pragma once
// Watches one folder tree on a thread of its own and posts "WatcherItemChanged" on the given centre
// for every change it delivers, and "WatcherStarted" once when it runs. It does not say what changed:
// the station recounts the folder itself.
//
// On local file systems the kernel's events (inotify, a watch per subfolder) are gathered for about
// a second and delivered as one event per folder that changed. On network and FUSE file systems the
// kernel sees nothing of other machines' changes, so the tree is compared with a snapshot every
// second instead, one event per item that changed.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <thread>

class NotificationCenter;

struct WatcherSettings {
    double latencySeconds = 1.0;      // events are gathered this long before a batch is delivered
    int flushIntervalSeconds = 3;     // pending events are delivered at least this often; < 0: never
    double pollIntervalSeconds = 1.0; // the tree scan period where the watcher polls
};

// True for the statfs file-system types whose changes may come from other machines (NFS, SMB/CIFS,
// FUSE mounts such as sshfs or gvfs).
bool isNetworkFileSystemType(long fsType);
// Whether a watcher on this folder has to poll (the folder lies on such a file system).
bool folderNeedsPolling(const QString& path);

class FolderWatcher {
public:
    enum class Method { Automatic, Events, Polling };

    explicit FolderWatcher(NotificationCenter& center, Method method = Method::Automatic,
                           WatcherSettings settings = {});
    ~FolderWatcher(); // stops the thread and waits for it
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Starts the watcher thread on an existing folder; false, and no thread, when it is not a folder
    // or a watcher already runs.
    bool start(const QString& path);
    void stop();
    bool isRunning() const { return m_running; }
    // Known once "WatcherStarted" has been posted.
    bool isPolling() const { return m_polling; }
    QString path() const { return QString::fromUtf8(m_path); }

private:
    // The watcher thread's body: returns when stop() is called or the watch cannot be made.
    void doInstallTheWatcher();

    NotificationCenter& m_center;
    const Method m_method;
    const WatcherSettings m_settings;
    QByteArray m_path;
    int m_stopFd = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_polling{false};
    std::thread m_thread;
};
