#include "app/ChildProcesses.h"
#include "platform/Workspace.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {
// An application folder whose program writes its pid into a file, then waits.
QString makeChildApp(const QTemporaryDir& dir, const QString& pidFile) {
    const QString app = dir.filePath("Kivo-FlashWriter.app");
    QDir().mkpath(app + "/bin");
    QFile script(app + "/bin/Kivo-FlashWriter");
    script.open(QIODevice::WriteOnly);
    script.write(QStringLiteral("#!/bin/sh\necho $$ >> '%1'\nexec sleep 60\n").arg(pidFile).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return app;
}

QStringList pids(const QString& pidFile) {
    QFile f(pidFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
} // namespace

TEST(ChildProcesses, AChildThatDiesIsRelaunchedAfterThreeSecondsAndNotAfterQuit) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pids");
    Workspace workspace;
    ChildProcesses children(workspace);
    ASSERT_TRUE(children.launchChildProcess(
        {{"NSApplicationPath", makeChildApp(dir, pidFile)}, {"NSApplicationLaunchFlags", 0x100300}}));
    ASSERT_TRUE(kivotest::waitUntil([&] { return pids(pidFile).size() == 1; }));
    ASSERT_EQ(children.records().size(), 1);
    EXPECT_TRUE(children.records().first().contains("NSApplicationProcessSerialNumberLow"));

    kivotest::LogCapture log;
    QElapsedTimer sinceKill;
    ::kill(pids(pidFile).first().toInt(), SIGKILL);
    sinceKill.start();
    ASSERT_TRUE(kivotest::waitUntil([&] { return children.records().isEmpty(); }));
    EXPECT_TRUE(log.contains("Child process \"Kivo-FlashWriter\" (PID"));
    EXPECT_TRUE(log.contains("has terminated unexpectedly. Attempting to relaunch..."));
    ASSERT_TRUE(kivotest::waitUntil([&] { return pids(pidFile).size() == 2; }, 8000));
    EXPECT_GE(sinceKill.elapsed(), 2800);
    ASSERT_EQ(children.records().size(), 1);

    children.quitAll();
    const int secondPid = pids(pidFile).last().toInt();
    ASSERT_TRUE(kivotest::waitUntil([&] { return ::kill(secondPid, 0) != 0; }));
    QTest::qWait(3500);
    EXPECT_EQ(pids(pidFile).size(), 2); // quitting is not an unexpected end
}

TEST(ChildProcesses, AnApplicationThatCannotLaunchLeavesNoRecord) {
    Workspace workspace;
    ChildProcesses children(workspace);
    EXPECT_FALSE(children.launchChildProcess({{"NSApplicationPath", "/nonexistent/Nothing.app"}}));
    EXPECT_FALSE(children.launchChildProcess({}));
    EXPECT_TRUE(children.records().isEmpty());
    children.childProcessDidTerminate({{"NSApplicationProcessSerialNumberHigh", 1}}); // ignored
}
