/*
 * Keeps one process-wide logger state behind a recursive mutex and routes each line by it: a
 * labelled copy to standard error when that is on, and a tagged, time-stamped copy to the open
 * file handle or, before one exists, to the pending buffer. setLogFile rolls the file, opens it,
 * flushes the pending lines into it and then points standard error at it; setLogFileHandle lets
 * another owner supply the stream instead. Every public entry goes through ready(), so initialize
 * runs before any other state is touched; calling initialize again resets every flag and closes a
 * handle that is not stderr.
 */
#include "storage/ZOVREK_Log.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "storage/DateFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct LogState {
    // Recursive because setLogFile holds it while rollLogFile logs through logLevel, which locks
    // it again on the same thread.
    QRecursiveMutex lock;
    bool initialized = false;
    FILE* handle = nullptr;
    QString applicationName;
    QString path;
    // Engaged, even when empty, means lines are buffered until a file is set; nullopt means a file
    // has taken them.
    std::optional<QString> pending;
    bool toStdErr = false;
    bool appName = false;
    bool notify = false;
};

LogState& state() {
    static LogState s;
    return s;
}

// The class set-up runs once, on first use, whichever thread logs first.
LogState& ready() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Skipped when initialize was already called directly, so an explicit set-up is not reset
        // by the first logging call.
        if (!state().initialized)
            ZOVREK_Log::initialize();
    });
    return state();
}

struct LevelNames {
    const char* tag;
    QString label;
};

// Level 1 and any unknown number fall to the default, so logLevel(7, m) is logged as DEBUG; only
// the two debug labels carry the application name.
LevelNames namesFor(int level, const QString& app) {
    switch (level) {
    case 0:
        return {"I", "INFO"};
    case 2:
        return {"D2", "DEBUG2: " + app};
    case 3:
        return {"E", "ERROR"};
    case 4:
        return {"W", "WARN"};
    default:
        return {"D", "DEBUG: " + app};
    }
}

void writeAll(FILE* file, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}
} // namespace

void ZOVREK_Log::initialize() {
    LogState& s = state();
    QMutexLocker lock(&s.lock);
    if (s.handle && s.handle != stderr)
        std::fclose(s.handle);
    s.handle = nullptr;
    // Without a QCoreApplication the short program name from the C runtime is used.
    s.applicationName = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                     : QString::fromLatin1(program_invocation_short_name);
    // An engaged, empty buffer: lines that reach the file stage before setLogFile are kept in it.
    s.pending = QString();
    s.path.clear();
    s.toStdErr = s.appName = s.notify = false;
    s.initialized = true;
}

QString ZOVREK_Log::logDateString() {
    return formatDateWithPattern(QDateTime::currentDateTime(), kDatePattern);
}

void ZOVREK_Log::debug(const QString& message) {
    // split keeps empty parts, so "a\n\nb" gives three lines, the middle one empty.
    for (const QString& line : message.split('\n'))
        logLevel(Debug, line);
}

void ZOVREK_Log::err(const QString& message) {
    logLevel(Error, message);
}

void ZOVREK_Log::logLevel(int level, const QString& message) {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    // Nothing is written, not even to the pending buffer, unless standard-error logging is on or a
    // handle is open.
    if (!s.toStdErr && !s.handle)
        return;
    const LevelNames names = namesFor(level, s.applicationName);
    if (s.toStdErr)
        writeAll(stderr, QStringLiteral("%1: %2\n").arg(names.label, message).toUtf8());
    if (!s.pending && !s.handle)
        return;
    const QString appPart = s.appName ? QStringLiteral(" %1:").arg(s.applicationName) : QString();
    const QString line =
        QStringLiteral("%1 %2%3 %4\n").arg(QLatin1String(names.tag), logDateString(), appPart, message);
    if (s.pending) {
        // Trims by characters, not lines: at 1,000,001 characters the first 10,000 are dropped,
        // which can cut a line in half, and then the new line is appended.
        if (s.pending->size() > kPendingLimit)
            s.pending->remove(0, kPendingCut);
        s.pending->append(line);
    } else {
        writeAll(s.handle, line.toUtf8());
    }
    if (s.notify) {
        const QString path = s.path;
        // Released before posting so observers run without the logger's lock held; path and line
        // were copied first so they stay valid.
        lock.unlock();
        NotificationCenter::defaultCenter().post(kZOVREK_LogFileDidUpdate, path, {{kAddedStringKey, line}});
    }
}

QStringList ZOVREK_Log::hexDumpLines(const QByteArray& data) {
    QStringList lines;
    // Empty data gives no lines, so logData then logs nothing.
    for (qsizetype offset = 0; offset < data.size(); offset += 16) {
        QString line = QString::asprintf("%.8x  ", unsigned(offset));
        QString text;
        for (int column = 0; column < 16; ++column) {
            if (offset + column < data.size()) {
                const auto byte = static_cast<unsigned char>(data[offset + column]);
                line += QString::asprintf("%.2x ", byte);
                // The dump is not a format string here, so "%" needs no doubling.
                text += byte >= 32 && byte <= 126 ? QChar(byte) : QChar('.');
            } else {
                line += "   ";
            }
            if (column == 7)
                line += ' ';
        }
        // For the bytes "AB\n": "00000000  41 42 0a " then thirteen three-space pads with one
        // extra space after column 7, then " |AB.|".
        lines << line + " |" + text + "|";
    }
    return lines;
}

