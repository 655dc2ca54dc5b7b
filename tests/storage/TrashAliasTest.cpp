/*
 * Checks moving items to the user's trash and the folder-reference records of MyAliasKit.
 * TrashTest points XDG_DATA_HOME at a temporary home, so the home trash is home/data/Trash. Items
 * are made under the real home, and a test that needs both on one device skips otherwise.
 * readTrashInfo parses a .trashinfo record back into a path and a date. The alias tests make a
 * record, then rename, move or delete its folder, and check what resolves and when updated bytes
 * are handed back.
 */
#include "storage/MyAliasKit.h"
#include "storage/Trash.h"
#include "storage/Volumes.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storagetest;

namespace {
// What a file manager reads back from a .trashinfo record: the item's original place and the date.
struct TrashInfo {
    bool valid = false;
    QString path;
    QDateTime deleted;
};

// A file that will not open gives an invalid record. The header must be the first line, and Path
// is percent-decoded, so names containing % or spaces compare as plain paths.
TrashInfo readTrashInfo(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    TrashInfo info;
    info.valid = lines.value(0) == "[Trash Info]";
    for (const QByteArray& line : lines) {
        if (line.startsWith("Path="))
            info.path = QUrl::fromPercentEncoding(line.mid(5));
        if (line.startsWith("DeletionDate="))
            info.deleted = QDateTime::fromString(QString::fromLatin1(line.mid(13)), "yyyy-MM-ddTHH:mm:ss");
    }
    return info;
}
} // namespace

class TrashTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    ScopedEnv dataHome{"XDG_DATA_HOME", home.filePath("data")};
    QTemporaryDir work{QDir::homePath() + "/.kivo-trash-test-XXXXXX"};
    QString trash = home.filePath("data/Trash");
};

TEST_F(TrashTest, RestorableRecordAndTimedNameOnCollision) {
    if (deviceOfItem(work.path()) != deviceOfItem(home.path()))
        GTEST_SKIP() << "home and temporary folder on different volumes";
    // The space and the %41 show that Path survives percent-encoding and decodes back to the
    // literal name.
    const QString first = work.filePath("run log %41.mov");
    touch(first, "one");
    // One second earlier, because the stored date drops fractions of a second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    moveFileToUserTrash(first);
    EXPECT_FALSE(QFileInfo::exists(first));
    const QString inTrash = trash + "/files/run log %41.mov";
    EXPECT_TRUE(QFileInfo::exists(inTrash));
    const TrashInfo info = readTrashInfo(trash + "/info/run log %41.mov.trashinfo");
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.path, first);
    EXPECT_GE(info.deleted, before);
    EXPECT_LE(info.deleted, QDateTime::currentDateTime());

    // A second item with the same name must not overwrite the first. It is stored with a space and
    // a yyyyMMdd_HHmmss time appended, and its record still names the original path.
    touch(first, "two");
    moveFileToUserTrash(first);
    const QStringList names = QDir(trash + "/files").entryList(QDir::Files);
    ASSERT_EQ(names.size(), 2);
    QString second = names[0] == "run log %41.mov" ? names[1] : names[0];
    EXPECT_TRUE(QRegularExpression("^run log %41\\.mov \\d{8}_\\d{6}$").match(second).hasMatch())
        << second.toStdString();
    EXPECT_EQ(readTrashInfo(trash + "/info/" + second + ".trashinfo").path, first);
    EXPECT_EQ(trashNameWithTime("run.log", QDateTime(QDate(2010, 11, 4), QTime(15, 30, 12))),
              "run.log 20101104_153012");
}

// Needs /dev/shm as a writable second device. The trash there is .Trash-<uid> at that volume's
// mount point, and the test expects it to have mode 0700.
TEST_F(TrashTest, ItemOnAnotherVolumeGoesToThatVolumesTrash) {
    const QString shm = "/dev/shm";
    if (!QFileInfo(shm).isWritable() || deviceOfItem(shm) == deviceOfItem(home.path()))
        GTEST_SKIP() << "no second writable volume";
    QTemporaryDir other(shm + "/kivo-trash-XXXXXX");
    const QString item = other.filePath("a.mov");
    touch(item);
    const QString volumeTrash =
        mountPointOfDevice(deviceOfItem(shm)) + "/.Trash-" + QString::number(::getuid());
    // Remembered so that the test removes the trash folder only if the test run created it.
    const bool trashExisted = QFileInfo::exists(volumeTrash);
    EXPECT_EQ(trashFolderForItem(item), volumeTrash);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(volumeTrash).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    moveFileToUserTrash(item);
    EXPECT_FALSE(QFileInfo::exists(item));
    // Names in a volume's trash are relative to the volume's top.
    const QString relative = item.mid(mountPointOfDevice(deviceOfItem(shm)).size() + 1);
    const QStringList infos = QDir(volumeTrash + "/info").entryList({"a.mov*.trashinfo"});
    bool found = false;
    for (const QString& name : infos) {
        const TrashInfo info = readTrashInfo(volumeTrash + "/info/" + name);
        if (info.path == relative) {
            found = true;
            // The stored name is the record name without .trashinfo, which may carry the timed
            // suffix if an a.mov was already in that trash.
            const QString stored = volumeTrash + "/files/" + name.chopped(QString(".trashinfo").size());
            EXPECT_TRUE(QFileInfo::exists(stored));
            QFile::remove(stored);
            QFile::remove(volumeTrash + "/info/" + name);
        }
    }
    EXPECT_TRUE(found);
    if (!trashExisted)
        QDir(volumeTrash).removeRecursively();
}

