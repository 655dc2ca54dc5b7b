#pragma once
// A levelled logger: lines go to standard error (with a label) and to a log file (with a tag and a
// time stamp), or to a pending buffer until a log file is set. The file rolls at 1 MiB into
// "NAME_old.EXT", which keeps at most the last 10 MiB. With notifications on, every line is posted
// as "ZOVREK_LogFileDidUpdate".
#include "platform/Notification.h"
#include "storage/ZOVREK_Base.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>

class ZOVREK_Log : public ZOVREK_Base {
public:
    enum Level { Info = 0, Debug = 1, Debug2 = 2, Error = 3, Warn = 4 };

    static constexpr qint64 kRollSize = 1048576;        // 1 MiB
    static constexpr qint64 kOldLogCap = 10485760;      // 10 MiB
    static constexpr qsizetype kPendingLimit = 1000000; // characters
    static constexpr qsizetype kPendingCut = 10000;     // characters dropped from the front
    static constexpr const char* kDatePattern = "[YYYY/MM/dd HH:mm:ss.SSS Z]";
    static constexpr const char* kAddedStringKey = "ZOVREK_LogFileAddedString";

    // Level 1; a message with line feeds becomes one line per part (empty parts included).
    static void debug(const QString& message);
    static void err(const QString& message);
    static void logLevel(int level, const QString& message);
    // A hex dump, one debug line per 16 bytes.
    static void logData(const QByteArray& data);
    static QStringList hexDumpLines(const QByteArray& data);

    // Sets (and rolls if needed) the log file; false when one is already open, the path is empty or
    // the file cannot be opened. Without standard-error logging, standard error is sent there too.
    static bool setLogFile(const QString& path);
    static void rollLogFileIfNecessary(const QString& path);
    // Appends the file to oldPath ("" for NAME_old.EXT) once it has reached atSize bytes, then empties it.
    static void rollLogFile(const QString& path, const QString& oldPath, qint64 atSize);
    static QString oldLogPathFor(const QString& path);

    static void setShouldLogToStdErr(bool on);
    static void setShouldLogAppName(bool on);
    static void setShouldNotifyForLogUpdates(bool on);
    static void setApplicationName(const QString& name);
    static QString applicationName();
    static QString logDateString();
    static QString logFilePath();
    // Lines waiting for a log file ("" once a file is set).
    static QString pendingBuffer();

    // Class set-up (run on first use; running it again resets the logger and closes its file).
    static void initialize();
    // An empty hook for "ZOVREK_LogFileDidUpdate".
    static void logFileDidUpdate(const Notification&) {}

    // The open log stream shared with ZQLogFileManager (standard error once redirected), or null.
    static FILE* logFileHandle();
    static void setLogFileHandle(FILE* handle);
    // Points standard error at the file (appending); false when it cannot be opened.
    static bool redirectStandardErrorTo(const QString& path);
};
