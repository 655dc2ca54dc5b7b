/*
 * Watches a folder tree on a thread of its own, started by start() and ended by stop(), which
 * writes to an eventfd that every wait in the thread polls alongside its other descriptor.
 * doInstallTheWatcher picks a mode once: polling compares lstat snapshots of the whole tree each
 * interval and posts one change per differing item, while inotify keeps a watch per folder in
 * InotifyTree, gathers the changed folders into a set and posts one change per folder once the
 * latency or flush interval has passed. Both modes post the started notification before their
 * first wait, and a kernel overflow or an oversized batch collapses to the root.
 */
#include "output/FolderWatcher.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// IN_ONLYDIR makes a watch fail on anything that is not a directory, and IN_DONT_FOLLOW keeps a
// symbolic link from being followed to its target.
constexpr unsigned kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                IN_DONT_FOLLOW;
// Beyond this many changed folders in one batch the batch is dropped and replaced by one event.
constexpr int kMaxPendingFolders = 4096;

// byKernel is true when the kernel reported IN_Q_OVERFLOW and false when the pending set grew past
// kMaxPendingFolders; stdout is flushed so the lines appear at once even when output is buffered.
void printDroppedEvents(bool byKernel) {
    std::fputs(byKernel ? "REALLY BAD NEWS! The kernel dropped events.\n" : "BAD NEWS! We dropped events.\n",
               stdout);
    std::fputs("Forcing a full rescan.\n", stdout);
    std::fflush(stdout);
}

// Waits on the stop descriptor (and another one, when given) for at most timeoutMs (-1: forever).
// Answers whether stop was asked.
bool waitForStopOr(int stopFd, int otherFd, int timeoutMs, bool* otherReady = nullptr) {
    // When otherFd is negative the count is 1, so poll sees only the stop entry; with nothing
    // ready before the timeout poll returns 0 and both answers are false.
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {otherFd, POLLIN, 0}};
    const int count = otherFd >= 0 ? 2 : 1;
    int rc;
    // A signal that interrupts poll restarts it with the whole timeout again, so an interrupted
    // wait can last longer than timeoutMs.
    do
        rc = ::poll(fds, count, timeoutMs);
    while (rc < 0 && errno == EINTR);
    if (otherReady)
        *otherReady = count == 2 && (fds[1].revents & POLLIN);
    // The eventfd is never read back, so once stop() has written to it every later wait returns
    // true at once.
    return fds[0].revents & POLLIN;
}

// The inotify watches of one folder tree.
class InotifyTree {
public:
    ~InotifyTree() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool open(const QByteArray& root) {
        // Non-blocking, so read() in read() drains the queue until it would block instead of
        // waiting for more events.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return false;
        addTree(root);
        // An empty map means no watch was made, not even on the root.
        return !m_folders.isEmpty();
    }
    int fd() const { return m_fd; }

    // Watches the folder and every folder below it (watching one twice keeps one watch).
    void addTree(const QByteArray& folder) {
        addFolder(folder);
        QDirIterator it(QString::fromUtf8(folder),
                        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            addFolder(it.next().toUtf8());
    }

    // Reads what the kernel has: the folders that changed go into changed; overflow is set when the
    // kernel's queue overflowed.
    void read(QSet<QByteArray>& changed, bool& overflow) {
        // Aligned so the events cast from the buffer are aligned; each record is
        // sizeof(inotify_event) plus len bytes of name.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // On the non-blocking descriptor an empty queue ends the loop with -1, so one
            // readiness wake-up empties everything the kernel holds.
            if (n <= 0)
                return;
            for (ssize_t offset = 0; offset < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // The offset moves on before any continue, so skipped records still advance to the
                // next one.
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    overflow = true;
                    continue;
                }
                // The kernel sends IN_IGNORED when it drops a watch, for instance because its
                // folder was deleted; the number is forgotten so later events under it find no
                // folder.
                if (event->mask & IN_IGNORED) {
                    m_folders.remove(event->wd);
                    continue;
                }
                const QByteArray folder = m_folders.value(event->wd);
                // Events under a number no longer in the map are skipped.
                if (folder.isEmpty())
                    continue;
                // The folder holding the changed item is recorded, not the item, so ten changes in
                // one folder count as one.
                changed.insert(folder);
                // A new or moved-in subfolder gets watches for itself and everything already
                // inside it, since items made there before its watch existed produced no events.
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len)
                    addTree(folder + '/' + QByteArray(event->name));
            }
        }
    }

