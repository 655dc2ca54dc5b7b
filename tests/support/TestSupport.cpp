/*
 * Implements the shared test fixtures. Guards set and restore an environment variable, install a
 * standard preferences store, and catch log lines; a private dbus-daemon runs per object; helpers
 * run external programs such as ffprobe and read files back. Each guard undoes its change in its
 * destructor, so it must outlive the code under test that depends on it.
 */
#include "tests/support/TestSupport.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

namespace kivotest {

// m_had is kept apart from m_old because qgetenv returns empty both for an unset variable and for
// one set to ""; only the name pointer is stored, so the string passed in must outlive the object.
ScopedEnv::ScopedEnv(const char* name, const QString& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value.toUtf8());
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

// pred is checked before the clock, so one that already holds returns true even with timeoutMs 0;
// each round lets events run for up to 20 ms, then sleeps 5 ms.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// dir is declared before defaults in the class, so the folder already exists when its path names
// the store file.
TempDefaults::TempDefaults(Scope scope)
    : defaults(std::make_unique<Defaults>(dir.filePath("prefs.plist"))), scope(scope) {
    if (scope == Standard)
        Defaults::setStandardUserDefaults(defaults.get());
}

TempDefaults::~TempDefaults() {
    // Leaves no standard store installed, rather than restoring whatever was installed before.
    if (scope == Standard)
        Defaults::setStandardUserDefaults(nullptr);
}

LogCapture::LogCapture() {
    // The sink holds this, which is why the destructor removes it again.
    kivoSetLogSink([this](const QString& line) { lines << line; });
}

LogCapture::~LogCapture() {
    kivoSetLogSink(nullptr);
}

bool LogCapture::contains(const QString& text) const {
    for (const QString& l : lines)
        if (l.contains(text))
            return true;
    return false;
}

PrivateBus::PrivateBus() : m_daemon(std::make_unique<QProcess>()) {
    // The counter gives each object its own connection name, since Qt hands back an existing
    // connection when a name is reused.
    static int counter = 0;
    m_name = QStringLiteral("kivotest-bus-%1").arg(++counter);
    m_daemon->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    // With --print-address=1 the daemon writes its address as the first line of standard output;
    // if it does not start or answer within 5 s, m_address stays empty.
    if (m_daemon->waitForStarted(5000) && m_daemon->waitForReadyRead(5000))
        m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    // The named connection is dropped before the daemon it talks to is killed.
    QDBusConnection::disconnectFromBus(m_name);
    m_daemon->kill();
    m_daemon->waitForFinished(2000);
}

QDBusConnection PrivateBus::connection() const {
    return QDBusConnection::connectToBus(m_address, m_name);
}

QJsonObject probe(const QString& path) {
    const QByteArray out =
        run("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    return QJsonDocument::fromJson(out).object();
}

QJsonObject stream(const QJsonObject& probe, const QString& type) {
    for (const QJsonValue& s : probe["streams"].toArray())
        if (s["codec_type"].toString() == type)
            return s.toObject();
    return {};
}

double durationOf(const QString& movie) {
    return probe(movie).value("format").toObject().value("duration").toString().toDouble();
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString makeStartRecordingApp(const QString& folder, const QString& name, const QString& pidFile) {
    const QString app = folder + "/" + name + ".app";
    QDir().mkpath(app + "/bin");
    QFile script(app + "/bin/" + name);
    if (script.open(QIODevice::WriteOnly))
        script.write(QStringLiteral("#!/bin/sh\necho $$ >> '%1'\nexec sleep 120\n").arg(pidFile).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return app;
}

QStringList linesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QByteArray run(const QString& program, const QStringList& args, int* exitCode, int timeoutMs) {
    QProcess p;
    // Keeping stderr on its own channel means error text never enters the returned output.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    p.waitForFinished(timeoutMs);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

} // namespace kivotest
