/*
 * Tests the program shell and its tools from outside: the first start and its mode chooser,
 * kivo-defaults value kinds and exit codes, notifications posted and heard through kivo-notify, a
 * file handed to a running instance, the relaunch helper, the flash-writer restart, and the
 * green-screen HTTP commands. Each test runs in its own Home, whose run() executes a tool and
 * returns its output, writing the exit code through an optional pointer. Running keeps a process
 * going and lets the test wait for text in its output.
 */
#include "E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using e2e::bin;
using e2e::Home;
using e2e::Running;

namespace {
// Built from this test process's pid, so the listener output can be matched to this test's own
// notifications.
QString token() {
    return QStringLiteral("e2e-%1").arg(QCoreApplication::applicationPid());
}
} // namespace

// No preference is written, so this is a start with nothing chosen yet.
TEST(ShellE2E, AFirstUnattendedStartShowsTheChooserAndStoresModeOne) {
    Home home;
    Running program(home, bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Station mode chooser opened with mode 1 selected"))
        << program.output().toStdString();
    EXPECT_TRUE(program.terminate());
    // The mode is read back only after the program has ended.
    EXPECT_EQ(home.run(bin("kivo-defaults"), {"read", "prefStartupMode"}).trimmed(), "1");
}

TEST(ShellE2E, DefaultsToolWritesReadsAndDeletesEveryKind) {
    Home home;
    int rc = 0;
    home.run(bin("kivo-defaults"), {"write", "prefDoBurnUSBFlash", "-bool", "YES"}, &rc);
    EXPECT_EQ(rc, 0);
    home.run(bin("kivo-defaults"), {"write", "prefDelayRecordingInSeconds", "-float", "1.5"});
    home.run(bin("kivo-defaults"), {"write", "prefDefaultGSTestVideoFilePathArray", "-array", "/a", "/b c"});
    // A bool written as YES reads back as 1, and an array reads back as JSON.
    EXPECT_EQ(home.run(bin("kivo-defaults"), {"read", "prefDoBurnUSBFlash"}).trimmed(), "1");
    EXPECT_EQ(home.run(bin("kivo-defaults"), {"read", "prefDelayRecordingInSeconds"}).trimmed(), "1.5");
    EXPECT_EQ(home.run(bin("kivo-defaults"), {"read", "prefDefaultGSTestVideoFilePathArray"}).trimmed(),
              "[\"/a\",\"/b c\"]");
    // A non-numeric value for -int makes the tool exit with 2.
    home.run(bin("kivo-defaults"), {"write", "prefStartupMode", "-int", "two"}, &rc);
    EXPECT_EQ(rc, 2);
    home.run(bin("kivo-defaults"), {"delete", "prefDoBurnUSBFlash"}, &rc);
    home.run(bin("kivo-defaults"), {"read", "prefDoBurnUSBFlash"}, &rc);
    // Reading a deleted key exits with 1. The delete's own code is not checked.
    EXPECT_EQ(rc, 1);
}

TEST(ShellE2E, ListenSeesWhatPostSendsAndTheProgramLogsWhatItObserves) {
    Home home;
    home.run(bin("kivo-defaults"), {"write", "prefStartupMode", "-int", "3"});
    Running program(home, bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Window layout DvdStationWindow loaded"));
    Running listener(home, bin("kivo-notify"), {"listen", "KivoVideoAppNotification"});
    ASSERT_TRUE(listener.waitForOutput("listening"));

    int rc = -1;
    home.run(bin("kivo-notify"),
             {"post", "KivoVideoAppNotification", "--object", token(), "action=SetCustomerID",
              "customerID=55", "sourceItem=[/a,/b]", "senderApp=POS"},
             &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(listener.waitForOutput(token()));
    const QString line = listener.output().section('\n', 1).trimmed();
    EXPECT_TRUE(listener.output().contains("\"customerID\":\"55\"")) << listener.output().toStdString();
    // sourceItem given as a bracketed list arrives as a JSON array of two strings.
    EXPECT_TRUE(listener.output().contains("\"sourceItem\":[\"/a\",\"/b\"]"));
    EXPECT_TRUE(program.waitForOutput("Observed KivoVideoAppNotification"));

    // Values of the wrong types from another application do no harm.
    home.run(bin("kivo-notify"),
             {"post", "KivoVideoAppNotification", "--json",
              R"({"action": 5, "customerID": [1, 2], "folderPath": {"a": true}})"},
             &rc);
    EXPECT_EQ(rc, 0);
    // A different notification name; the program must log it and keep running.
    home.run(bin("kivo-notify"), {"post", "kivoXNotification", "action=" + token()});
    EXPECT_TRUE(program.waitForOutput("Observed kivoXNotification"));
    EXPECT_TRUE(program.isRunning());
    EXPECT_TRUE(program.terminate());
}

TEST(ShellE2E, ASecondStartWithAFileHandsItToTheRunningProgram) {
    Home home;
    home.run(bin("kivo-defaults"), {"write", "prefStartupMode", "-int", "3"});
    Running program(home, bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Window layout DvdStationWindow loaded"));
    // The station's set-up (and its start-up alerts) come first; then the program takes files.
    ASSERT_TRUE(program.waitForOutput("Listening for files handed over"));
    int rc = -1;
    // A second start given a path must exit with 0, while the first instance logs that it received
    // files.
    home.run(bin("kivo-video"), {home.path() + "/GSON.mov"}, &rc, 15000);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(program.waitForOutput("Inside MyAppDelegate => openFiles..."));
    EXPECT_TRUE(program.terminate());
}

TEST(ShellE2E, TheRelaunchHelperStartsTheChosenStationOnceTheOldProcessHasEnded) {
    Home home;
    home.run(bin("kivo-defaults"), {"write", "prefStartupMode", "-int", "2"});
    // A one-second sleep is the old process whose pid the helper is given.
    Running old(home, "sleep", {"1"});
    Running relaunched(home, e2e::bundleDir() + "/libexec/relaunch",
                       {e2e::bundleDir(), QString::number(old.pid()), "1"});
    // After 300 ms the sleep is still running, so no window may have loaded yet.
    QTest::qWait(300);
    EXPECT_FALSE(relaunched.output().contains("Window layout")); // still waiting for the old one
    ASSERT_TRUE(relaunched.waitForOutput("Window layout SalesStationWindow loaded"))
        << relaunched.output().toStdString();
    // By the time the window loads, the old process has ended.
    EXPECT_FALSE(old.isRunning());
    EXPECT_TRUE(relaunched.terminate());
}

TEST(ShellE2E, TheFlashWriterIsRelaunchedWhenItDiesAndQuitWithTheProgram) {
    Home home;
    // A copy of the bundle with a flash writer inside that records each start.
    const QString bundle = home.path() + "/Kivo-Video.app";
    // cp -a copies the whole bundle, keeping modes, so the copy's tools still run.
    ASSERT_EQ(QProcess::execute("cp", {"-a", e2e::bundleDir(), bundle}), 0);
    const QString pids = home.path() + "/flashwriter.pids";
    kivotest::makeStartRecordingApp(bundle, "Kivo-FlashWriter", pids);
    // Each line of the pids file is the pid of one flash-writer start.
    auto started = [&] { return kivotest::linesOf(pids); };

    home.run(bundle + "/bin/kivo-defaults", {"write", "prefStartupMode", "-int", "2"});
    Running program(home, bundle + "/bin/kivo-video");
    ASSERT_TRUE(kivotest::waitUntil([&] { return started().size() == 1; }, 15000))
        << program.output().toStdString();
    ::kill(started().first().toInt(), SIGKILL);
    ASSERT_TRUE(program.waitForOutput("has terminated unexpectedly. Attempting to relaunch..."));
    ASSERT_TRUE(kivotest::waitUntil([&] { return started().size() == 2; }, 10000));

    const int second = started().last().toInt();
    EXPECT_TRUE(program.terminate());
    // kill with signal 0 only checks that the process exists; it fails once the relaunched writer
    // is gone.
    EXPECT_TRUE(kivotest::waitUntil([&] { return ::kill(second, 0) != 0; }, 5000));
    // Another 3.5 s with still two starts shows the writer was not relaunched after the program
    // quit.
    QTest::qWait(3500);
    EXPECT_EQ(started().size(), 2);
}

TEST(ShellE2E, GreenScreenTestModeAnswersRemoteCommands) {
    Home home;
    QTcpServer probe; // a port nobody else uses
    // Port 0 lets the system choose a free port; closing the server leaves it for the program.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(probe.serverPort());
    probe.close();
    home.run(bin("kivo-defaults"), {"write", "prefTestGreenScreenFF", "-bool", "YES"});
    home.run(bin("kivo-defaults"), {"write", "prefHttpServerPort", "-int", port});
    Running program(home, bin("kivo-video"));
    // Green-screen test mode brings up the kiosk sales layout.
    ASSERT_TRUE(program.waitForOutput("Window layout SalesStationWindowKiosk loaded"))
        << program.output().toStdString();

    auto curl = [&](const QStringList& args) {
        // -s silences progress, -i includes the response headers, and --max-time bounds each
        // request to 5 s.
        return QString::fromUtf8(kivotest::run("curl", QStringList{"-si", "--max-time", "5"} + args));
    };
    QString answer;
    // The server may not be listening yet, so requests repeat until any answer arrives.
    ASSERT_TRUE(kivotest::waitUntil([&] {
        answer = curl({"http://127.0.0.1:" + port + "/GSON"});
        return !answer.isEmpty();
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Turning GreenScreen ON..."));
    EXPECT_TRUE(program.waitForOutput("TurnGREEN ON..."));
    EXPECT_TRUE(curl({"http://127.0.0.1:" + port + "/gsoff"}).contains("Turning GreenScreen OFF..."));
    // The same path sent with POST must be refused.
    const QString bad = curl({"-X", "POST", "http://127.0.0.1:" + port + "/GSON"});
    EXPECT_TRUE(bad.contains("BAD Command Received")) << bad.toStdString();
    // The root path answers too, and its response carries a Content-Length header.
    EXPECT_TRUE(curl({"http://127.0.0.1:" + port + "/"}).contains("Content-Length:"));
    EXPECT_TRUE(program.terminate());
}
