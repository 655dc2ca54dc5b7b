#pragma once
// Runs the program's executables the way an event crew does: unattended, in a home of their own.
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace kivotest {
class PrivateBus;
}

namespace e2e {

QString bundleDir();
QString bin(const QString& name);
// Files (hidden ones too) named so anywhere under a folder.
QStringList findAll(const QString& folder, const QStringList& patterns);
// Sends SIGTERM only while the process runs: a pid of 0 would signal our whole process group.
void sendTerm(const QProcess& process);

// A temporary home with its own XDG folders and session bus; every program started through it lives
// there, so stations of tests running side by side never meet.
class Home {
public:
    Home();
    ~Home();
    QString path() const { return m_dir.path(); }
    QString logFolder() const { return path() + "/.local/state/Kivo/Logs"; }
    // Every home has a session bus of its own, so that tests running side by side neither receive
    // each other's notifications nor compete for a station's bus name. (Kept for older callers.)
    void usePrivateBus() {}
    QString busAddress() const { return m_bus->address(); }
    QProcessEnvironment environment() const;
    // Runs a command to its end; answers its standard output.
    QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr,
                   int timeoutMs = 30000);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<kivotest::PrivateBus> m_bus;
};

// A camera station with the test devices, working with the point-of-sale system and saving each take
// without the save sheet.
void prepareCameraStation(Home& home);
QProcessEnvironment withTestDevices(const Home& home);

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