// A missing item is not an error for the caller; only the log reports it.
TEST_F(TrashTest, MissingItemIsOnlyLogged) {
    kivotest::LogCapture log;
    moveFileToUserTrash(work.filePath("nothing.mov"));
    EXPECT_TRUE(log.contains("is NOT deletable..."));
}

// While the path is unchanged, the bytes resolve and changed stays empty. After a rename into a
// new parent, they still resolve, and fresh bytes are handed back that resolve on their own. Once
// the folder is gone, the old bytes fail.
TEST(AliasKit, FollowsRenameAndMove) {
    QTemporaryDir dir;
    const QString root = dir.filePath("Masters");
    QDir().mkpath(root + "/inner");
    const QByteArray alias = MyAliasKit::aliasDataForPath(root);
    ASSERT_FALSE(alias.isEmpty());

    QString resolved;
    QByteArray changed;
    EXPECT_TRUE(MyAliasKit::resolveAliasFromDataResolvedPathChangedData(alias, &resolved, &changed));
    EXPECT_EQ(resolved, root);
    EXPECT_TRUE(changed.isEmpty()); // nothing to update

    QDir().mkpath(dir.filePath("Archive/2010"));
    ASSERT_TRUE(QDir().rename(root, dir.filePath("Archive/2010/Masters Renamed")));
    EXPECT_TRUE(MyAliasKit::resolveAliasFromDataResolvedPathChangedData(alias, &resolved, &changed));
    EXPECT_EQ(resolved, dir.filePath("Archive/2010/Masters Renamed"));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_TRUE(MyAliasKit::resolveAliasFromData(changed, &resolved));
    EXPECT_EQ(resolved, dir.filePath("Archive/2010/Masters Renamed"));

    QDir(dir.filePath("Archive")).removeRecursively();
    EXPECT_FALSE(MyAliasKit::resolveAliasFromData(alias, &resolved));
}

TEST(AliasKit, ReusedInodeIsNotTakenForTheFolder) {
    QTemporaryDir dir;
    const QString root = dir.filePath("Masters");
    QDir().mkpath(root);
    auto record = AliasRecord::forPath(root);
    ASSERT_TRUE(record);
    // A zero birth time means the file system gave none, so the mismatch cannot be shown.
    if (record->birthTimeMs == 0)
        GTEST_SKIP() << "the file system keeps no birth times";
    // Renaming afterwards means the name no longer points to the folder either, so only the inode
    // remains, and its birth time disagrees with the record.
    record->birthTimeMs -= 86400000; // as if an older folder had had this inode
    ASSERT_TRUE(QDir().rename(root, dir.filePath("Other")));
    QString resolved;
    EXPECT_FALSE(MyAliasKit::resolveAliasFromData(record->toData(), &resolved));
}

TEST(AliasKit, RejectsForeignBytesAndMissingPaths) {
    QString resolved = "unchanged";
    // Empty bytes, short text, a run of 0xff and truncated real bytes are all refused. A refused
    // resolve leaves the out path untouched.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("garbage"), QByteArray(64, '\xff'),
                                    MyAliasKit::aliasDataForPath("/").left(10)})
        EXPECT_FALSE(MyAliasKit::resolveAliasFromData(bytes, &resolved));
    EXPECT_EQ(resolved, "unchanged");
    EXPECT_TRUE(MyAliasKit::aliasDataForPath("/no/such/folder").isEmpty());
    EXPECT_TRUE(MyAliasKit::aliasDataForAliasHandle(nullptr).isEmpty());

    // A private defaults store keeps the failed save away from real settings. A path with no
    // folder stores nothing under the key and logs the failure instead.
    kivotest::TempDefaults defaults{kivotest::TempDefaults::Private};
    kivotest::LogCapture log;
    MyAliasKit::savePathForKey(*defaults, "/no/such/folder", "someAliasKey");
    EXPECT_FALSE(defaults->objectForKey("someAliasKey").isValid());
    EXPECT_TRUE(
        log.contains("Inside MyAliasKit => savePath:forKey:... aliasDataForPath returned NIL?????? "));
}
