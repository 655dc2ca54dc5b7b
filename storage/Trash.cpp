/*
 * Moves items into a trash laid out as files/ and info/ folders. It picks a trash folder for the
 * item's volume and reserves a unique name by creating the .trashinfo record exclusively. It
 * writes the record and only then renames the item into files/. homeTrash, ensureTrashFolders and
 * topdirTrash choose or build the folder, while trashNameWithTime and trashInfoText build the name
 * and the record. The move is a plain rename, so the chosen trash must be on the item's own
 * device.
 */
#include "storage/Trash.h"

#include "platform/Log.h"
#include "storage/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString homeTrash() {
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base =
        !dataHome.isEmpty() && QDir::isAbsolutePath(dataHome) ? dataHome : QDir::homePath() + "/.local/share";
    return base + "/Trash";
}

bool makeFolder(const QString& path) {
    // mkpath also creates missing parents, but only the final folder is set to owner-only
    // permissions.
    return QDir().mkpath(path) &&
           QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The trash and its two folders are private to the user (0700).
bool ensureTrashFolders(const QString& trash) {
    for (const QString& folder : {trash, trash + "/files", trash + "/info"})
        if (!QFileInfo(folder).isDir() && !makeFolder(folder))
            return false;
    return true;
}

// $topdir/.Trash/$uid is only trusted when .Trash is a real folder with the sticky bit.
QString topdirTrash(const QString& topdir) {
    const QString uid = QString::number(::getuid());
    const QString shared = QDir(topdir).filePath(".Trash");
    struct stat st {};
    // lstat rejects a symlinked .Trash; without the sticky bit the shared folder is skipped and
    // the per-user .Trash-uid is used.
    if (::lstat(QFile::encodeName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX)) {
        const QString mine = shared + '/' + uid;
        if (ensureTrashFolders(mine))
            return mine;
    }
    const QString own = QDir(topdir).filePath(".Trash-" + uid);
    // An existing .Trash-uid that is not a directory owned by this user, including a symlink seen
    // through lstat, leaves the volume without a trash.
    if (::lstat(QFile::encodeName(own).constData(), &st) == 0 &&
        (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()))
        return {};
    return ensureTrashFolders(own) ? own : QString();
}

bool isDeletable(const QString& path) {
    const QFileInfo info(path);
    // A dangling symlink still counts, so the link itself can be trashed.
    if (!info.exists() && !info.isSymLink())
        return false;
    // Removing an entry needs write and search permission on the folder that holds it, not on the
    // item.
    return ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) == 0;
}
} // namespace

QString trashFolderForItem(const QString& path) {
    const QString home = homeTrash();
    // The home trash's parent must exist so that its device can be read.
    QDir().mkpath(QFileInfo(home).absolutePath());
    const quint64 itemDevice = deviceOfItem(QFileInfo(path).absolutePath());
    const quint64 homeDevice = deviceOfItem(QFileInfo(home).absolutePath());
    // A device of 0 means stat failed; it never matches, so the volume's trash is tried.
    if (itemDevice != 0 && itemDevice == homeDevice)
        return ensureTrashFolders(home) ? home : QString();
    return topdirTrash(mountPointOfDevice(itemDevice));
}

QString trashNameWithTime(const QString& name, const QDateTime& now) {
    return name + now.toString(" yyyyMMdd_HHmmss");
}

QByteArray trashInfoText(const QString& pathInInfo, const QDateTime& deletionDate) {
    // Path is percent-encoded like a URL path ("/" kept); the date is local time without zone.
    const QByteArray encoded = QUrl::toPercentEncoding(pathInInfo, "/");
    return "[Trash Info]\nPath=" + encoded +
           "\nDeletionDate=" + deletionDate.toString("yyyy-MM-ddTHH:mm:ss").toLatin1() + "\n";
}

void moveFileToUserTrash(const QString& path) {
    KIVO_ENTRY();
    const QString item = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (path.isEmpty() || !isDeletable(item)) {
        kivoLog(QStringLiteral("moveFileToUserTrash => item [%1] is NOT deletable...").arg(item));
        return;
    }
    const QString trash = trashFolderForItem(item);
    if (trash.isEmpty()) {
        kivoLog(QStringLiteral("moveFileToUserTrash => no usable trash for [%1]").arg(item));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = QFileInfo(item).fileName();
    // In the home trash the record names the item absolutely; on another volume relative to its top.
    const QString topdir = QFileInfo(trash).absolutePath().endsWith("/.Trash")
                               ? QFileInfo(QFileInfo(trash).absolutePath()).absolutePath()
                               : QFileInfo(trash).absolutePath();
    // Items in the home trash, or outside the volume's top, keep their absolute path; trash
    // /mnt/d/.Trash-1000 and item /mnt/d/a/b give topdir /mnt/d and pathInInfo a/b.
    const bool relative = !trash.startsWith(homeTrash()) && item.startsWith(topdir + '/');
    const QString pathInInfo = relative ? item.mid(topdir.size() + 1) : item;

    // The .trashinfo record is made first with O_EXCL: it reserves the name against other trashers.
    QString trashName = name;
    QString infoPath;
    int fd = -1;
    // The first attempt uses the plain name, the second adds the time stamp, and later ones also
    // add the attempt number, up to 100 names.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        if (attempt == 1)
            trashName = trashNameWithTime(name, now);
        else if (attempt > 1)
            trashName = trashNameWithTime(name, now) + ' ' + QString::number(attempt);
        // A name already used in files/ is skipped even when its info record is free.
        if (QFileInfo::exists(trash + "/files/" + trashName) ||
            QFileInfo(trash + "/files/" + trashName).isSymLink())
            continue;
        infoPath = trash + "/info/" + trashName + ".trashinfo";
        fd = ::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        // Any error other than the name being taken ends the search.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    const QString destination = trash + "/files/" + trashName;
    if (fd < 0) {
        kivoLog(QStringLiteral("moveFileToUserTrash -> Move operation did not succeed! for [%1]")
                    .arg(destination));
        return;
    }
    const QByteArray info = trashInfoText(pathInInfo, now);
    const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
    ::close(fd);
    // On a failed write or rename the reserved record is removed, so no entry is left without an
    // item.
    if (!written ||
        ::rename(QFile::encodeName(item).constData(), QFile::encodeName(destination).constData()) != 0) {
        ::unlink(QFile::encodeName(infoPath).constData());
        kivoLog(QStringLiteral("moveFileToUserTrash -> Move operation did not succeed! for [%1]")
                    .arg(destination));
    }
}
