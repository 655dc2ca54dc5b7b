#pragma once
// The program's log file: one per working day in the log folder, named "APP_DAY.log", holding
// everything written to standard error from its opening on; and the removal of old log files.
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <memory>

class ZQLogFileManager {
public:
    static constexpr const char* kDefaultBaseName = "KivoLogFile";
    static constexpr const char* kLogExtension = "log";
    // Used when the bundle carries no version text.
    static constexpr const char* kFallbackVersion = "unknown version";

    // $XDG_STATE_HOME/Kivo/Logs (by default ~/.local/state/Kivo/Logs).
    static QString logFolder();
    // logFolder / APP_DAY.log with today's day string.
    static QString logFilePath();

    // Opens the day's log file, sends standard error into it and writes the five header lines.
    // False only when there is no application name.
    static bool setupLogFile();
    // What the program does at start: open the day's log, then move week-old logs to the trash.
    static void startUp();

    // Options: "sourcePath" (default the log folder), "baseName" (default the application name),
    // "beforeDate" (default now minus 3 days), "deleteSubDirectory", "deleteImmediately" (default
    // no: to the trash). Does nothing before the application name is known.
    static void deleteOldLogsWithOptions(const QVariantMap& options);
    static void deleteItem(const QString& path, const QDateTime& beforeDate, const QString& baseName,
                           bool deleteImmediately);

    // The executable's name (bundle "CFBundleExecutable", the running program's name, else
    // "CFBundleDisplayName", else kDefaultBaseName), without extension; also made the loggers' name.
    static QString getApplicationName();
    static QString versionString();
    static QString hostModelAndArch();
    static QString logDateString();
    // "D DATE message" into the log file, when one is open.
    static void debug(const QString& message);
    static std::unique_ptr<ZQLogFileManager> defaultManager() { return std::make_unique<ZQLogFileManager>(); }

    // The five header lines written when the file is opened.
    static QStringList headerLines();
};
