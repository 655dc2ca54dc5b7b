/*
 * Tests smaller platform helpers: the entry log text built from a function signature, MainThread's
 * runOnMain and delayed after, the scripted and unattended alert presenters, Bundle path lookups,
 * the config folder chosen from the environment, and Workspace launching and quitting a child
 * process. Tests that change process-wide state, such as the bundle path and environment
 * variables, put it back before they end.
 */
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {
struct Entry {
    const char* pretty;
    const char* expected;
};
void freeFunction() {}
} // namespace

TEST(Log, EntryTextNamesClassAndMethod) {
    // The class is the last qualifier in front of the method, so "kivo::Folders::dayString" gives
    // Folders. Return type, static, arguments and const are dropped. Without a class the text
    // shows "-".
    const Entry cases[] = {
        {"void MyAppDelegate::relaunch(const QVariant&)", "Inside MyAppDelegate => relaunch..."},
        {"static QString kivo::Folders::dayString(int) const", "Inside Folders => dayString..."},
        {"int main(int, char**)", "Inside - => main..."},
    };
    for (const Entry& c : cases)
        EXPECT_EQ(kivoEntryText(c.pretty), c.expected);
    kivotest::LogCapture log;
    freeFunction();
    // Inside a gtest body the enclosing method is TestBody.
    KIVO_ENTRY();
    EXPECT_TRUE(log.contains("=> TestBody..."));
}

TEST(MainThread, RunOnMainWaitsOnlyWhenAsked) {
    std::atomic<int> ran{0};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // With the wait flag set, the worker blocks until the block has run on the main thread, so
        // ran is already 1 on the next line. The main thread serves the block while it polls
        // below.
        MainThread::runOnMain([&] { ran = MainThread::isMain() ? 1 : -1; }, true);
        EXPECT_EQ(ran.load(), 1);
    }));
    worker->start();
    ASSERT_TRUE(kivotest::waitUntil([&] { return worker->isFinished(); }));

    bool later = false;
    // The delay is in seconds, with no context object; the block never runs during the call
    // itself.
    MainThread::after(0.05, nullptr, [&] { later = true; });
    EXPECT_FALSE(later);
    EXPECT_TRUE(kivotest::waitUntil([&] { return later; }));
}

TEST(MainThread, AfterIsCancelledWhenItsContextGoes) {
    bool ran = false;
    auto context = std::make_unique<QObject>();
    // Destroying the context before the 20 ms delay passes cancels the block.
    MainThread::after(0.02, context.get(), [&] { ran = true; });
    context.reset();
    QTest::qWait(80);
    EXPECT_FALSE(ran);
}

TEST(MainThread, AfterTakesDelaysNoTimerCanHold) {
    QObject context;
    bool huge = false, notANumber = false;
    // A delay too long for a timer is clamped, not run at once, while NaN counts as no delay.
    MainThread::after(1e10, &context, [&] { huge = true; });               // waits as long as a timer can
    MainThread::after(std::nan(""), &context, [&] { notANumber = true; }); // at once
    EXPECT_TRUE(kivotest::waitUntil([&] { return notANumber; }, 1000));
    QTest::qWait(50);
    EXPECT_FALSE(huge);
}

TEST(AlertPresenter, ScriptedAnswersFromItsQueueThenTheDefault) {
    ScriptedAlertPresenter alerts;
    // A queued answer is used once; after that runModal gives the default answer.
    alerts.queueAnswer(AlertOtherReturn);
    Alert a{"Message", "Info", "OK", "Cancel", "Other"};
    EXPECT_EQ(alerts.runModal(a), AlertOtherReturn);
    EXPECT_EQ(alerts.runModal(a), AlertDefaultReturn);
    int sheetAnswer = 99;
    // A sheet is answered from the event loop, not inside beginSheet; all three alerts end up in
    // shown.
    alerts.beginSheet(a, nullptr, [&](int r) { sheetAnswer = r; });
    EXPECT_EQ(sheetAnswer, 99); // answered later, like a real sheet
    EXPECT_TRUE(kivotest::waitUntil([&] { return sheetAnswer == AlertDefaultReturn; }));
    EXPECT_EQ(alerts.shown.size(), 3u);
    // buttons lists the button titles in the order given.
    EXPECT_EQ(a.buttons(), (QStringList{"OK", "Cancel", "Other"}));
}

