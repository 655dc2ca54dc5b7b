/*
 * Names, creates and cleans up the per-day log file of the running application. getApplicationName
 * works out the name and caches it, also handing it to ZOVREK_Log; setupLogFile then points
 * standard error at the day's file, gives that stream to ZOVREK_Log as its handle and writes a
 * header. deleteOldLogsWithOptions walks a log folder and, through deleteItem, trashes or deletes
 * files whose names start with the base name and whose creation date is before a cut-off; it does
 * nothing until the name is cached.
 */
#include "storage/ZQLogFileManager.h"

#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/FileTimes.h"
#include "storage/FolderPaths.h"
#include "storage/Trash.h"
#include "storage/ZOVREK_Base.h"
#include "storage/ZOVREK_Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {
// Guards the cached name, which getApplicationName writes and knownName reads.
QMutex nameLock;
QString knownApplicationName;

QString withoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    // dot > 0 keeps names that only start with a dot whole: "App.app" gives "App", ".hidden" stays
    // ".hidden".
    return dot > 0 ? name.left(dot) : name;
}

QString knownName() {
    QMutexLocker lock(&nameLock);
    return knownApplicationName;
}
} // namespace

QString ZQLogFileManager::logFolder() {
    return Paths::logsFolder();
}

QString ZQLogFileManager::logFilePath() {
    // The log is the process's own, named with the day of the process's preferences.
    const QString app = knownName().isEmpty() ? getApplicationName() : knownName();
    return QDir(logFolder())
        .filePath(QStringLiteral("%1_%2.%3")
                      .arg(app, getTodaysDateAsString(Defaults::standardUserDefaults()), kLogExtension));
}

QString ZQLogFileManager::getApplicationName() {
    // Without an application object the name stays uncached and setupLogFile gives up.
    if (!QCoreApplication::instance())
        return {};
    const QVariantMap info = Bundle::infoDictionary();
    QString name = info.value("CFBundleExecutable").toString();
    // Fallback order: bundle executable, application name, display name, then the fixed default.
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = info.value("CFBundleDisplayName").toString();
    if (name.isEmpty())
        name = kDefaultBaseName;
    name = withoutExtension(name);
    {
        QMutexLocker lock(&nameLock);
        knownApplicationName = name;
    }
    ZOVREK_Log::setApplicationName(name);
    return name;
}

QString ZQLogFileManager::versionString() {
    const QString version = Bundle::infoDictionary().value("CFBundleShortVersionString").toString();
    return version.isEmpty() ? QString(kFallbackVersion) : version;
}

QString ZQLogFileManager::hostModelAndArch() {
    return ZOVREK_Base::hostModelAndArch();
}

QString ZQLogFileManager::logDateString() {
    return ZOVREK_Log::logDateString();
}

void ZQLogFileManager::debug(const QString& message) {
    // Writes straight to the shared stream, outside ZOVREK_Log's lock and pending buffer; with no
    // handle set nothing is written.
    FILE* handle = ZOVREK_Log::logFileHandle();
    if (!handle)
        return;
    const QByteArray line = QStringLiteral("D %1 %2\n").arg(logDateString(), message).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), handle);
    std::fflush(handle);
}

QStringList ZQLogFileManager::headerLines() {
    const QString rule(59, '=');
    const QString os = ZOVREK_Base::operatingSystemVersion();
    return {rule, hostModelAndArch(),
            os.isEmpty() ? QStringLiteral("runShellScript2 failed to get Mac OS version???")
                         : QStringLiteral("Mac OS: v%1").arg(os),
            QStringLiteral("%1 => %2").arg(knownName(), versionString()), rule};
}

