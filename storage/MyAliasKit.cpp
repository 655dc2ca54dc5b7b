/*
 * Serializes an item's device, inode, birth time, path and mount point into versioned bytes, and
 * resolves such bytes back to a current path. Resolution first checks the stored path with
 * sameItem. It then runs findInode's breadth-first search outward from the old location under one
 * entry budget. Finally it falls back to whatever now exists at the old path. When the found item
 * is not the recorded one, forPath builds fresh bytes that the caller can store, and
 * savePathForKey writes the bytes for a path into Defaults.
 */
#include "storage/MyAliasKit.h"

#include "platform/Defaults.h"
#include "platform/Log.h"
#include "storage/FileTimes.h"
#include "storage/Volumes.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <deque>
#include <dirent.h>
#include <sys/stat.h>

namespace {
constexpr quint32 kMagic = 0x4b56414c; // "KVAL"
constexpr quint8 kVersion = 1;

// The same device and inode, and, where both are known, the same birth time: an inode number
// can be given to a new item once the old one is gone.
bool sameItem(const QString& path, const AliasRecord& record) {
    struct stat st {};
    // stat follows links, so a symlink at the path is compared by its target's device and inode.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || quint64(st.st_dev) != record.device ||
        quint64(st.st_ino) != record.inode)
        return false;
    // A record birth time of 0 or an unreadable current birth time counts as a match, so only two
    // known times that differ reject the item.
    const QDateTime born = fileDatesOfItem(path).creation;
    return record.birthTimeMs == 0 || !born.isValid() ||
           quint64(born.toMSecsSinceEpoch()) == record.birthTimeMs;
}

// Breadth-first search for the inode, first below the nearest ancestor of the old path that still
// exists, then widening one level at a time up to the mount point. Stays on the device and stops
// after a fixed number of entries.
QString findInode(const AliasRecord& record) {
    // Starts from the old path's parent and walks up until an existing directory is found,
    // stopping at a one-character path such as "/".
    QString top = QFileInfo(record.path).absolutePath();
    while (!QFileInfo(top).isDir() && top.size() > 1)
        top = QFileInfo(top).absolutePath();
    const QString mount = record.mountPoint.isEmpty() ? QStringLiteral("/") : record.mountPoint;
    // One budget covers every widening round, so the entries read across all levels together stay
    // within kMaxEntriesSearched.
    int budget = MyAliasKit::kMaxEntriesSearched;
    // The previous round's top: its whole subtree was already searched, so the next, wider round
    // skips it when it meets it again.
    QString searchedBelow;
    for (;;) {
        std::deque<QString> queue{top};
        while (!queue.empty() && budget > 0) {
            const QString folder = queue.front();
            queue.pop_front();
            if (folder == searchedBelow)
                continue;
            DIR* dir = ::opendir(QFile::encodeName(folder).constData());
            if (!dir)
                continue;
            while (dirent* entry = ::readdir(dir)) {
                // Every entry read, including . and .., costs one unit; at zero the folder is
                // abandoned and the outer loop then returns empty.
                if (--budget <= 0)
                    break;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                // Avoids a double slash when listing "/" itself: "/" plus "etc" gives "/etc".
                const QString child = (folder == "/" ? QString() : folder) + '/' + QFile::decodeName(name);
                // The d_ino check avoids a stat for each entry; sameItem then confirms the device
                // and the birth time.
                if (quint64(entry->d_ino) == record.inode && sameItem(child, record)) {
                    ::closedir(dir);
                    return child;
                }
                // DT_UNKNOWN means the file system gave no type, so lstat decides; lstat keeps
                // symlinked folders out of the queue, and the device check keeps the search on
                // this volume.
                if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    if (::lstat(QFile::encodeName(child).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
                        quint64(st.st_dev) == record.device)
                        queue.push_back(child);
                }
            }
            ::closedir(dir);
        }
        // Example: old path /mnt/d/a/b/x with mount point /mnt/d searches below /mnt/d/a/b, then
        // /mnt/d/a, then /mnt/d, and then gives up because top equals the mount point.
        if (budget <= 0 || top == mount || top.size() <= 1 || !top.startsWith(mount))
            return {};
        searchedBelow = top;
        top = QFileInfo(top).absolutePath();
    }
}
} // namespace

