/*
 * Computes the paths the stations share: root folders read from the store with "~" expanded,
 * per-day subfolders named by a date pattern shifted back a few hours, and working folders beside
 * the bundle. createDirectoryIfMissing builds missing folders top-down and forces mode 0777,
 * asking isInsideEventFolders whether an existing folder may be changed.
 * validateFolderPrefWithParam keeps a root's path, validity flag and alias data consistent,
 * following the alias when the stored path no longer is a folder. The rest picks unused file names
 * and orders movie records by modification date.
 */
#include "storage/FolderPaths.h"

#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/PrefKeys.h"
#include "storage/DateFormat.h"
#include "storage/FileTimes.h"
#include "storage/MyAliasKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString expandTildeInPath(const QString& path) {
    // Only "~" alone or a leading "~/" expands; "~user/x" stays as it is, and "~/Movies" becomes
    // the home path plus "/Movies".
    if (path == "~")
        return QDir::homePath();
    if (path.startsWith("~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString folderPathForKey(const Defaults& defaults, const QString& key) {
    const QVariant value = defaults.objectForKey(key);
    if (!value.isValid())
        return {};
    // Only a stored text counts; any other type yields "" just like an unset key.
    if (value.typeId() != QMetaType::QString) {
        kivoLog(QStringLiteral("folderPathForKey => preference [%1] is not a text, ignored").arg(key));
        return {};
    }
    return expandTildeInPath(value.toString());
}

namespace {
// A day string is one more folder level under a root: it must not climb out of it or add levels.
bool dayStringLeavesItsRoot(const QString& pattern, const QString& day) {
    // The pattern is refused for "/" or ".." even when this moment's output would be harmless; the
    // day itself is refused for "/" or for being exactly "." or "..".
    return pattern.contains('/') || pattern.contains("..") || day.contains('/') || day == "." || day == "..";
}
} // namespace

QString dayStringForMoment(const Defaults& defaults, const QDateTime& moment, qint16 hoursBack,
                           qint16 minutesBack) {
    QString pattern = defaults.stringForKey(sPrefDailyDateFormat).trimmed();
    if (pattern.isEmpty())
        pattern = kFallbackDailyDateFormat;
    // Shifting back moves early hours to the previous day: 02:30 with hoursBack 3 becomes 23:30 of
    // the day before.
    const QDateTime shifted = moment.addSecs(-(qint64(hoursBack) * 3600 + qint64(minutesBack) * 60));
    QString day = formatDateWithPattern(shifted, pattern);
    if (dayStringLeavesItsRoot(pattern, day)) {
        // Read at every call: say it once per pattern (and thread), not at every folder lookup.
        thread_local QString lastRefused;
        if (pattern != lastRefused)
            kivoLog(QStringLiteral("dayString => the date pattern [%1] would leave its root folder, using %2")
                        .arg(pattern, kFactoryDailyDateFormat));
        lastRefused = pattern;
        // A refused pattern falls back to the factory pattern, while an empty result below falls
        // back to yyyy-MM-dd.
        return formatDateWithPattern(shifted, kFactoryDailyDateFormat);
    }
    if (day.isEmpty()) {
        kivoLog(QStringLiteral("dayString => unusable date pattern [%1], using %2")
                    .arg(pattern, kFallbackDailyDateFormat));
        day = formatDateWithPattern(shifted, kFallbackDailyDateFormat);
    }
    return day;
}

QString computeCurrentDaysFolderString2(const Defaults& defaults, qint16 hoursBack, qint16 minutesBack) {
    // Uses local time, so the day string follows the machine's time zone.
    return dayStringForMoment(defaults, QDateTime::currentDateTime(), hoursBack, minutesBack);
}

QString getTodaysDateAsString(const Defaults& defaults) {
    return computeCurrentDaysFolderString2(defaults, 3, 0);
}

void setToFactoryDateFormatString(Defaults& defaults) {
    // setString takes the value first and the key second.
    defaults.setString(kFactoryDailyDateFormat, sPrefDailyDateFormat);
    defaults.synchronize();
}

QString getDailyFolderPathForKey(const Defaults& defaults, const QString& key) {
    const QString root = folderPathForKey(defaults, key);
    if (root.isEmpty())
        return {};
    // An unset root gives "" rather than a relative path made of the day string alone.
    return QDir(root).filePath(getTodaysDateAsString(defaults));
}

QString getDailyFolderPathForMasterOriginalVideos(const Defaults& defaults) {
    return getDailyFolderPathForKey(defaults, sPrefOriginalVideosFolder);
}
QString getDailyFolderPathForToBeBurnedFolder(const Defaults& defaults) {
    return getDailyFolderPathForKey(defaults, sPrefToBeBurnedFolder);
}
QString getDailyFolderPathForFinishedDvds(const Defaults& defaults) {
    return getDailyFolderPathForKey(defaults, sPrefFinishedDvdFolder);
}

QString getWorkingDirectoryPath(const Defaults& defaults, const QString& folderName) {
    // The result is containingFolder/folderName/dayString; nothing is created here.
    return QDir(QDir(Bundle::containingFolder()).filePath(folderName))
        .filePath(getTodaysDateAsString(defaults));
}

bool isInsideEventFolders(const Defaults& defaults, const QString& path) {
    // canonicalFilePath is empty for an item that does not exist, so a missing path is never
    // inside.
    const QString item = QFileInfo(path).canonicalFilePath();
    if (item.isEmpty())
        return false;
    QStringList roots;
    for (const char* key : {sPrefOriginalVideosFolder, sPrefToBeBurnedFolder, sPrefFinishedDvdFolder,
                            sPrefMasterDvdFolderFolder, sPrefLocalWorkingFolder})
        roots << folderPathForKey(defaults, key);
    const QDir besideBundle(Bundle::containingFolder());
    roots << besideBundle.filePath(kCameraWorkingFolderName)
          << besideBundle.filePath(kSalesWorkingFolderName);
    for (const QString& configured : std::as_const(roots)) {
        // Unset or missing roots canonicalize to "" and are skipped.
        const QString root = configured.isEmpty() ? QString() : QFileInfo(configured).canonicalFilePath();
        if (root.isEmpty())
            continue;
        // Matching with a trailing "/" keeps "/data/events2" from counting as inside
        // "/data/events"; a root of "/" already ends in one.
        if (item == root || item.startsWith(root.endsWith('/') ? root : root + '/'))
            return true;
    }
    return false;
}

bool createDirectoryIfMissing(const Defaults& defaults, const QString& path, QString* error) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isDir()) {
        // Every station's account writes the shared event folders; any other folder keeps its mode,
        // since a path from outside may name a home or system folder.
        if (isInsideEventFolders(defaults, path))
            setPermission(path, 0777);
        return true;
    }
    // isSymLink catches a dangling link, which exists() reports as absent; both cases fail with
    // ENOTDIR.
    if (info.exists() || info.isSymLink()) {
        kivoLog(QStringLiteral("createDirectoryIfMissing => [%1] exists and is not a folder").arg(path));
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(ENOTDIR));
        return false;
    }
    // Parents first, each created with 0777 (less the umask, then forced).
    QStringList missing;
    // Walks up from the cleaned absolute path to the first existing ancestor, prepending so that
    // creation runs top-down: for "/a/b/c" with only "/a" present, missing is "/a/b" then
    // "/a/b/c".
    for (QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(p);
         p = QFileInfo(p).absolutePath()) {
        missing.prepend(p);
        if (p == "/")
            break;
    }
    for (const QString& p : std::as_const(missing)) {
        // EEXIST is accepted because another process may create the same folder between the
        // existence check and mkdir.
        if (::mkdir(QFile::encodeName(p).constData(), 0777) != 0 && errno != EEXIST) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            kivoLog(QStringLiteral("createDirectoryIfMissing => unable to create [%1]: %2").arg(p, reason));
            if (error)
                *error = reason;
            return false;
        }
        setPermission(p, 0777);
    }
    // Rechecked rather than assumed, since the loop accepts EEXIST for items it did not make.
    return QFileInfo(path).isDir();
}

