#include "sales/MovieCatalogue.h"

#include "media/MovieThumbnail.h"
#include "platform/Log.h"
#include "storage/FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

namespace {
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The camera station writes each movie's thumbnail beside it; a still is never a customer's movie.
bool isThumbnail(const char* name) {
    const size_t length = std::strlen(name);
    const size_t suffix = std::strlen(MovieThumbnail::kThumbnailExtension);
    return length > suffix && ::strcasecmp(name + length - suffix, MovieThumbnail::kThumbnailExtension) == 0;
}
} // namespace

namespace MovieCatalogue {

NextMovie oldestMovieInFolder(const QString& folder) {
    NextMovie result;
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat folderStat {};
    if (folder.isEmpty() || ::stat(encoded.constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
        return result;
    // Thousands of files may lie in a day's folder: one pass over the directory, one stat per entry
    // relative to it, and only the oldest kept.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(encoded.constData()));
    if (!dir) {
        kivoLog(QStringLiteral("Unable to list %1: %2")
                    .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        result.outcome = NextMovie::Outcome::EmptyFolder;
        return result;
    }
    const int fd = ::dirfd(dir.get());
    bool listedAny = false;
    QByteArray oldestName;
    struct timespec oldest {};
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        listedAny = true;
        if (name[0] == '.' || std::strncmp(name, "temp", 4) == 0 || isThumbnail(name))
            continue;
        struct stat st {};
        if (::fstatat(fd, name, &st, 0) != 0 || S_ISDIR(st.st_mode))
            continue;
        const bool older = oldestName.isNull() || st.st_mtim.tv_sec < oldest.tv_sec ||
                           (st.st_mtim.tv_sec == oldest.tv_sec && st.st_mtim.tv_nsec < oldest.tv_nsec);
        if (older) {
            oldest = st.st_mtim;
            oldestName = QByteArray(name);
        }
    }
    if (!listedAny) {
        result.outcome = NextMovie::Outcome::EmptyFolder;
    } else if (oldestName.isNull()) {
        result.outcome = NextMovie::Outcome::NothingLeft;
    } else {
        result.outcome = NextMovie::Outcome::Found;
        result.path = QDir(folder).filePath(QFile::decodeName(oldestName));
    }
    return result;
}

QString moveAside(const Defaults& defaults, const QString& moviePath, const QString& dayFolder) {
    const QString aside = QDir(dayFolder).filePath(kNotPurchasedFolderName);
    createDirectoryIfMissing(defaults, aside);
    const QString destination =
        createSafeFilePathFromBase(QDir(aside).filePath(QFileInfo(moviePath).fileName()));
    // A rename never replaces: when every safe name is taken the base exists and the move fails.
    if (QFileInfo::exists(destination) || !QFile::rename(moviePath, destination)) {
        kivoLog(QStringLiteral("Unable to move %1 to %2").arg(moviePath, destination));
        return {};
    }
    return destination;
}

} // namespace MovieCatalogue
