#pragma once
// Runs the program's executables the way an event crew does: unattended, in a home of their own.
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace kivotest {
class PrivateBus;
}

namespace e2e {

QString bundleDir();
QString bin(const QString& name);

// A temporary home with its own XDG folders; every program started through it lives there.
class Home {
public:
    Home();
    ~Home();
    QString path() const { return m_dir.path(); }
    QString logFolder() const { return path() + "/.local/state/Kivo/Logs"; }
    // A session bus of this home's own, for the programs started from here from now on, so that
    // tests running side by side do not receive each other's notifications.
    void usePrivateBus();
    QProcessEnvironment environment() const;
    // Runs a command to its end; answers its standard output.
    QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr,
                   int timeoutMs = 30000);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<kivotest::PrivateBus> m_bus;
};

// A program running in the background whose standard error and output are collected.
class Running {
public:
    Running(const Home& home, const QString& program, const QStringList& args = {});
    Running(const QProcessEnvironment& environment, const QString& program, const QStringList& args = {});
    ~Running();
    bool waitForOutput(const QString& text, int timeoutMs = 15000);
    // What the program printed, and what it wrote into its log files.
    QString output();
    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // SIGTERM and wait: the program ends the normal way.
    bool terminate(int timeoutMs = 10000);

private:
    QProcess m_process;
    QString m_output;
    QString m_logFolder; // the program writes its log here once it has opened the day's log file
};

} // namespace e2e
