/*
 * Tests the flash drive writer: copying a movie with a read-back check without replacing files, a
 * full drive, keeping the destination on the drive, checking hand-over requests, finding removable
 * mounts in mount table text, and unmount failures. The copy tests use plain folders; the
 * full-drive test needs the right to mount a small tmpfs and is skipped otherwise.
 */
#include "tools/flash/FlashWriter.h"
#include "tests/support/TestSupport.h"
#include "tools/flash/FlashCopy.h"
#include "tools/flash/FlashDrives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace {

// Writes size bytes in 64 KiB blocks, each starting with its own offset so no two blocks match; 21
// MiB + 123 bytes is 336 full blocks and one of 123 bytes.
QString makeMovie(const QString& path, qint64 size) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray chunk(64 * 1024, '\0');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 7);
    for (qint64 done = 0; done < size; done += chunk.size()) {
        std::memcpy(chunk.data(), &done, sizeof done); // no two blocks alike
        file.write(chunk.left(int(std::min<qint64>(chunk.size(), size - done))));
    }
    return path;
}

TEST(FlashCopy, CopiesVerifiesAndNeverReplacesAMovie) {
    QTemporaryDir dir;
    // More chunks than the writer keeps in flight, and a part chunk at the end.
    const QString movie = makeMovie(dir.filePath("55_001.mov"), 21 * 1024 * 1024 + 123);
    const QString drive = dir.filePath("drive");
    QDir().mkpath(drive);
    QFile::copy(dir.filePath("55_001.mov"), drive + "/55_001.mov");
    // Cutting the copy to 10 bytes makes a different file that already holds the movie's name.
    QFile::resize(drive + "/55_001.mov", 10); // an earlier customer's file of that name

    double last = 0;
    // The callback keeps only the last progress fraction reported.
    const FlashCopyResult result = copyAndVerify(movie, drive, [&](double f) { last = f; });
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    // The copy gets " 1" before the extension instead of replacing the file already there.
    EXPECT_EQ(result.path, drive + "/55_001 1.mov");
    EXPECT_EQ(kivotest::contentsOf(result.path), kivotest::contentsOf(movie));
    EXPECT_EQ(QFileInfo(drive + "/55_001.mov").size(), 10);
    EXPECT_DOUBLE_EQ(last, 1.0);
    // Only the old file and the copy may remain; hidden files are counted, so a leftover partial
    // copy would show.
    EXPECT_EQ(QDir(drive).entryList(QDir::Files | QDir::Hidden).size(), 2); // no partial file left
}

TEST(FlashCopy, AFullDriveFailsTheJobAndLeavesNoFile) {
    QTemporaryDir dir;
    const QString drive = dir.filePath("small");
    QDir().mkpath(drive);
    // Mounting needs privileges, so the test skips where it is not allowed.
    if (::mount("tmpfs", QFile::encodeName(drive).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // A 1 MiB movie cannot fit in 256 KiB.
    const QString movie = makeMovie(dir.filePath("big.mov"), 1024 * 1024);
    const FlashCopyResult result = copyAndVerify(movie, drive);
    // Listed before unmounting, because afterwards the folder shows what lies under the mount.
    const QStringList left = QDir(drive).entryList(QDir::Files | QDir::Hidden);
    ::umount(QFile::encodeName(drive).constData());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.contains("is full")) << result.message.toStdString();
    EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
}

TEST(FlashCopy, TheDestinationStaysOnTheDrive) {
    // "/" and "" both mean the drive's root, a relative subfolder is joined on, and a path
    // climbing out of the drive gives an empty folder, which means refused.
    EXPECT_EQ(destinationFolder("/media/stick", "/"), "/media/stick");
    EXPECT_EQ(destinationFolder("/media/stick", ""), "/media/stick");
    EXPECT_EQ(destinationFolder("/media/stick", "Movies/Today"), "/media/stick/Movies/Today");
    EXPECT_EQ(destinationFolder("/media/stick", "/../../etc"), "");
}

TEST(FlashWriter, HandOversAreCheckedBeforeAnythingIsWritten) {
    QString reason;
    // The sourceItem list keeps only absolute paths; a number, a destSubFolder with "..", or an
    // empty map is refused before anything is written.
    const auto good = flashRequestFromUserInfo(
        {{"sourceItem", QStringList{"/tmp/a.mov", "relative.mov"}}, {"destSubFolder", "/"}}, &reason);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->sourceItems, QStringList{"/tmp/a.mov"});
    EXPECT_FALSE(flashRequestFromUserInfo({{"sourceItem", 12}}, &reason));
    EXPECT_FALSE(
        flashRequestFromUserInfo({{"sourceItem", "/tmp/a.mov"}, {"destSubFolder", "../x"}}, &reason));
    EXPECT_FALSE(flashRequestFromUserInfo({}, &reason));
}

TEST(FlashDrives, RemovableDevicesAreFoundInTheMountTable) {
    // Lines in mount table form, where \040 escapes a space; only mounts of the listed disks are
    // kept, in table order, so sda1 and tmpfs are dropped.
    const QByteArray table = "/dev/sda1 / ext4 rw 0 0\n"
                             "/dev/sdb1 /media/kivo/MY\\040STICK vfat rw 0 0\n"
                             "/dev/mmcblk0p1 /media/kivo/CARD vfat rw 0 0\n"
                             "tmpfs /tmp tmpfs rw 0 0\n";
    const QList<FlashDrive> drives = FlashDrives::removableMounts(table, {"sdb", "mmcblk0"});
    ASSERT_EQ(drives.size(), 2);
    EXPECT_EQ(drives[0].root, "/media/kivo/MY STICK");
    EXPECT_EQ(drives[0].device, "/dev/sdb1");
    EXPECT_EQ(drives[1].root, "/media/kivo/CARD");
}

// Where udisks2 is absent the drive is unmounted with umount; when that fails the operator reads why.
TEST(FlashDrives, AFailedUnmountSaysWhy) {
    QTemporaryDir bin;
    QFile fake(bin.filePath("umount"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // This umount prints a busy message to stderr and exits 32.
    fake.write("#!/bin/sh\necho \"umount: $1: target is busy.\" >&2\nexit 32\n");
    fake.close();
    fake.setPermissions(fake.permissions() | QFileDevice::ExeUser);
    const QByteArray path = qgetenv("PATH");
    const FlashDrive stick{"STICK", "/media/kivo/STICK", "/dev/sdz1", {}};
    QString why;
    // Putting bin first on PATH makes this umount the one found.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    const bool busy = FlashDrives::unmount(stick, &why);
    const QString busyWhy = why;
    // A PATH naming a folder that does not exist means umount cannot start at all.
    qputenv("PATH", QFile::encodeName(bin.filePath("empty")));
    const bool missing = FlashDrives::unmount(stick, &why);
    // PATH is put back before the checks, so a failing check cannot leave it changed.
    qputenv("PATH", path);
    EXPECT_FALSE(busy);
    EXPECT_EQ(busyWhy, "umount: /media/kivo/STICK: target is busy.");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(why.startsWith("umount cannot be started")) << why.toStdString();
    // A drive that is a folder with no device is reported as unmounted.
    EXPECT_TRUE(FlashDrives::unmount({"folder", "/srv/handover", {}, {}}, &why)); // folders stay mounted
}

} // namespace
