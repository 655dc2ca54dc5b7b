/*
 * Helpers for the end-to-end tests. Home gives each test a temporary home with its own XDG folders
 * and session bus, and builds the environment every program started through it gets. run executes
 * a command to its end, while Running keeps a program in the background and merges what it prints
 * with its log files. waitForOutput and terminate build on output(), which collects what has
 * arrived so far on each call.
 */
#include "E2ESupport.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <csignal>

namespace e2e {

QString bundleDir() {
    // KIVO_BUILD_BUNDLE_DIR is a string macro supplied by the build.
    return QStringLiteral(KIVO_BUILD_BUNDLE_DIR);
}

QString bin(const QString& name) {
    return bundleDir() + "/bin/" + name;
}

QStringList findAll(const QString& folder, const QStringList& patterns) {
    QStringList found;
    // Searches subfolders recursively and includes hidden files.
    for (QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next();
    return found;
}

// Each Home starts its own private bus.
Home::Home() : m_bus(std::make_unique<kivotest::PrivateBus>()) {}
Home::~Home() = default;

QProcessEnvironment Home::environment() const {
    // The system environment is kept, except for the overrides below and the removal of
    // KIVO_BUNDLE_DIR.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", path());
    env.insert("XDG_CONFIG_HOME", path() + "/.config");
    env.insert("XDG_STATE_HOME", path() + "/.local/state");
    env.insert("XDG_DATA_HOME", path() + "/.local/share");
    env.insert("KIVO_UNATTENDED", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
    env.remove("KIVO_BUNDLE_DIR");
    return env;
}

// On a timeout or crash, exitCode is set to -1; whatever stdout arrived is still returned.
QByteArray Home::run(const QString& program, const QStringList& args, int* exitCode, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    const bool finished = p.waitForFinished(timeoutMs);
    if (exitCode)
        *exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

void prepareCameraStation(Home& home) {
    // The three preferences are written one at a time through kivo-defaults.
    for (const QStringList& args :
         {QStringList{"prefStartupMode", "-int", "1"}, QStringList{"prefInterfaceWithKivo", "-bool", "YES"},
          QStringList{"prefAutoSaveWithoutPrompting", "-bool", "YES"}})
        home.run(bin("kivo-defaults"), QStringList{"write"} + args);
}

QProcessEnvironment withTestDevices(const Home& home) {
    QProcessEnvironment env = home.environment();
    env.insert("KIVO_TEST_DEVICES", "1");
    return env;
}

Running::Running(const Home& home, const QString& program, const QStringList& args)
    : Running(home.environment(), program, args) {}

Running::Running(const QProcessEnvironment& environment, const QString& program, const QStringList& args)
    : m_logFolder(environment.value("XDG_STATE_HOME") + "/Kivo/Logs") {
    m_process.setProcessEnvironment(environment);
    // Stderr is merged into stdout, so output() sees both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, args);
    // The start is waited for up to ten seconds; its outcome is not checked.
    m_process.waitForStarted(10000);
}

Running::~Running() {
    // Any program still running when the object goes away is killed and waited for.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString Running::output() {
    // Stdout builds up in m_output, while the log files are reread in full each call and appended
    // in name order.
    m_output += QString::fromUtf8(m_process.readAll());
    QString logs;
    for (const QFileInfo& log : QDir(m_logFolder).entryInfoList({"*.log"}, QDir::Files, QDir::Name)) {
        QFile f(log.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly))
            logs += QString::fromUtf8(f.readAll());
    }
    return m_output + logs;
}

bool Running::waitForOutput(const QString& text, int timeoutMs) {
    return kivotest::waitUntil(
        [&] {
            // Each poll waits at most 20 ms for new output before searching it.
            m_process.waitForReadyRead(20);
            return output().contains(text);
        },
        timeoutMs);
}

void sendTerm(const QProcess& process) {
    const qint64 pid = process.processId();
    // The state and pid checks keep a pid of 0 from being signalled.
    if (process.state() != QProcess::NotRunning && pid > 0)
        ::kill(pid_t(pid), SIGTERM);
}

bool Running::terminate(int timeoutMs) {
    if (m_process.state() == QProcess::NotRunning)
        return true;
    sendTerm(m_process);
    const bool done = m_process.waitForFinished(timeoutMs);
    // Reading once more keeps the last output after the program ends.
    output();
    return done;
}

} // namespace e2e
