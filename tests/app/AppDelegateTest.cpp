/*
 * Drives the application delegate through its start-up on the fixture's private services and
 * checks what it does with the stored start-up mode, the green-screen test switch, relaunch
 * requests, opened files, sales preferences, the menu bar and the flash-writer helper. Each test
 * writes preferences first and then calls start() or makeDelegate(), so the delegate reads them
 * while starting. Outside effects are recorded instead of performed: launches go into launched,
 * quits into terminations, beeps into alerts, and notifications into observers on the fixture's
 * centres.
 */
#include "AppFixture.h"
#include "app/StartupModeChooser.h"
#include "camera/BarcodeEntryController.h"
#include "platform/Bundle.h"
#include "platform/PrefKeys.h"
#include "platform/WindowController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

using AppDelegateTest = AppFixture;

TEST_F(AppDelegateTest, StartsTheStationThatTheModeNames) {
    // One start-up per row: the stored mode and two switches go in; the station mode, whether a
    // barcode controller exists and the mode stored afterwards come out.
    struct Case {
        qlonglong mode;
        bool kiosk;
        bool greenScreen;
        QString layout; // "" : the chooser opens
        int runMode;
        bool buffer;
        qlonglong storedModeAfter;
    };
    // Modes 0, 7 and -3 are all treated as unset: the chooser opens with tag 1 selected and 1 is
    // written back. The last row shows the green-screen switch giving the kiosk sales window and
    // run mode 2 while the stored mode stays 1.
    const Case cases[] = {
        {0, false, false, "", 0, false, 1},
        {7, false, false, "", 0, false, 1},
        {-3, false, false, "", 0, false, 1},
        {1, false, false, "CameraStationWindow", 1, true, 1},
        {2, false, false, "SalesStationWindow", 2, true, 2},
        {2, true, false, "SalesStationWindowKiosk", 2, true, 2},
        {3, false, false, "DvdStationWindow", 3, false, 3},
        {1, false, true, "SalesStationWindowKiosk", 2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 kiosk %2 green %3")
                         .arg(c.mode)
                         .arg(c.kiosk)
                         .arg(c.greenScreen)
                         .toStdString());
        // All three keys are written on every pass, so one row's settings do not carry over into
        // the next start.
        defaults->setInteger(c.mode, sPrefStartupMode);
        defaults->setBool(c.kiosk, sPrefRunSalesWindowInKioskMode);
        defaults->setBool(c.greenScreen, sPrefTestGreenScreenFF);
        auto delegate = start();
        EXPECT_EQ(MyAppDelegate::runMode(), StationMode(c.runMode));
        // Only the camera and sales stations (run modes 1 and 2) get a barcode controller; the DVD
        // station and the chooser do not.
        EXPECT_EQ(delegate->barcodeController() != nullptr, c.buffer);
        EXPECT_EQ(defaults->integerForKey(sPrefStartupMode), c.storedModeAfter);
        if (c.layout.isEmpty()) {
            EXPECT_EQ(delegate->mainWindowController(), nullptr);
            ASSERT_NE(delegate->startupModeChooser(), nullptr);
            EXPECT_TRUE(delegate->startupModeChooser()->window()->isVisible());
            EXPECT_EQ(delegate->startupModeChooser()->selectedTag(), 1);
        } else {
            ASSERT_NE(delegate->mainWindowController(), nullptr);
            EXPECT_EQ(delegate->mainWindowController()->layoutName(), c.layout);
            EXPECT_TRUE(delegate->mainWindowController()->window()->isVisible());
        }
    }
}

// Green-screen test mode turns five preference switches on but leaves the stored start-up mode at
// 1.
TEST_F(AppDelegateTest, GreenScreenTestModeForcesTheKioskKeysButNotTheMode) {
    defaults->setInteger(1, sPrefStartupMode);
    defaults->setBool(true, sPrefTestGreenScreenFF);
    auto delegate = start();
    for (const char* key : {sPrefInterfaceWithKivo, sPrefRunSalesWindowInKioskMode,
                            sPrefSalesLoopMoveInPlayBack, sPrefFindNextCustomerById, sPrefUseAVFoundation})
        EXPECT_TRUE(defaults->boolForKey(key)) << key;
    EXPECT_EQ(defaults->integerForKey(sPrefStartupMode), 1);
}

TEST_F(AppDelegateTest, TheChooserStoresEachSelectionAtOnceAndHidesOnClose) {
    auto delegate = start();
    StartupModeChooser* chooser = delegate->startupModeChooser();
    ASSERT_NE(chooser, nullptr);
    chooser->selectionMatrix()->button(2)->click();
    // A fresh Defaults read from the same file shows the click was written out at once, not only
    // held by the delegate's own defaults object.
    EXPECT_EQ(Defaults(defaults->filePath()).integerForKey(sPrefStartupMode), 2);
    delegate->closeSheet();
    EXPECT_FALSE(chooser->window()->isVisible());
}

TEST_F(AppDelegateTest, StoresTheVersionTextAndAnAddress) {
    auto delegate = start();
    // The stored version text only has to start with the bundle's short version; more may follow
    // it.
    EXPECT_TRUE(defaults->stringForKey(sPrefAppVersion)
                    .startsWith(Bundle::infoDictionary()["CFBundleShortVersionString"].toString()));
    EXPECT_FALSE(defaults->stringForKey(sPrefIPAddress).isEmpty());
}

