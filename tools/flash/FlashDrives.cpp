/*
 * Finds the places the flash writer writes into, and unmounts drives once they are written. find
 * tries three sources in turn. The preference's folder list wins outright. Next comes udisks2's
 * object tree from the system bus, keeping file systems on removable drives and mounting any that
 * are not mounted. Only when udisks2 gives no answer are the mount table's /dev entries matched
 * against the devices /sys/block marks removable. unmount asks udisks2 when the drive came from
 * it, else runs umount on the root.
 */
#include "tools/flash/FlashDrives.h"

#include "platform/Defaults.h"
#include "platform/Log.h"
#include "storage/FolderPaths.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr const char* kUDisks = "org.freedesktop.UDisks2";

// The bytes are replaced before UTF-8 decoding, and the backslash goes last so its result is not
// unescaped again: a name holding a literal "\040" appears as "\134040" and comes out as "\040",
// not a space.
QString unescapeMountField(QByteArray field) {
    // The mount table writes space, tab, newline and backslash as octal escapes.
    field.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
    return QString::fromUtf8(field);
}

// Blank entries are skipped and a leading tilde is expanded; device and udisks object stay empty,
// so isDrive() is false and unmount leaves these folders alone.
QList<FlashDrive> folderTargets(Defaults& defaults) {
    QList<FlashDrive> targets;
    for (const QVariant& value : defaults.arrayForKey(sPrefFlashWriterTargetFolders)) {
        const QString folder = expandTildeInPath(value.toString().trimmed());
        if (!folder.isEmpty())
            targets.append({QFileInfo(folder).fileName(), folder, {}, {}});
    }
    return targets;
}

using ManagedObjects = QMap<QString, QMap<QString, QVariantMap>>;

// available turns true only when a reply with arguments arrives within five seconds; an empty map
// with available true still makes find stop here instead of reading the mount table.
ManagedObjects udisksObjects(bool* available) {
    ManagedObjects objects;
    QDBusConnection bus = QDBusConnection::systemBus();
    *available = false;
    if (!bus.isConnected())
        return objects;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kUDisks, "/org/freedesktop/UDisks2", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return objects;
    *available = true;
    // The reply nests object path, then interface name, then that interface's property map; each
    // level is walked with begin/end pairs that must match.
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    arg.beginMap();
    while (!arg.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> interfaces;
        arg.beginMapEntry();
        arg >> path;
        arg.beginMap();
        while (!arg.atEnd()) {
            QString name;
            QVariantMap properties;
            arg.beginMapEntry();
            arg >> name >> properties;
            arg.endMapEntry();
            interfaces.insert(name, properties);
        }
        arg.endMap();
        arg.endMapEntry();
        objects.insert(path.path(), interfaces);
    }
    arg.endMap();
    return objects;
}

// Only the first mount point counts; its trailing NUL byte is removed.
QString firstMountPoint(const QVariant& value) {
    const auto points = qdbus_cast<QByteArrayList>(value.value<QDBusArgument>());
    return points.isEmpty() ? QString() : QString::fromUtf8(points.first()).remove(QChar('\0'));
}

// Kept are file systems not hinted as system or ignored, on a drive that is removable or has
// removable media. One not mounted is mounted with default options; when that fails, the drive is
// skipped and the reason logged and handed to problems.
QList<FlashDrive> udisksDrives(bool* available, QStringList* problems) {
    QList<FlashDrive> drives;
    const ManagedObjects objects = udisksObjects(available);
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QVariantMap block = it->value("org.freedesktop.UDisks2.Block");
        if (!it->contains("org.freedesktop.UDisks2.Filesystem") || block.value("HintSystem").toBool() ||
            block.value("HintIgnore").toBool())
            continue;
        const QString drivePath = block.value("Drive").value<QDBusObjectPath>().path();
        // The Drive property names another object in the same map; when it is absent, the lookup
        // gives an empty map, both flags read false and the file system is skipped.
        const QVariantMap drive = objects.value(drivePath).value("org.freedesktop.UDisks2.Drive");
        if (!drive.value("Removable").toBool() && !drive.value("MediaRemovable").toBool())
            continue;
        QString root = firstMountPoint(it->value("org.freedesktop.UDisks2.Filesystem").value("MountPoints"));
        if (root.isEmpty()) {
            QDBusMessage mount = QDBusMessage::createMethodCall(
                kUDisks, it.key(), "org.freedesktop.UDisks2.Filesystem", "Mount");
            mount << QVariantMap{};
            // Mounting may wait for the system, so this call allows 30 seconds rather than five.
            const QDBusReply<QString> mounted = QDBusConnection::systemBus().call(mount, QDBus::Block, 30000);
            if (!mounted.isValid()) {
                const QString problem =
                    QStringLiteral("The drive %1 cannot be mounted: %2")
                        .arg(block.value("IdLabel").toString(), mounted.error().message());
                kivoLog(problem);
                if (problems)
                    problems->append(problem);
                continue;
            }
            root = mounted.value();
        }
        const QString device =
            QString::fromUtf8(qdbus_cast<QByteArray>(block.value("Device"))).remove(QChar('\0'));
        const QString label = block.value("IdLabel").toString();
        // The name is the volume label, else the mount folder's last component.
        drives.append({label.isEmpty() ? QFileInfo(root).fileName() : label, root, device, it.key()});
    }
    return drives;
}