bool ZQLogFileManager::setupLogFile() {
    versionString();
    // False only for a missing name; folder and file failures are logged and still return true.
    if (getApplicationName().isEmpty())
        return false;
    const QString folder = logFolder();
    if (!QDir().mkpath(folder))
        kivoLog(QStringLiteral("createDirectoryAtPath returned error: unable to create %1").arg(folder));
    if (!QFileInfo(folder).isDir())
        return true;
    const QString path = logFilePath();
    if (!ZOVREK_Log::redirectStandardErrorTo(path)) {
        kivoLog(QStringLiteral("setupLogFile => unable to open log file [%1]").arg(path));
        return true;
    }
    // The file now sits behind descriptor 2, so ZOVREK_Log lines and anything else sent to
    // standard error share it, and pending lines are flushed into it.
    ZOVREK_Log::setLogFileHandle(stderr);
    for (const QString& line : headerLines())
        kivoLog(line);
    return true;
}

void ZQLogFileManager::startUp() {
    KIVO_ENTRY();
    setupLogFile();
    deleteOldLogsWithOptions({{"deleteSubDirectory", true},
                              {"deleteImmediately", false},
                              {"beforeDate", QDateTime::currentDateTime().addSecs(-604800)}});
}

void ZQLogFileManager::deleteOldLogsWithOptions(const QVariantMap& options) {
    KIVO_ENTRY();
    const QString app = knownName();
    if (app.isEmpty())
        return;
    // A present option of the wrong type is logged and treated as absent, so its default applies.
    auto option = [&](const char* key, QMetaType::Type type) {
        const QVariant value = options.value(key);
        if (value.isValid() && value.typeId() != type) {
            kivoLog(
                QStringLiteral("deleteOldLogsWithOptions => option %1 of the wrong type ignored").arg(key));
            return QVariant();
        }
        return value;
    };
    const QVariant source = option("sourcePath", QMetaType::QString);
    const QVariant base = option("baseName", QMetaType::QString);
    const QVariant before = option("beforeDate", QMetaType::QDateTime);
    const bool deep = option("deleteSubDirectory", QMetaType::Bool).toBool();
    const bool immediately = option("deleteImmediately", QMetaType::Bool).toBool();

    const QString folder = expandTildeInPath(source.isValid() ? source.toString() : logFolder());
    const QString baseName = base.isValid() ? base.toString() : app;
    // Defaults: the log folder, the cached name and three days ago.
    const QDateTime cutOff =
        before.isValid() ? before.toDateTime() : QDateTime::currentDateTime().addDays(-3);
    if (baseName.isEmpty()) {
        kivoLog("deleteOldLogsWithOptions => empty base name, nothing removed");
        return;
    }
    QStringList items;
    // Hidden and system entries are included; with deleteSubDirectory the walk descends into
    // subfolders.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    // All paths are gathered before any is removed, so removal does not disturb the walk.
    while (it.hasNext())
        items << it.next();
    for (const QString& item : std::as_const(items))
        deleteItem(item, cutOff, baseName, immediately);
}

void ZQLogFileManager::deleteItem(const QString& path, const QDateTime& beforeDate, const QString& baseName,
                                  bool deleteImmediately) {
    const QString item = expandTildeInPath(path);
    const QFileInfo info(item);
    // A dangling symbolic link does not exist but is still handled.
    if (!info.exists() && !info.isSymLink()) {
        kivoLog(QStringLiteral("deleteItem => item does not exist: [%1]").arg(item));
        return;
    }
    // Folders are never removed; the match is a case-insensitive prefix, so base name "App" also
    // matches "apply.log".
    if (info.isDir() || baseName.isEmpty() || !info.fileName().startsWith(baseName, Qt::CaseInsensitive))
        return;
    if (!itemIsEarlierThan(item, beforeDate, kFileCreationDateKey))
        return;
    if (deleteImmediately) {
        if (QFile::remove(item))
            kivoLog(QStringLiteral("Item DELETED: [%1]").arg(item));
        else
            kivoLog(QStringLiteral("deleteItem => unable to delete [%1]").arg(item));
    } else {
        moveFileToUserTrash(item);
        // Success is logged only when the item is gone afterwards.
        if (!QFileInfo::exists(item))
            kivoLog(QStringLiteral("Item Moved To Trash: [%1]").arg(item));
    }
}
