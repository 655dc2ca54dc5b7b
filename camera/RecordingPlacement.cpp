#include "camera/RecordingPlacement.h"

#include "platform/Log.h"
#include "storage/FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordingPlacement {

namespace {
QString systemReason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The folder must be there already, or be the one missing level under an existing parent.
bool prepareFolder(const Defaults& defaults, const QString& folder, bool* shared, QString* error) {
    if (QFileInfo(folder).isDir()) {
        createDirectoryIfMissing(defaults, folder); // opens it up when it is an event folder
        *shared = isInsideEventFolders(defaults, folder);
        return true;
    }
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QFileInfo(parent).isDir()) {
        *error = QStringLiteral("The folder %1 does not exist (is its disk or network share connected?)")
                     .arg(parent);
        return false;
    }
    QString reason;
    if (!createDirectoryIfMissing(defaults, folder, &reason)) {
        *error = QStringLiteral("The folder %1 cannot be created: %2").arg(folder, reason);
        return false;
    }
    *shared = true;
    return true;
}

// Copies everything of source into the open descriptor; false with the system's reason.
bool copyInto(const QString& source, int out, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(source, in.errorString());
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(4 * 1024 * 1024)).isEmpty()) {
        for (qsizetype done = 0; done < chunk.size();) {
            const ssize_t n = ::write(out, chunk.constData() + done, size_t(chunk.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                *error = systemReason(n < 0 ? errno : ENOSPC);
                return false;
            }
            done += n;
        }
    }
    if (in.error() != QFile::NoError) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(source, in.errorString());
        return false;
    }
    // The movie is on the disk before it gets its name: a power cut leaves no empty movie behind.
    if (::fdatasync(out) != 0 && errno != EINVAL) {
        *error = systemReason(errno);
        return false;
    }
    return true;
}

// rename() without replacing: EEXIST when the name is taken. File systems that cannot do it in one
// step get a hard link (which also refuses a taken name), then a check just before the rename.
int renameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return 0;
    }
    if (errno == EEXIST || (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP))
        return errno;
    struct stat st {};
    if (::lstat(t.constData(), &st) == 0)
        return EEXIST;
    return std::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}
} // namespace

QString customerFolder(const QString& dailyFolderPath, const QString& masterOriginalsFolder) {
    return dailyFolderPath.isEmpty() ? masterOriginalsFolder : dailyFolderPath;
}

QString destinationPath(const PlacementRequest& request) {
    const RecordingBinding& r = request.recording;
    const QFileInfo source(r.scratchPath);
    const QString extension = source.suffix().isEmpty() ? QStringLiteral("mp4") : source.suffix();
    if (r.interfaceWithKivo) {
        const QString base = r.customerID.isEmpty() ? source.completeBaseName() : r.customerID;
        return QStringLiteral("%1/%2_001.%3")
            .arg(customerFolder(r.dailyFolderPath, request.masterOriginalsFolder), base, extension);
    }
    if (request.autoSave)
        return request.masterOriginalsFolder + "/" + source.fileName();
    const QString name = request.renameString.isEmpty() ? source.fileName() : request.renameString;
    const QString stem = QFileInfo(name).suffix().isEmpty() ? name : QFileInfo(name).completeBaseName();
    return QStringLiteral("%1/%2.%3").arg(request.masterOriginalsFolder, stem, source.suffix());
}

bool place(const Defaults& defaults, const PlacementRequest& request, QString* destination, QString* error) {
    QString reason;
    const QString source = request.recording.scratchPath;
    const QString wanted = destinationPath(request);
    if (destination)
        *destination = wanted;
    auto fail = [&](const QString& why) {
        kivoLog(QStringLiteral("saveMovieToServer: %1 was not placed as %2: %3").arg(source, wanted, why));
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo::exists(source))
        return fail(QStringLiteral("the recording %1 does not exist").arg(source));
    const QString folder = QFileInfo(wanted).absolutePath();
    bool shared = false;
    if (!prepareFolder(defaults, folder, &shared, &reason))
        return fail(reason);
    // The copy gets its name only once it is complete.
    QTemporaryFile partial(folder + "/.kivo-partial-XXXXXX");
    if (!partial.open())
        return fail(partial.errorString());
    if (!copyInto(source, partial.handle(), &reason))
        return fail(reason);
    partial.setPermissions(shared
                               ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                     QFile::ReadOther | QFile::WriteOther
                               : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // An earlier movie under the name stays: this one takes the next safe name ("ID_001 1.mp4"). The
    // name can be taken between the look and the rename, so a refused rename looks again.
    QString placed;
    int code = EEXIST;
    for (int attempt = 0; attempt < 3 && code == EEXIST; ++attempt) {
        placed = createSafeFilePathFromBase(wanted);
        code = renameWithoutReplacing(partial.fileName(), placed);
    }
    if (code != 0)
        return fail(systemReason(code));
    partial.setAutoRemove(false);
    if (placed != wanted)
        kivoLog(QStringLiteral("saveMovieToServer: %1 is taken, the recording is placed as %2")
                    .arg(wanted, placed));
    if (destination)
        *destination = placed;
    return true;
}

} // namespace RecordingPlacement