// Uses makeDelegate() without start(), so relaunch is run without the start-up sequence.
TEST_F(AppDelegateTest, RelaunchStartsTheHelperWithBundlePidAndFlagsThenQuits) {
    auto delegate = makeDelegate();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString helper = Bundle::pathForAuxiliaryExecutable("relaunch");
    ASSERT_FALSE(helper.isEmpty());
    struct Case {
        QVariant argument;
        QString flags;
    };
    // The helper's last argument is the launch flags: 1 with no argument, the map's LSLaunchFlags
    // when given, and 0 when the map lacks that key.
    const Case cases[] = {
        {QVariant(), "1"},
        {QVariantMap{{"sender", "x"}, {"LSLaunchFlags", 5}}, "5"},
        {QVariantMap{{"sender", "x"}}, "0"},
    };
    for (const Case& c : cases) {
        launched.clear();
        delegate->relaunch(c.argument);
        ASSERT_EQ(launched.size(), 1);
        // The helper receives, in order, the bundle path, this process's id and the flags.
        EXPECT_EQ(launched.first(), (QStringList{helper, Bundle::bundlePath(), pid, c.flags}));
    }
    // Each of the three relaunches also asks to quit once.
    EXPECT_EQ(terminations, 3);
}

TEST_F(AppDelegateTest, RelaunchRequestAnswersOnlyToItsAction) {
    auto delegate = start();
    // Only a string action equal to RELAUNCHAPP triggers a quit; another string or a number does
    // not.
    center.post("AppDelegateNotification", {}, {{"action", "somethingElse"}});
    center.post("AppDelegateNotification", {}, {{"action", 42}});
    EXPECT_EQ(terminations, 0);
    center.post("AppDelegateNotification", {}, {{"action", "RELAUNCHAPP"}});
    EXPECT_EQ(terminations, 1);
}

TEST_F(AppDelegateTest, OpenedFilesSwitchTheGreenScreenOrAreAnnounced) {
    auto delegate = start();
    QList<QVariantMap> greenScreen;
    QObject owner;
    center.addObserver(&owner, "GreenScreenNotification",
                       [&](const Notification& n) { greenScreen << n.userInfo; });
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mov");
    QList<QVariantMap> announced;
    distributed.addObserver(&owner, "KivoVideoAppNotification", [&](const Notification& n) {
        if (n.userInfo.value("moviepath").toString().startsWith(dir.path()))
            announced << n.userInfo;
    });

    // A file named GSON or GSOFF, in either letter case and from any folder, posts a green-screen
    // command instead of being announced.
    delegate->openFiles({dir.filePath("GSON.mov"), clip});
    delegate->openFiles({"/x/gsoff.MOV"});
    // An empty list posts nothing.
    delegate->openFiles({});
    EXPECT_EQ(greenScreen, (QList<QVariantMap>{{{"cmd", "GSON"}}, {{"cmd", "GSOFF"}}}));

    delegate->openFiles({clip});
    // The announcement comes through the distributed centre, so the test polls until it arrives.
    ASSERT_TRUE(kivotest::waitUntil([&] { return !announced.isEmpty(); }));
    EXPECT_EQ(announced.first(), (QVariantMap{{"moviepath", clip}, {"action", "playvideofile"}}));
    // The wait gives late announcements time to arrive; a count of one means neither file of the
    // first call, the clip included, was announced.
    QTest::qWait(100);
    EXPECT_EQ(announced.size(), 1); // the green-screen files were not announced
}

TEST_F(AppDelegateTest, SalesPreferencesOnlyInTheSalesStationElseABeep) {
    // Mode 3 starts the DVD station, where the sales preferences are refused with a beep instead
    // of a notification.
    defaults->setInteger(3, sPrefStartupMode);
    auto delegate = start();
    int opened = 0;
    QObject owner;
    center.addObserver(&owner, "OpenSalesPreferenceNotification", [&](const Notification&) { ++opened; });
    const int beepsOfTheStation = alerts.beeps; // the output station beeps at its own set-up
    delegate->showSalesPref();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(alerts.beeps, beepsOfTheStation + 1);

    // A second delegate started in mode 2 posts the notification; the observer on the shared
    // centre counts it.
    defaults->setInteger(2, sPrefStartupMode);
    auto sales = start();
    sales->showSalesPref();
    EXPECT_EQ(opened, 1);
}

TEST_F(AppDelegateTest, TheMenuBarTogglesAndTheKioskFollowsItsPreference) {
    defaults->setInteger(2, sPrefStartupMode);
    defaults->setBool(true, sPrefRunSalesWindowInKioskMode);
    auto delegate = start();
    ASSERT_NE(delegate->menuBar(), nullptr);
    // With kiosk mode on, the sales station starts with the menu bar hidden; showMenu makes it
    // visible.
    EXPECT_FALSE(delegate->menuBar()->isVisible());
    delegate->showMenu();
    EXPECT_TRUE(delegate->menuBar()->isVisible());
}

TEST_F(AppDelegateTest, NoFlashWriterInGreenScreenTestMode) {
    defaults->setBool(true, sPrefTestGreenScreenFF);
    auto delegate = start();
    delegate->launchFlashWriter();
    // In green-screen test mode launchFlashWriter starts no child process.
    EXPECT_TRUE(delegate->childProcesses().records().isEmpty());
    const QStringList candidates = delegate->flashWriterCandidates();
    // Four places are searched, the first inside the bundle and the last in a shared Applications
    // folder.
    ASSERT_EQ(candidates.size(), 4);
    EXPECT_EQ(candidates[0], Bundle::bundlePath() + "/Kivo-FlashWriter.app");
    EXPECT_EQ(candidates[3], "/Applications/KIVO OS X Share Folder/Kivo-FlashWriter.app");
}
