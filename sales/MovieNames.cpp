/*
 * Reads and changes the customer ID at the front of a movie file name. renameMovie builds the new
 * path with renamedMoviePath and moves the file only when that path is free.
 */
#include "sales/MovieNames.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace MovieNames {

QString getBaseIdFromFileName(const QString& path) {
    if (path.isNull())
        return {};
    const QString base = QFileInfo(path).completeBaseName();
    // "1234_cam2.mov" gives "1234"; a name with no "_" is returned whole.
    return base.section('_', 0, 0);
}

QString renamedMoviePath(const QString& moviePath, const QString& newId) {
    if (newId.isEmpty() || newId.contains('/') || newId.contains(QChar(0)) || newId == "." || newId == "..")
        return {};
    const QFileInfo movie(moviePath);
    const QString base = movie.completeBaseName();
    const int underscore = base.indexOf('_');
    // "/day/1234_cam2.mov" with the ID "5678" becomes "/day/5678_cam2.mov", and "/day/clip.mov"
    // becomes "/day/5678_clip.mov".
    const QString rest = underscore < 0 ? base : base.mid(underscore + 1);
    QString name = newId + '_' + rest;
    if (!movie.suffix().isEmpty())
        name += '.' + movie.suffix();
    return QDir(movie.path()).filePath(name);
}

QString renameMovie(const QString& moviePath, const QString& newId) {
    const QString destination = renamedMoviePath(moviePath, newId);
    if (destination.isEmpty()) {
        kivoLog(QStringLiteral("Unable to rename %1: [%2] is no customer ID").arg(moviePath, newId));
        return {};
    }
    // The existence check comes first, so a taken name fails here rather than being replaced.
    if (QFileInfo::exists(destination) || !QFile::rename(moviePath, destination)) {
        kivoLog(QStringLiteral("Unable to rename %1 to %2").arg(moviePath, destination));
        return {};
    }
    return destination;
}

} // namespace MovieNames