TEST(AlertPresenter, UnattendedLogsTheAlertAndAnswersTheDefaultButton) {
    UnattendedAlertPresenter alerts;
    kivotest::LogCapture log;
    // The empty third button title is left out of the logged button list.
    EXPECT_EQ(alerts.runModal({"Overwrite?", "55 exists", "Overwrite", "Cancel", ""}), AlertDefaultReturn);
    EXPECT_TRUE(log.contains("Alert: \"Overwrite?\" \"55 exists\" buttons: Overwrite | Cancel"));
    EXPECT_TRUE(log.contains("Alert answered: Overwrite"));
}

TEST(Bundle, FindsResourcesAndRefusesPathsOutsideIt) {
    QTemporaryDir dir;
    const QString bundle = dir.filePath("Kivo-Video.app");
    // The bundle layout the lookups expect: images under share/images, helpers under libexec.
    QDir().mkpath(bundle + "/share/images");
    QDir().mkpath(bundle + "/libexec");
    QFile(bundle + "/share/images/PlayButton.png").open(QIODevice::WriteOnly);
    QFile(bundle + "/libexec/relaunch").open(QIODevice::WriteOnly);
    Bundle::setBundlePath(bundle);
    EXPECT_EQ(Bundle::pathForResource("PlayButton", "png"), bundle + "/share/images/PlayButton.png");
    EXPECT_EQ(Bundle::pathForAuxiliaryExecutable("relaunch"), bundle + "/libexec/relaunch");
    // Names that climb out of the bundle with ".." give an empty path instead of a file elsewhere.
    EXPECT_EQ(Bundle::pathForResource("../../etc/passwd", ""), "");
    EXPECT_EQ(Bundle::pathForAuxiliaryExecutable("../bin/x"), "");
    EXPECT_EQ(Bundle::containingFolder(), dir.path());
    // The bundle path is process-wide, so it is reset for the tests that follow.
    Bundle::setBundlePath({});
}

// Stations side by side on one machine each name a preferences folder of their own.
TEST(Paths, TheConfigFolderFollowsAnAbsoluteKivoConfigDir) {
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedOwn = qgetenv("KIVO_CONFIG_DIR");
    struct Case {
        const char* configHome;
        const char* own;
        QString expected;
    };
    // An absolute KIVO_CONFIG_DIR is used as it is, without its trailing slash, and a relative one
    // is ignored. With XDG_CONFIG_HOME empty, the folder falls back to ~/.config/Kivo-Video.
    const Case cases[] = {
        {"/srv/config", "", "/srv/config/Kivo-Video"},
        {"/srv/config", "/srv/event/sales/", "/srv/event/sales"},
        {"/srv/config", "relative/sales", "/srv/config/Kivo-Video"},
        {"", "", QDir::homePath() + "/.config/Kivo-Video"},
    };
    for (const Case& c : cases) {
        qputenv("XDG_CONFIG_HOME", c.configHome);
        qputenv("KIVO_CONFIG_DIR", c.own);
        EXPECT_EQ(Paths::configFolder(), c.expected) << c.own;
    }
    qputenv("XDG_CONFIG_HOME", savedConfigHome);
    qputenv("KIVO_CONFIG_DIR", savedOwn);
}

TEST(Workspace, LaunchesWatchesAndQuitsAChild) {
    QTemporaryDir dir;
    // A bundle named Sleeper.app with its executable at bin/Sleeper; the script sleeps so the
    // child stays alive until it is told to quit.
    const QString app = dir.filePath("Sleeper.app");
    QDir().mkpath(app + "/bin");
    QFile script(app + "/bin/Sleeper");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 30\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    Workspace ws;
    QSignalSpy ended(&ws, &Workspace::applicationTerminated);
    const QVariantMap info =
        ws.launchApplication(app, kLaunchAndHide | kLaunchWithoutActivation | kLaunchWithoutAddingToRecents);
    ASSERT_FALSE(info.isEmpty());
    EXPECT_EQ(info["NSApplicationName"].toString(), "Sleeper");
    EXPECT_GT(info["NSApplicationProcessIdentifier"].toLongLong(), 0);
    // The child is addressed by the two serial-number halves from the launch info.
    ASSERT_TRUE(ws.quitApplication(info["NSApplicationProcessSerialNumberHigh"].toUInt(),
                                   info["NSApplicationProcessSerialNumberLow"].toUInt()));
    // Termination is seen asynchronously, as one applicationTerminated signal carrying the same
    // process id.
    ASSERT_TRUE(kivotest::waitUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(ended.first().first().toMap()["NSApplicationProcessIdentifier"],
              info["NSApplicationProcessIdentifier"]);
    // A bundle that does not exist gives an empty map, not an error.
    EXPECT_TRUE(ws.launchApplication(dir.filePath("Missing.app"), 0).isEmpty());
    EXPECT_TRUE(ws.frontToBackApplications().isEmpty()); // offscreen: the window system tells nothing
}