private:
    void addFolder(const QByteArray& folder) {
        const int wd = inotify_add_watch(m_fd, folder.constData(), kWatchMask);
        if (wd >= 0)
            m_folders.insert(wd, folder);
    }
    int m_fd = -1;
    QHash<int, QByteArray> m_folders;
};

// What the polling watcher remembers of each item of the tree.
struct ItemState {
    // Modification and status-change times in nanoseconds plus size; the defaulted equality
    // compares all three, so a touched file of unchanged size still counts as changed.
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    qint64 size = 0;
    bool operator==(const ItemState&) const = default;
};
using TreeSnapshot = QHash<QByteArray, ItemState>;

TreeSnapshot snapshotOf(const QByteArray& root) {
    TreeSnapshot snapshot;
    QDirIterator it(QString::fromUtf8(root),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = it.next().toUtf8();
        struct stat st {};
        // lstat describes a symbolic link itself rather than its target; an entry that vanished
        // between listing and lstat is left out of the snapshot.
        if (::lstat(path.constData(), &st) != 0)
            continue;
        snapshot.insert(path,
                        {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                         qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, qint64(st.st_size)});
    }
    return snapshot;
}

// The number of items added, removed or changed between two snapshots.
int changesBetween(const TreeSnapshot& before, const TreeSnapshot& after) {
    // Each path in after that is new or differs adds one, and each path only in before adds one;
    // renaming a to b counts 2, one removal and one addition.
    int changes = 0;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.constEnd() || !(old.value() == it.value()))
            ++changes;
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!after.contains(it.key()))
            ++changes;
    return changes;
}

} // namespace

bool isNetworkFileSystemType(long fsType) {
    // The value is cut to its low 32 bits so a type whose top bit is set, such as the CIFS one,
    // matches its case even when it arrives sign-extended.
    switch (static_cast<unsigned long>(fsType) & 0xFFFFFFFFul) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE (sshfs, gvfs, ...)
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
        return true;
    default:
        return false;
    }
}

bool folderNeedsPolling(const QString& path) {
    struct statfs fs {};
    // A failing statfs, such as for a missing path, answers false, so the watcher uses inotify.
    return ::statfs(path.toUtf8().constData(), &fs) == 0 && isNetworkFileSystemType(long(fs.f_type));
}

FolderWatcher::FolderWatcher(NotificationCenter& center, Method method, WatcherSettings settings)
    : m_center(center), m_method(method), m_settings(settings) {}

FolderWatcher::~FolderWatcher() {
    stop();
}

bool FolderWatcher::start(const QString& path) {
    // m_thread stays joinable until stop() joins it, so even after the thread has ended by itself
    // start refuses until stop() is called.
    if (m_thread.joinable() || !QFileInfo(path).isDir())
        return false;
    m_path = path.toUtf8();
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return false;
    // Set before the thread exists so isRunning is true as soon as start returns; the thread
    // clears it when its body returns, including when the watch could not be made.
    m_running = true;
    m_thread = std::thread([this] {
        doInstallTheWatcher();
        m_running = false;
    });
    return true;
}