bool setPermission(const QString& path, mode_t mode) {
    // The original converted through a legacy 8-bit encoding; file names here are the locale's (UTF-8).
    return setPermissionInC(QFile::encodeName(path).constData(), mode);
}

bool setPermissionInC(const char* path, mode_t mode) {
    struct stat st {};
    // stat follows symbolic links, so a link's target is the one changed; a null path or a failed
    // stat returns false.
    if (!path || ::stat(path, &st) != 0) {
        std::fprintf(stderr, "\nsetPermission => Unable to get info on itemPath = [%s]!!!\n",
                     path ? path : "(null)");
        return false;
    }
    // For a folder with st_mode 040755 and mode 0777, newMode is 040777.
    const mode_t newMode = (st.st_mode & ~mode_t(0777)) | (mode & 0777);
    if (::chmod(path, newMode) != 0) {
        const int code = errno;
        std::fprintf(stderr, "setPermission => chmod newFolderMode FAILED with errorCode = [%i] = [0x%04x]\n",
                     code, unsigned(code));
        return false;
    }
    return true;
}

bool validateFolderPrefWithParam(Defaults& defaults, const QVariantMap& param) {
    KIVO_ENTRY();
    const QString pathKey = param.value(prefFolderNameKey).toString();
    const QString validKey = param.value(prefFolderNameIsValidKey).toString();
    const QString aliasKey = param.value(prefFolderAliasDataKey).toString();
    if (pathKey.isEmpty() || validKey.isEmpty() || aliasKey.isEmpty()) {
        kivoLog("validateFolderPrefWithParam => folder parameters are incomplete");
        return false;
    }
    const QString path = folderPathForKey(defaults, pathKey);
    const QByteArray alias = defaults.dataForKey(aliasKey);
    bool result = false;
    // A root with no alias data has never been chosen: it is created if needed and stored with its
    // flag and a fresh alias.
    if (alias.isEmpty() && !path.isEmpty() && createDirectoryIfMissing(defaults, path)) {
        defaults.setString(path, pathKey);
        defaults.setBool(true, validKey);
        MyAliasKit::savePathForKey(defaults, path, aliasKey);
        result = true;
    }
    // With no stored path the result is false, since the creation step above needs a path.
    if (path.isEmpty())
        return result;
    // A stored path that no longer is a folder is replaced by the alias target when that resolves
    // to a folder; otherwise the flag is cleared. The alias data itself is not rewritten.
    if (!QFileInfo(path).isDir()) {
        QString resolved;
        if (!MyAliasKit::resolveAliasFromData(alias, &resolved) || !QFileInfo(resolved).isDir()) {
            defaults.setBool(false, validKey);
            return result;
        }
        defaults.setBool(true, validKey);
        defaults.setString(resolved, pathKey);
    }
    // An existing folder returns true without touching its flag.
    return true;
}

