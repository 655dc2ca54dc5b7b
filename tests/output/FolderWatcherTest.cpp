/*
 * Tests FolderWatcher on temporary folders in event and polling modes. It covers which changes are
 * reported, how a batch folds per folder, subfolders made after start, a missing folder, and which
 * filesystem types need polling. WatchedFolder ties a watcher to its own NotificationCenter and
 * counts started and item-changed notifications in atomic counters. Tests first call start(),
 * which waits for the started notification, then change files and poll the counters with time
 * limits.
 */
#include "output/FolderWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Truncates and writes. A failing ASSERT returns only from this helper.
void touch(const QString& path, const QByteArray& content = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A watcher on a fresh folder with counters of both notifications.
struct WatchedFolder {
    // Observers are added before any start(), so the first started notification cannot be missed.
    explicit WatchedFolder(FolderWatcher::Method method = FolderWatcher::Method::Events,
                           WatcherSettings settings = {})
        : watcher(center, method, settings) {
        center.addObserver(&owner, kWatcherStarted, [this](const Notification&) { ++started; });
        center.addObserver(&owner, kWatcherItemChanged, [this](const Notification&) { ++changed; });
    }
    // True only if the watcher accepts the folder and its started notification arrives within
    // waitUntil's limit.
    bool start() {
        return watcher.start(dir.path()) && kivotest::waitUntil([this] { return started > 0; });
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    NotificationCenter center;
    QObject owner;
    std::atomic<int> started{0};
    std::atomic<int> changed{0};
    FolderWatcher watcher; // stops before the counters go
};

// before.mov exists before installation. After 1.5 s with no events, a 256 KiB file written later
// must be reported within 3.5 s, while started stays at 1.
TEST(FolderWatcher, AFileCopiedInIsReportedWithinTheFlushIntervalAndEarlierChangesAreNot) {
    WatchedFolder folder;
    touch(folder.path("before.mov")); // made before installation: never reported
    ASSERT_TRUE(folder.start());
    EXPECT_FALSE(folder.watcher.isPolling());
    QThread::msleep(1500);
    EXPECT_EQ(folder.changed, 0);

    touch(folder.path("movie.mov"), QByteArray(256 * 1024, 'm'));
    EXPECT_TRUE(kivotest::waitUntil([&] { return folder.changed > 0; }, 3500));
    EXPECT_EQ(folder.started, 1);
}

// Folders two levels deep that exist at start are covered. A folder made after start is a change
// in itself, and a file written into it must then raise the count again.
TEST(FolderWatcher, ChangesInSubfoldersAreReportedIncludingFoldersMadeAfterStart) {
    WatchedFolder folder;
    ASSERT_TRUE(QDir(folder.dir.path()).mkpath("old/deeper"));
    ASSERT_TRUE(folder.start());

    touch(folder.path("old/deeper/a.mov"));
    ASSERT_TRUE(kivotest::waitUntil([&] { return folder.changed > 0; }, 3500));

    ASSERT_TRUE(QDir(folder.dir.path()).mkpath("new"));
    ASSERT_TRUE(kivotest::waitUntil([&] { return folder.changed > 1; }, 3500));
    const int afterMkdir = folder.changed;
    touch(folder.path("new/b.mov"));
    EXPECT_TRUE(kivotest::waitUntil([&] { return folder.changed > afterMkdir; }, 3500));
}

// With 1 s latency and no flush, ten files spread over two folders must give exactly two events,
// one for the top folder and one for sub. A further 1.5 s must bring none.
TEST(FolderWatcher, ABatchGivesOneEventPerFolderThatChanged) {
    WatcherSettings slow;
    slow.latencySeconds = 1.0;
    slow.flushIntervalSeconds = -1; // the batch closes by latency only
    WatchedFolder folder(FolderWatcher::Method::Events, slow);
    ASSERT_TRUE(QDir(folder.dir.path()).mkpath("sub"));
    ASSERT_TRUE(folder.start());
    for (int i = 0; i < 5; ++i) {
        touch(folder.path(QString("top%1.mov").arg(i)));
        touch(folder.path(QString("sub/s%1.mov").arg(i)));
    }
    ASSERT_TRUE(kivotest::waitUntil([&] { return folder.changed >= 2; }, 3000));
    QThread::msleep(1500);
    EXPECT_EQ(folder.changed, 2);
}

// A missing folder makes start return false, leaves the watcher stopped and posts nothing within
// 200 ms.
TEST(FolderWatcher, AMissingFolderStartsNothing) {
    WatchedFolder folder;
    EXPECT_FALSE(folder.watcher.start(folder.path("missing")));
    EXPECT_FALSE(folder.watcher.isRunning());
    QThread::msleep(200);
    EXPECT_EQ(folder.started, 0);
    // The station stays usable: a real folder can still be watched.
    EXPECT_TRUE(folder.start());
}

// Scans every 0.2 s. Files and folders made before start give nothing during the first 500 ms.
TEST(FolderWatcher, PollingReportsEachItemThatChanged) {
    WatcherSettings fast;
    fast.pollIntervalSeconds = 0.2;
    WatchedFolder folder(FolderWatcher::Method::Polling, fast);
    touch(folder.path("before.mov"));
    ASSERT_TRUE(QDir(folder.dir.path()).mkpath("sub"));
    ASSERT_TRUE(folder.start());
    EXPECT_TRUE(folder.watcher.isPolling());
    QThread::msleep(500);
    EXPECT_EQ(folder.changed, 0);

    // Written in one go between two scans: three new files.
    QDir(folder.dir.path()).mkpath("staging");
    for (const char* name : {"a.mov", "b.mov", "c.mov"})
        touch(folder.path(QString("staging/") + name));
    // 450 ms spans about two scans, enough for the new folder and its three files to be seen.
    QThread::msleep(450);
    const int afterStaging = folder.changed;
    EXPECT_GE(afterStaging, 4); // the folder and its three files (the parent's times may change too)
    touch(folder.path("sub/d.mov"), "changed");
    EXPECT_TRUE(kivotest::waitUntil([&] { return folder.changed > afterStaging; }, 1500));
}

// Each filesystem type value in the table must map to polling exactly as listed. The system
// temporary directory must not need polling.
TEST(FolderWatcher, NetworkAndFuseFileSystemsArePolled) {
    const struct {
        long type;
        bool polled;
    } cases[] = {{0x6969, true},           {0x517B, true},      {long(0xFF534D42), true},
                 {long(0xFE534D42), true}, {0x65735546, true},  {0xEF53, false},
                 {0x01021994, false},      {0x58465342, false}, {0x9123683E, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isNetworkFileSystemType(c.type), c.polled) << std::hex << c.type;
    EXPECT_FALSE(folderNeedsPolling(QDir::tempPath())); // tmpfs or a local disk here
}

} // namespace