void FolderWatcher::stop() {
    // Writing 1 makes the eventfd readable, which each wait in the thread checks; join then waits
    // for the body to return. A second call, or one without start, finds no thread and a
    // descriptor of -1 and does nothing.
    if (m_thread.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    m_stopFd = -1;
}

void FolderWatcher::doInstallTheWatcher() {
    // Automatic is settled here, on the watcher thread, from the file system the folder lies on.
    const bool polling = m_method == Method::Polling ||
                         (m_method == Method::Automatic && folderNeedsPolling(QString::fromUtf8(m_path)));
    auto postChanges = [this](int count) {
        // One notification per counted change: a batch of three folders posts three.
        for (int i = 0; i < count; ++i) {
            kivoLog("=====>>>>  FOUND EVENT Inside fsevents_callback  <<<<<=======");
            m_center.post(kWatcherItemChanged);
        }
    };
    auto postStarted = [this, polling] {
        // Set just before the notification so listeners reading isPolling see the mode; the thread
        // id goes out under the key "CFRunLoopRef" with the path and the mode.
        m_polling = polling;
        m_center.post(kWatcherStarted, {},
                      {{"CFRunLoopRef", QVariant::fromValue(quintptr(pthread_self()))},
                       {"path", QString::fromUtf8(m_path)},
                       {"polling", polling}});
        kivoLog(QStringLiteral("doInstallTheWatcher is running inside NSRunLoop = %1 (%2)\n")
                    .arg(quintptr(pthread_self()))
                    .arg(polling ? "polling" : "inotify"));
    };

    if (polling) {
        // The baseline is taken before the started notification, so any change made after a
        // listener sees it is caught by the first comparison.
        TreeSnapshot snapshot = snapshotOf(m_path);
        postStarted();
        // Example: 1.0 s gives 1000 ms; 0 rescans without waiting, and a negative period makes
        // poll wait for stop alone.
        const int intervalMs = int(m_settings.pollIntervalSeconds * 1000);
        // waitForStopOr answers false on timeout, so each pass is one interval; a stop asked
        // during a scan is seen at the next wait.
        while (!waitForStopOr(m_stopFd, -1, intervalMs)) {
            TreeSnapshot now = snapshotOf(m_path);
            postChanges(changesBetween(snapshot, now));
            snapshot = std::move(now);
        }
        kivoLog("Done With CFRunLoopRun inside doInstallTheWatcher...");
        return;
    }

    InotifyTree tree;
    // Fails when inotify cannot be made or the root cannot be watched; the thread returns without
    // posting the started notification and isRunning turns false.
    if (!tree.open(m_path)) {
        kivoLog(QStringLiteral("%1: failed to start the FSEventStream").arg(QString::fromUtf8(m_path)));
        return;
    }
    postStarted();

    QSet<QByteArray> pending;
    QElapsedTimer clock;
    clock.start();
    // -1 means nothing pending; lastFlushMs 0 anchors the flush ticks to the start of the loop.
    qint64 firstPendingMs = -1;
    qint64 lastFlushMs = 0;
    const qint64 latencyMs = qint64(m_settings.latencySeconds * 1000);
    // A negative interval gives -1 and 0 gives 0, and neither passes flushMs > 0, so only the
    // latency delivers batches.
    const qint64 flushMs =
        m_settings.flushIntervalSeconds < 0 ? -1 : m_settings.flushIntervalSeconds * 1000LL;
    for (;;) {
        // With nothing pending the wait has no end but stop or an event. Example: first pending at
        // 2300 ms, latency 1000, last flush 0, flush 3000: due = min(3300, 3000) = 3000, so the
        // wait lasts 700 ms.
        int timeoutMs = -1;
        if (firstPendingMs >= 0) {
            qint64 due = firstPendingMs + latencyMs;
            if (flushMs > 0)
                due = std::min(due, lastFlushMs + flushMs);
            timeoutMs = int(std::clamp<qint64>(due - clock.elapsed(), 0, INT_MAX));
        }
        bool readable = false;
        if (waitForStopOr(m_stopFd, tree.fd(), timeoutMs, &readable))
            break;
        if (readable) {
            bool overflow = false;
            tree.read(pending, overflow);
            // Counted after reading, so a batch that grew past the limit in this read is replaced
            // just like a kernel overflow.
            const bool weDropped = pending.size() > kMaxPendingFolders;
            if (overflow || weDropped) {
                printDroppedEvents(overflow);
                pending.clear();
                pending.insert(m_path);
                // Existing watches are kept and new folders are added; the batch becomes the root
                // alone, so listeners get one change and recount.
                tree.addTree(m_path); // folders made while events were lost get their watches
            }
            if (firstPendingMs < 0 && !pending.isEmpty())
                firstPendingMs = clock.elapsed();
        }
        const qint64 now = clock.elapsed();
        const bool latencyOver = firstPendingMs >= 0 && now >= firstPendingMs + latencyMs;
        // The flush timer ticks every interval from the start, as a repeating timer would.
        const bool flushDue = flushMs > 0 && now >= lastFlushMs + flushMs;
        if (flushDue)
            lastFlushMs = now - (now - lastFlushMs) % flushMs;
        // A flush tick with nothing pending only moves lastFlushMs on; pending folders go out at
        // whichever comes first, latency or tick.
        if (!pending.isEmpty() && (latencyOver || flushDue)) {
            const int count = int(pending.size());
            pending.clear();
            firstPendingMs = -1;
            postChanges(count);
        }
    }
    kivoLog("Done With CFRunLoopRun inside doInstallTheWatcher...");
}