namespace {
// The base, then "stem N.ext" for N = 1..999: the first name that `take` accepts.
template <class Take> QString firstSafeName(const QString& basePath, Take take) {
    // The extension is what follows the last "." of the file name; a leading "." (".hidden") is none.
    const qsizetype slash = basePath.lastIndexOf('/');
    const qsizetype dot = basePath.lastIndexOf('.');
    // dot > slash + 1 rules out a dot in a folder name and a leading dot: "/a.b/file" and
    // "/x/.hidden" have no extension.
    const bool hasExtension = dot > slash + 1;
    const QString stem = hasExtension ? basePath.left(dot) : basePath;
    const QString extension = hasExtension ? basePath.mid(dot + 1) : QString();
    QString candidate = basePath;
    // The base is tried at n = 1 and "stem n.ext" is built after each refusal, so the last name
    // tried is "stem 999.ext"; "/x/clip.mov" goes next to "/x/clip 1.mov".
    for (int n = 1; n <= 1000; ++n) {
        if (take(QFile::encodeName(candidate)))
            return candidate;
        // "stem N.ext"; a name without an extension gets no trailing "."
        candidate = hasExtension ? QStringLiteral("%1 %2.%3").arg(stem, QString::number(n), extension)
                                 : QStringLiteral("%1 %2").arg(stem, QString::number(n));
    }
    kivoLog(QStringLiteral("createSafeFilePathFromBase => loop ran too many times for [%1]").arg(basePath));
    // When every name is taken, the base is returned even though it exists.
    return basePath;
}
} // namespace

QString createSafeFilePathFromBase(const QString& basePath) {
    return firstSafeName(basePath, [](const QByteArray& path) {
        struct stat st {};
        // lstat counts a dangling symbolic link as a taken name.
        return ::lstat(path.constData(), &st) != 0;
    });
}

QString claimSafeFilePathFromBase(const QString& basePath) {
    return firstSafeName(basePath, [](const QByteArray& path) {
        // O_EXCL makes the check and the creation one step; the empty file stays on disk for the
        // caller to overwrite.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        // Any failure but a taken name is left to whoever writes the file: it reports why.
        return fd >= 0 || errno != EEXIST;
    });
}

int mySortByDateAscending(const QVariantMap& a, const QVariantMap& b, void*) {
    const QDateTime da = a.value("lastModDate").toDateTime();
    const QDateTime db = b.value("lastModDate").toDateTime();
    if (da < db)
        return -1;
    if (db < da)
        return 1;
    return 0;
}

int mySortByDateDescending(const QVariantMap& a, const QVariantMap& b, void* context) {
    // Swapping the arguments reverses the order.
    return mySortByDateAscending(b, a, context);
}

int mySortByDate(const QVariantMap& a, const QVariantMap& b, void* context) {
    return mySortByDateAscending(a, b, context);
}

QVariantMap movieRecordForPath(const QString& path) {
    // A missing file gives an invalid lastModDate.
    return {{"path", path}, {"lastModDate", QFileInfo(path).lastModified()}};
}