QByteArray AliasRecord::toData() const {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // A fixed stream version keeps the encoding of the strings the same on both sides; fromData
    // sets the same version.
    out.setVersion(QDataStream::Qt_6_4);
    // This field order is the byte format, and fromData reads the fields in exactly this order.
    out << kMagic << kVersion << device << inode << birthTimeMs << path << mountPoint;
    return data;
}

std::optional<AliasRecord> AliasRecord::fromData(const QByteArray& data) {
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint8 version = 0;
    AliasRecord record;
    in >> magic >> version;
    // Magic and version are checked first, so foreign bytes are rejected before any field is
    // decoded.
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion)
        return std::nullopt;
    in >> record.device >> record.inode >> record.birthTimeMs >> record.path >> record.mountPoint;
    // Trailing bytes or a relative path also reject the data, so only a complete record is
    // accepted.
    if (in.status() != QDataStream::Ok || !in.atEnd() || !QDir::isAbsolutePath(record.path))
        return std::nullopt;
    return record;
}

std::optional<AliasRecord> AliasRecord::forPath(const QString& path) {
    struct stat st {};
    // The path is made absolute and normalized, so the stored path has no relative segments; stat
    // follows links, so a link's record holds the link's path but its target's device and inode.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (path.isEmpty() || ::stat(QFile::encodeName(absolute).constData(), &st) != 0)
        return std::nullopt;
    const QDateTime born = fileDatesOfItem(absolute).creation;
    // A missing birth time is stored as 0, which sameItem treats as matching any time.
    return AliasRecord{quint64(st.st_dev), quint64(st.st_ino),
                       born.isValid() ? quint64(born.toMSecsSinceEpoch()) : 0, absolute,
                       mountPointOfDevice(quint64(st.st_dev))};
}

QByteArray MyAliasKit::aliasDataForPath(const QString& path) {
    const auto record = AliasRecord::forPath(path);
    return record ? record->toData() : QByteArray();
}

QByteArray MyAliasKit::aliasDataForAliasHandle(const AliasRecord* handle) {
    return handle ? handle->toData() : QByteArray();
}

bool MyAliasKit::resolveAliasFromDataResolvedPathChangedData(const QByteArray& data, QString* resolvedPath,
                                                             QByteArray* changedData) {
    const auto record = AliasRecord::fromData(data);
    if (!record)
        return false;
    QString found;
    // Fast path: the recorded item is still at its old path.
    if (sameItem(record->path, *record))
        found = record->path;
    else if (const QString moved = findInode(*record); !moved.isEmpty())
        found = moved;
    else if (QFileInfo::exists(record->path))
        found = record->path; // the item was replaced by another one under the same name
    if (found.isEmpty())
        return false;
    if (resolvedPath)
        *resolvedPath = found;
    // New bytes are made only when the path changed or the old path now holds a different item;
    // otherwise changedData is left untouched.
    if (changedData && (found != record->path || !sameItem(found, *record)))
        *changedData = aliasDataForPath(found);
    return true;
}

bool MyAliasKit::resolveAliasFromData(const QByteArray& data, QString* resolvedPath) {
    return resolveAliasFromDataResolvedPathChangedData(data, resolvedPath, nullptr);
}

void MyAliasKit::savePathForKey(Defaults& defaults, const QString& path, const QString& key) {
    const QByteArray data = aliasDataForPath(path);
    // Empty only when forPath failed (empty path or stat failing); the key is then not written at
    // all.
    if (data.isEmpty()) {
        kivoLog(QStringLiteral("Inside %1 => %2... aliasDataForPath returned NIL?????? ")
                    .arg("MyAliasKit", "savePath:forKey:"));
        return;
    }
    defaults.setObject(data, key);
}