// The names under /sys/block, such as "sdb", whose removable flag reads "1".
QStringList removableBlockDevices() {
    QStringList names;
    for (const QString& name : QDir("/sys/block").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile removable("/sys/block/" + name + "/removable");
        if (removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1")
            names << name;
    }
    return names;
}

} // namespace

namespace FlashDrives {

// Escapes keep spaces out of mount table fields, so splitting on whitespace gives device then
// mount point. A partition matches its disk's name followed by a digit or "p": "sdb" covers
// "sdb1", "mmcblk0" covers "mmcblk0p1", but "sdb" does not cover "sdba".
QList<FlashDrive> removableMounts(const QByteArray& mountTable, const QStringList& removableDevices) {
    QList<FlashDrive> drives;
    for (const QByteArray& line : mountTable.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[0].startsWith("/dev/"))
            continue;
        const QString device = QString::fromUtf8(fields[0]);
        const QString name = device.mid(5);
        const bool removable =
            std::any_of(removableDevices.begin(), removableDevices.end(), [&](const QString& d) {
                return name == d || (name.startsWith(d) && name.size() > d.size() &&
                                     (name[d.size()].isDigit() || name[d.size()] == 'p'));
            });
        if (!removable)
            continue;
        const QString root = unescapeMountField(fields[1]);
        drives.append({QFileInfo(root).fileName(), root, device, {}});
    }
    return drives;
}

// A udisks2 answer is final even when it finds no drive; the mount table is read only when udisks2
// cannot be reached or does not reply.
QList<FlashDrive> find(Defaults& defaults, QStringList* problems) {
    const QList<FlashDrive> folders = folderTargets(defaults);
    if (!folders.isEmpty())
        return folders;
    bool udisks = false;
    const QList<FlashDrive> drives = udisksDrives(&udisks, problems);
    if (udisks)
        return drives;
    QFile mounts("/proc/self/mounts");
    if (!mounts.open(QIODevice::ReadOnly))
        return {};
    return removableMounts(mounts.readAll(), removableBlockDevices());
}

// message is written through without a null check whenever the drive is a real drive.
bool unmount(const FlashDrive& drive, QString* message) {
    if (!drive.isDrive())
        return true;
    if (!drive.udisksObject.isEmpty()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kUDisks, drive.udisksObject,
                                                           "org.freedesktop.UDisks2.Filesystem", "Unmount");
        call << QVariantMap{};
        const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 30000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        *message = reply.errorMessage();
        return false;
    }
    // Without a udisks2 object, umount's error output becomes the message, or a generic line when
    // it printed nothing.
    QProcess umount;
    umount.start("umount", {drive.root});
    if (!umount.waitForStarted()) {
        *message = QStringLiteral("umount cannot be started: %1").arg(umount.errorString());
        return false;
    }
    if (umount.waitForFinished(30000) && umount.exitStatus() == QProcess::NormalExit &&
        umount.exitCode() == 0)
        return true;
    *message = QString::fromUtf8(umount.readAllStandardError()).trimmed();
    if (message->isEmpty())
        *message = QStringLiteral("umount %1 failed").arg(drive.root);
    return false;
}

} // namespace FlashDrives