void ZOVREK_Log::logData(const QByteArray& data) {
    for (const QString& line : hexDumpLines(data))
        debug(line);
}

bool ZOVREK_Log::redirectStandardErrorTo(const QString& path) {
    // O_CLOEXEC only covers this temporary descriptor; the copy dup2 makes on descriptor 2 does
    // not carry the flag, so spawned children inherit the redirected standard error.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0)
        return false;
    // Buffered standard-error bytes are pushed to the old target before the descriptor is swapped.
    std::fflush(stderr);
    const bool ok = ::dup2(fd, STDERR_FILENO) >= 0;
    ::close(fd);
    return ok;
}

bool ZOVREK_Log::setLogFile(const QString& path) {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    s.path = path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!s.path.isEmpty())
        rollLogFileIfNecessary(s.path);
    // The path is recorded and the file rolled even when false is returned because a handle is
    // already open.
    if (s.handle || s.path.isEmpty())
        return false;
    // "a" appends; "e" is the glibc close-on-exec flag.
    FILE* file = std::fopen(QFile::encodeName(s.path).constData(), "ae");
    if (!file) {
        const int code = errno;
        lock.unlock();
        // The platform log: this logger has nowhere to write yet.
        kivoLog(QStringLiteral("Failed to open log file at %1; error %2 \"%3\"")
                    .arg(s.path, QString::number(code), QString::fromLocal8Bit(std::strerror(code))));
        return false;
    }
    ::chmod(QFile::encodeName(s.path).constData(), 0664);
    if (s.pending)
        writeAll(file, s.pending->toUtf8());
    s.pending.reset();
    std::setvbuf(file, nullptr, _IONBF, 0);
    s.handle = file;
    // With standard-error logging on, each line would otherwise land in the file twice: once
    // labelled through stderr and once tagged through the handle.
    if (!s.toStdErr)
        redirectStandardErrorTo(s.path);
    return true;
}

void ZOVREK_Log::rollLogFileIfNecessary(const QString& path) {
    rollLogFile(path, QString(), kRollSize);
}

QString ZOVREK_Log::oldLogPathFor(const QString& path) {
    const QFileInfo info(path);
    const QString extension = info.suffix().isEmpty() ? QStringLiteral("log") : info.suffix();
    // "/x/app.log" gives "/x/app_old.log"; "/x/app" gives "/x/app_old.log"; "/x/a.tar.gz" gives
    // "/x/a.tar_old.gz".
    const QString stem = info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
    return stem + "_old." + extension;
}

void ZOVREK_Log::rollLogFile(const QString& path, const QString& oldPath, qint64 atSize) {
    QFile current(path);
    if (!current.exists() || current.size() < atSize)
        return;
    debug("Rolling log file.");
    const QString target = oldPath.isEmpty() ? oldLogPathFor(path) : oldPath;
    if (!current.open(QIODevice::ReadOnly))
        return;
    QByteArray combined;
    QFile old(target);
    if (old.open(QIODevice::ReadOnly)) {
        combined = old.readAll();
        old.close();
    }
    combined += current.readAll();
    current.close();
    if (combined.size() > kOldLogCap) {
        // Keep the last 10 MiB, starting at a line start.
        const qsizetype from = combined.size() - kOldLogCap - 1;
        const qsizetype newline = combined.indexOf('\n', from);
        // With no line feed after that point the whole buffer is emptied.
        combined.remove(0, newline < 0 ? combined.size() : newline + 1);
    }
    if (!old.open(QIODevice::WriteOnly | QIODevice::Truncate) || old.write(combined) != combined.size()) {
        err(QStringLiteral("Error writing old log file to %1").arg(target));
        return; // the current file keeps its lines
    }
    old.close();
    debug(QStringLiteral("Rolled previous log file into %1").arg(target));
    ::chmod(QFile::encodeName(target).constData(), 0664);
    // The current file is truncated only after the old file was written in full.
    if (current.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        debug(QStringLiteral("Starting new log file at %1").arg(path));
        current.close();
    }
}

void ZOVREK_Log::setShouldLogToStdErr(bool on) {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    s.toStdErr = on;
}

void ZOVREK_Log::setShouldLogAppName(bool on) {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    s.appName = on;
}

void ZOVREK_Log::setShouldNotifyForLogUpdates(bool on) {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    s.notify = on;
}

void ZOVREK_Log::setApplicationName(const QString& name) {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    s.applicationName = name;
}

QString ZOVREK_Log::applicationName() {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    return s.applicationName;
}

QString ZOVREK_Log::logFilePath() {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    return s.path;
}

QString ZOVREK_Log::pendingBuffer() {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    return s.pending.value_or(QString());
}

FILE* ZOVREK_Log::logFileHandle() {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    return s.handle;
}

void ZOVREK_Log::setLogFileHandle(FILE* handle) {
    LogState& s = ready();
    QMutexLocker lock(&s.lock);
    // The previous handle is neither closed nor flushed here; whoever set it owns it.
    s.handle = handle;
    // Lines kept while no file was open belong at the top of the new one.
    if (handle && s.pending) {
        writeAll(handle, s.pending->toUtf8());
        s.pending.reset();
    }
}
