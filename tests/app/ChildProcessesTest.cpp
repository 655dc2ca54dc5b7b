/*
 * Launches a small recording app as a child process and checks that the child manager notices when
 * it is killed, relaunches it about three seconds later, and does not relaunch after quitAll. The
 * app appends its process id to a file at each start, so the tests count lines to count launches.
 * A second test checks that failed launches leave no record.
 */
#include "app/ChildProcesses.h"
#include "platform/Workspace.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

TEST(ChildProcesses, AChildThatDiesIsRelaunchedAfterThreeSecondsAndNotAfterQuit) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pids");
    Workspace workspace;
    ChildProcesses children(workspace);
    ASSERT_TRUE(children.launchChildProcess(
        {{"NSApplicationPath", kivotest::makeStartRecordingApp(dir.path(), "Kivo-FlashWriter", pidFile)},
         {"NSApplicationLaunchFlags", 0x100300}}));
    ASSERT_TRUE(kivotest::waitUntil([&] { return kivotest::linesOf(pidFile).size() == 1; }));
    ASSERT_EQ(children.records().size(), 1);
    EXPECT_TRUE(children.records().first().contains("NSApplicationProcessSerialNumberLow"));

    kivotest::LogCapture log;
    QElapsedTimer sinceKill;
    ::kill(kivotest::linesOf(pidFile).first().toInt(), SIGKILL);
    sinceKill.start();
    ASSERT_TRUE(kivotest::waitUntil([&] { return children.records().isEmpty(); }));
    EXPECT_TRUE(log.contains("Child process \"Kivo-FlashWriter\" (PID"));
    EXPECT_TRUE(log.contains("has terminated unexpectedly. Attempting to relaunch..."));
    ASSERT_TRUE(kivotest::waitUntil([&] { return kivotest::linesOf(pidFile).size() == 2; }, 8000));
    // The relaunch must not come sooner than about three seconds after the kill.
    EXPECT_GE(sinceKill.elapsed(), 2800);
    ASSERT_EQ(children.records().size(), 1);

    children.quitAll();
    const int secondPid = kivotest::linesOf(pidFile).last().toInt();
    ASSERT_TRUE(kivotest::waitUntil([&] { return ::kill(secondPid, 0) != 0; }));
    // Waiting longer than the relaunch delay shows that no relaunch is pending after quitAll.
    QTest::qWait(3500);
    EXPECT_EQ(kivotest::linesOf(pidFile).size(), 2); // quitting is not an unexpected end
}

TEST(ChildProcesses, AnApplicationThatCannotLaunchLeavesNoRecord) {
    Workspace workspace;
    ChildProcesses children(workspace);
    EXPECT_FALSE(children.launchChildProcess({{"NSApplicationPath", "/nonexistent/Nothing.app"}}));
    EXPECT_FALSE(children.launchChildProcess({}));
    EXPECT_TRUE(children.records().isEmpty());
    // A termination report for a process with no record must be ignored without failing.
    children.childProcessDidTerminate({{"NSApplicationProcessSerialNumberHigh", 1}}); // ignored
}
