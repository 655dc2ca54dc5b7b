#pragma once
// Small fixtures shared by the unit tests.
#include "platform/Defaults.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace kivotest {

// Spins the event loop until pred() holds or the time is up; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// A preferences store in a temporary folder, installed as the standard store while it lives (unless
// made Private, for code that is handed its store).
class TempDefaults {
public:
    enum Scope { Standard, Private };
    explicit TempDefaults(Scope scope = Standard);
    ~TempDefaults();
    Defaults& operator*() const { return *defaults; }
    Defaults* operator->() const { return defaults.get(); }
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    Scope scope;
};

// Sets an environment variable while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// Collects every log line while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool contains(const QString& text) const;
    QStringList lines;
};

// A D-Bus daemon of the test's own, so cross-process notifications of parallel tests do not mix.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    QDBusConnection connection() const;
    QString address() const { return m_address; }

private:
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_name;
};

// What ffprobe reads of a movie ("streams" and "format"), and the first stream of a type.
QJsonObject probe(const QString& path);
QJsonObject stream(const QJsonObject& probe, const QString& type);
double durationOf(const QString& movie);
// A file's bytes; empty when it cannot be read.
QByteArray contentsOf(const QString& path);

// An application folder (Name.app/bin/Name) whose program appends its pid to pidFile, then waits.
QString makeStartRecordingApp(const QString& folder, const QString& name, const QString& pidFile);
// The lines of a text file ("" lines left out); none when it cannot be read.
QStringList linesOf(const QString& path);

// Runs a command and returns its standard output; exitCode receives the status.
QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr,
               int timeoutMs = 60000);

} // namespace kivotest
