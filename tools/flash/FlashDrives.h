#pragma once
// Where the flash writer writes: the folders a preference lists (network hand-over, tests), else every
// mounted removable drive, found through udisks2 on the system bus when it runs (mounting a drive
// that is plugged in but not mounted), else through /sys/block and the mount table.
#include <QList>
#include <QString>
#include <QStringList>

class Defaults;

// Folders to write into instead of drives (a list of paths).
inline constexpr const char* sPrefFlashWriterTargetFolders = "prefFlashWriterTargetFolders";

struct FlashDrive {
    QString name;         // what the window shows
    QString root;         // the folder written into
    QString device;       // the block device; "" for a target folder
    QString udisksObject; // the udisks2 object of the file system, when udisks2 found it
    bool isDrive() const { return !device.isEmpty(); }
};

namespace FlashDrives {
// problems, when given, gets why a drive that is plugged in cannot be written to (not mountable).
QList<FlashDrive> find(Defaults& defaults, QStringList* problems = nullptr);
// Unmounts a drive so it is safe to pull; folders are left alone. Answers whether it worked.
bool unmount(const FlashDrive& drive, QString* message);

// The mount points of the removable block devices in a mount table, given which device names are
// removable ("sdb" covers "sdb1"). Kept apart to be checked alone.
QList<FlashDrive> removableMounts(const QByteArray& mountTable, const QStringList& removableDevices);
} // namespace FlashDrives
