/*
 * Lists the test movie's candidate paths, and find returns the first one that is a file; an empty
 * file name gives no candidates, so find returns "".
 */
#include "sales/KioskTestVideo.h"

#include "storage/FolderPaths.h"

#include <QDir>
#include <QFileInfo>

namespace KioskTestVideo {

QStringList candidates(const QStringList& folders, const QString& fileName, const QString& bundleContainer) {
    QStringList list;
    if (fileName.isEmpty())
        return list;
    // The bundle's container is searched last, after every given folder.
    QStringList places = folders;
    places << bundleContainer;
    for (const QString& folder : places) {
        const QString candidate = expandTildeInPath(QDir(folder).filePath(fileName));
        const QFileInfo info(candidate);
        // Only the last suffix goes: "green.final.mov" gives the stem "green.final", which is
        // tried as .mp4, .mov and .mpeg. A name without a suffix is used whole.
        const QString stem =
            info.suffix().isEmpty() ? candidate : candidate.left(candidate.size() - info.suffix().size() - 1);
        for (const char* extension : {"mp4", "mov", "mpeg"})
            list << stem + '.' + extension;
    }
    return list;
}

QString find(const QStringList& folders, const QString& fileName, const QString& bundleContainer) {
    for (const QString& path : candidates(folders, fileName, bundleContainer))
        if (QFileInfo(path).isFile())
            return path;
    return {};
}

} // namespace KioskTestVideo
