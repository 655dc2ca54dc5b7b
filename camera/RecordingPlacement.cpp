#include "camera/RecordingPlacement.h"

#include "platform/Log.h"
#include "storage/FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace RecordingPlacement {

QString destinationPath(const PlacementRequest& request) {
    const RecordingBinding& r = request.recording;
    const QFileInfo source(r.scratchPath);
    const QString extension = source.suffix().isEmpty() ? QStringLiteral("mp4") : source.suffix();
    if (r.interfaceWithKivo) {
        const QString base = r.customerID.isEmpty() ? source.completeBaseName() : r.customerID;
        // A customer announced without a folder records into today's master originals.
        const QString folder =
            r.dailyFolderPath.isEmpty() ? request.masterOriginalsFolder : r.dailyFolderPath;
        return QStringLiteral("%1/%2_001.%3").arg(folder, base, extension);
    }
    if (request.autoSave)
        return request.masterOriginalsFolder + "/" + source.fileName();
    const QString name = request.renameString.isEmpty() ? source.fileName() : request.renameString;
    const QString stem = QFileInfo(name).suffix().isEmpty() ? name : QFileInfo(name).completeBaseName();
    return QStringLiteral("%1/%2.%3").arg(request.masterOriginalsFolder, stem, source.suffix());
}

bool place(const PlacementRequest& request, QString* destination) {
    const QString source = request.recording.scratchPath;
    if (!QFileInfo::exists(source)) {
        kivoLog(QStringLiteral("saveMovieToServer: the recording %1 does not exist").arg(source));
        return false;
    }
    const QString dest = destinationPath(request);
    if (destination)
        *destination = dest;
    const QString folder = QFileInfo(dest).absolutePath();
    createDirectoryIfMissing(folder);
    // The copy gets its name only once it is complete.
    QTemporaryFile partial(folder + "/.kivo-partial-XXXXXX");
    if (!partial.open()) {
        kivoLog(QStringLiteral("saveMovieToServer: cannot write into %1").arg(folder));
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        kivoLog(QStringLiteral("saveMovieToServer: cannot read %1").arg(source));
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(4 * 1024 * 1024)).isEmpty()) {
        if (partial.write(chunk) != chunk.size()) {
            kivoLog(QStringLiteral("saveMovieToServer: copying %1 to %2 failed: %3")
                        .arg(source, dest, partial.errorString()));
            return false;
        }
    }
    if (!partial.flush() || in.error() != QFile::NoError) {
        kivoLog(QStringLiteral("saveMovieToServer: copying %1 to %2 failed").arg(source, dest));
        return false;
    }
    partial.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                           QFile::ReadOther | QFile::WriteOther);
    // rename() replaces an earlier movie of the same name in one step.
    if (std::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(dest).constData()) !=
        0) {
        kivoLog(QStringLiteral("saveMovieToServer: cannot name the copy %1").arg(dest));
        return false;
    }
    partial.setAutoRemove(false);
    return true;
}

} // namespace RecordingPlacement
