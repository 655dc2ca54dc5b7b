/*
 * Tests the recorder controller as a whole station: elapsed-time text, setup on window load, and
 * starting and stopping by space bar, by button, after a delay, by point-of-sale requests, by
 * sitting announcements and by barcode scans. It also covers the questions asked before recording
 * over a movie or interrupting a take, and where finished takes are placed. Most tests give the
 * station no camera, so a started take shows only as a non-empty recordedMoviePath and no
 * statusIsRecording announcement. Tests given the test devices record real files and wait for them
 * to be placed. Alerts are scripted: a queued answer replies at once, and with held sheets a
 * question stays up until the test answers it.
 */
#include "RecorderFixture.h"
#include "camera/capture/MovieFileOutput.h"
#include "platform/SheetController.h"
#include "platform/TextFieldUpdate.h"

#include "storage/FolderPaths.h"
#include <QLabel>
#include <QTabWidget>

#include <QSignalSpy>
#include <QTest>

QString RecorderFixture::dailyFolder() const {
    return getDailyFolderPathForMasterOriginalVideos(*defaults);
}

using RecorderTest = RecorderFixture;

TEST(Recorder, ElapsedTimeText) {
    // Hours, minutes and seconds to one decimal: 75.25 s is 1 min 15.25 s, shown as 00:01:15.2,
    // and 3725 s is 1 h 2 min 5 s.
    EXPECT_EQ(MyRecorderController::elapsedText(75.25), "00:01:15.2");
    EXPECT_EQ(MyRecorderController::elapsedText(3725.0), "01:02:05.0");
    EXPECT_EQ(MyRecorderController::elapsedText(0), "00:00:00.0");
}

TEST_F(RecorderTest, WindowLoadPreparesFoldersStatusAndTheFirstAnnouncement) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    MyRecorderController& r = start();
    // Loading creates today's originals folder and a working folder beside the private bundle
    // under root.
    EXPECT_TRUE(QFileInfo(dailyFolder()).isDir());
    EXPECT_TRUE(QFileInfo(r.workingPath()).isDir());
    EXPECT_TRUE(r.workingPath().startsWith(root.path() + "/WorkingFolderForCamera/"));
    EXPECT_EQ(r.selectedTabIdentifier(), "1");
    EXPECT_TRUE(kivotest::waitUntil([&] { return statuses.contains("statusNotRecording"); }));
    EXPECT_TRUE(kivotest::waitUntil(
        [&] { return KivoTextField::textOf(r.statusWindow()->ibTextField1()) == "System Ready..."; }, 4000));
}

TEST_F(RecorderTest, TheSpaceBarTogglesOnlyOnTheCameraPage) {
    MyRecorderController& r = start();
    QTest::keyClick(r.window(), Qt::Key_Space);
    // With no camera, a non-empty scratch path is the only sign that capture began.
    ASSERT_TRUE(kivotest::waitUntil([&] { return !r.recordedMoviePath().isEmpty(); })); // capture began
    QTest::keyClick(r.window(), Qt::Key_Space);
    EXPECT_FALSE(r.isRecording());
    // Index 1 is the page whose identifier is "2"; there, space must start nothing.
    r.outlet<QTabWidget>("_myNSTabView")->setCurrentIndex(1);
    EXPECT_EQ(r.selectedTabIdentifier(), "2");
    QTest::keyClick(r.window(), Qt::Key_Space);
    QTest::qWait(50);
    EXPECT_FALSE(r.isRecording());
}

TEST_F(RecorderTest, ADelayedStartBeginsCaptureWhenItsTimeComes) {
    defaults->setFloat(0.5, sPrefDelayRecordingInSeconds);
    MyRecorderController& r = start();
    r.toggleRecording(nullptr);
    // Halfway through the 0.5 s delay, no scratch path has been chosen yet.
    QTest::qWait(250);
    EXPECT_TRUE(r.recordedMoviePath().isEmpty()); // no capture and no ticks yet
    EXPECT_TRUE(kivotest::waitUntil([&] { return !r.recordedMoviePath().isEmpty(); }, 2000));
}

TEST_F(RecorderTest, WithoutACustomerIdNothingStarts) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    // With the point-of-sale interface on and no customer set, a start is refused with an alert.
    MyRecorderController& r = start();
    r.toggleRecording(nullptr);
    ASSERT_TRUE(kivotest::waitUntil([&] { return !alerts.shown.empty(); }));
    EXPECT_EQ(alerts.shown.back().messageText, "!!!!!  CANNOT Start Recording  !!!!!!!");
    EXPECT_FALSE(r.isRecording());
}

TEST_F(RecorderTest, AnExistingMovieIsOnlyRecordedOverWhenConfirmed) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    MyRecorderController& r = start();
    const QString folder = root.filePath("pos");
    QDir().mkpath(folder);
    // Opening for writing creates an empty file, and the temporary QFile closes at the end of the
    // statement.
    QFile(folder + "/55_001.mp4").open(QIODevice::WriteOnly);
    post({{"action", "SetCustomerID"}, {"customerID", "55"}, {"folderPath", folder}, {"senderApp", "POS"}});
    ASSERT_EQ(r.currentCustomerID(), "55");

    // With no queued answer, the alert returns its default, which cancels.
    r.toggleRecording(nullptr); // the default answer: "Cancel Recording"
    ASSERT_TRUE(kivotest::waitUntil([&] { return !alerts.shown.empty(); }));
    EXPECT_EQ(alerts.shown.back().messageText, "WARNING! A video file already exists for this customer [55]");
    EXPECT_FALSE(r.isRecording());

    alerts.queueAnswer(AlertOtherReturn); // "YES - Record Over"
    r.toggleRecording(nullptr);
    ASSERT_TRUE(
        kivotest::waitUntil([&] { return alerts.shown.size() == 2 && !r.recordedMoviePath().isEmpty(); }));
    EXPECT_TRUE(r.isRecording());
    r.toggleRecording(nullptr);
    EXPECT_FALSE(r.isRecording());
}

// The question is answered later, from the event loop; meanwhile the station goes on taking requests.
// The answer acts on the start it asked about, or is dropped when the station has moved on.
TEST_F(RecorderTest, TheOverwriteQuestionIsAnsweredLaterForTheStartItAskedAbout) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    // Questions stay up after they are asked, so requests can be posted while one is pending.
    alerts.holdSheets = true;
    MyRecorderController& r = start();
    const QString folder = root.filePath("pos");
    QDir().mkpath(folder);
    QFile(folder + "/55_001.mp4").open(QIODevice::WriteOnly);
    const QVariantMap customer55{{"action", "SetCustomerID"}, {"customerID", "55"}, {"folderPath", folder}};
    struct Case {
        const char* name;
        QList<QVariantMap> meanwhile;
        const char* answer;
        bool takeBegins;
        const char* customerAfter;
    };
    const Case cases[] = {
        {"record over", {}, "YES - Record Over", true, "55"},
        {"cancel", {}, "Cancel Recording", false, "55"},
        {"a retried start", {{{"action", "StartRecording"}}}, "YES - Record Over", true, "55"},
        {"a stop", {{{"action", "StopRecording"}}}, "YES - Record Over", false, "55"},
        {"a stop and a new start",
         {{{"action", "StopRecording"}}, {{"action", "StartRecording"}}},
         "YES - Record Over",
         true,
         "55"},
        {"the next customer",
         {{{"action", "SetCustomerID"}, {"customerID", "66"}, {"folderPath", folder}}},
         "YES - Record Over",
         false,
         "66"},
    };
    for (const Case& c : cases) {
        // Each case re-announces customer 55, so it starts from the same customer.
        post(customer55);
        post({{"action", "StartRecording"}});
        ASSERT_TRUE(r.isAskingToOverwrite()) << c.name;
        ASSERT_EQ(alerts.alertUp()->messageText,
                  "WARNING! A video file already exists for this customer [55]");
        for (const QVariantMap& request : c.meanwhile)
            post(request);
        EXPECT_EQ(alerts.alertUpCount(), 1) << c.name; // one question, however often asked
        kivotest::LogCapture log;
        ASSERT_TRUE(alerts.answerAlertUp(c.answer)) << c.name;
        // The "Recording into" log line marks a take that really begins; it must appear exactly
        // once, or not at all.
        EXPECT_EQ(log.lines.filter("Recording into").size(), c.takeBegins ? 1 : 0) << c.name;
        EXPECT_EQ(r.isRecording(), c.takeBegins) << c.name;
        EXPECT_EQ(r.currentCustomerID(), c.customerAfter) << c.name;
        EXPECT_FALSE(r.isAskingToOverwrite()) << c.name;
        EXPECT_EQ(alerts.alertUp(), nullptr) << c.name;
        // The take is stopped so the next case starts idle.
        if (r.isRecording())
            r.toggleRecording(nullptr);
    }

    // Stopped and moved on to the next customer, whose movie exists too: the first question's answer
    // is dropped, the next question's starts the take.
    post(customer55);
    post({{"action", "StartRecording"}});
    post({{"action", "StopRecording"}});
    QFile(folder + "/66_001.mp4").open(QIODevice::WriteOnly);
    post({{"action", "SetCustomerID"}, {"customerID", "66"}, {"folderPath", folder}});
    post({{"action", "StartRecording"}});
    {
        kivotest::LogCapture log;
        EXPECT_TRUE(alerts.answerAlertUp("YES - Record Over"));
        EXPECT_FALSE(log.contains("Recording into"));
        ASSERT_NE(alerts.alertUp(), nullptr);
        EXPECT_EQ(alerts.alertUp()->messageText,
                  "WARNING! A video file already exists for this customer [66]");
        EXPECT_TRUE(alerts.answerAlertUp("YES - Record Over"));
        EXPECT_TRUE(log.contains("Recording into"));
        EXPECT_TRUE(r.isRecording());
        r.toggleRecording(nullptr);
    }

    // The station goes away while the question is up: the late answer finds nothing to act on.
    post(customer55);
    post({{"action", "StartRecording"}});
    ASSERT_NE(alerts.alertUp(), nullptr);
    // The station is destroyed with its question still up; answering afterwards must succeed and
    // act on nothing.
    recorder.reset();
    EXPECT_TRUE(alerts.answerAlertUp("YES - Record Over"));
}

TEST_F(RecorderTest, AHugeDelayIsCutShortAndClaimsNoRecording) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    // 1e10 seconds is far beyond the 300-second cap, so the start waits 300 seconds instead, as
    // the log line below reports.
    defaults->setFloat(1e10, sPrefDelayRecordingInSeconds);
    MyRecorderController& r = start();
    post({{"action", "SetCustomerID"}, {"customerID", "55"}, {"folderPath", root.filePath("pos")}});
    kivotest::LogCapture log;
    statuses.clear();
    post({{"action", "StartRecording"}});
    post({{"action", "GetStatus"}});
    QTest::qWait(200);
    EXPECT_TRUE(log.contains("The recording delay of 1e+10 seconds is too long: waiting 300 seconds"));
    EXPECT_TRUE(r.recordedMoviePath().isEmpty()); // still waiting
    // During the wait, GetStatus reports not recording, and since the list was cleared this is the
    // only announcement.
    EXPECT_EQ(statuses, QStringList{"statusNotRecording"});
}

TEST_F(RecorderTest, TheOverwriteCheckLooksWhereTheTakeWillGoIgnoringCase) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    MyRecorderController& r = start();
    // Announced without a folder: the take goes to today's master originals.
    post({{"action", "newCustomerSittingStarted"}, {"value", "e1"}}, "kivoXNotification");
    ASSERT_EQ(r.currentCustomerID(), "e1");
    struct Case {
        const char* existing;
        bool asks;
    };
    const Case cases[] = {
        {"E1_001.mp4", true},   {"e1_001.MP4", true},   {"E1_001 1.mp4", true},
        {"E1_0011.mp4", false}, {"E10_001.mp4", false}, {"E1_001.mov", false},
    };
    for (const Case& c : cases) {
        for (const QString& name : QDir(dailyFolder()).entryList(QDir::Files))
            QFile::remove(dailyFolder() + "/" + name);
        QFile(dailyFolder() + "/" + c.existing).open(QIODevice::WriteOnly);
        alerts.shown.clear();
        r.toggleRecording(nullptr);
        ASSERT_TRUE(
            kivotest::waitUntil([&] { return !alerts.shown.empty() || !r.recordedMoviePath().isEmpty(); }));
        EXPECT_EQ(!alerts.shown.empty(), c.asks) << c.existing;
        if (r.isRecording())
            r.toggleRecording(nullptr);
        EXPECT_FALSE(r.isRecording());
    }
}

TEST_F(RecorderTest, AFailedPlacementIsShownAndNotAnnounced) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    MyRecorderController& r = start();
    const QString scratch = r.workingPath() + "/myRecordedMovie_20101105_120000.mp4";
    QFile(scratch).open(QIODevice::WriteOnly);
    const QString unmounted = root.filePath("mnt/share");
    // The destination's parent is missing, as with an unmounted share, so saving fails.
    EXPECT_FALSE(r.saveMovieToServer({scratch, "D1", unmounted + "/20101105", true}));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "The movie [D1_001.mp4] could not be saved");
    EXPECT_TRUE(alerts.shown[0].informativeText.contains(unmounted));
    EXPECT_TRUE(alerts.shown[0].informativeText.contains("The recording is kept as " + scratch));
    // The wait gives a stray announcement or thumbnail request time to arrive before their absence
    // is checked.
    QTest::qWait(100);
    EXPECT_FALSE(statuses.contains("statusMovieThumbnailCreated"));
    EXPECT_TRUE(thumbnails.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("mnt")));
}

TEST_F(RecorderTest, ThePromptKeepsAskingUntilANameIsTyped) {
    defaults->setBool(true, sPrefPromptForIDBeforeRecording);
    MyRecorderController& r = start();
    r.toggleRecording(nullptr);
    ASSERT_TRUE(r.promptSheet()->isVisible());
    // The typed name is read from the rename preference; a name that is only spaces is refused.
    defaults->setString("   ", sPrefRenameStringKey);
    r.promptSheet()->pressButtonWithTag(1);
    EXPECT_TRUE(r.promptSheet()->isVisible());
    EXPECT_EQ(defaults->stringForKey(cPrefErrorMessage), "Please Enter A Valid Name...");
    // The refusal keeps the sheet up, stores the error message for the sheet and beeps once.
    EXPECT_EQ(alerts.beeps, 1);

    defaults->setString(" Zoe ", sPrefRenameStringKey);
    r.promptSheet()->pressButtonWithTag(1);
    EXPECT_FALSE(r.promptSheet()->isVisible());
    // Surrounding spaces are trimmed from the accepted name.
    EXPECT_EQ(r.currentCustomerID(), "Zoe");
    EXPECT_TRUE(kivotest::waitUntil([&] { return r.isRecording() && !r.recordedMoviePath().isEmpty(); }));

    r.toggleRecording(nullptr);
    r.toggleRecording(nullptr);
    // Stopping and starting again brings the prompt back; tag 99 closes it without recording.
    r.promptSheet()->pressButtonWithTag(99);
    EXPECT_FALSE(r.isRecording());
}

TEST_F(RecorderTest, PointOfSaleCommands) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    MyRecorderController& r = start();
    const QString folder = root.filePath("pos");

    // The action name matches ignoring case.
    const QVariantMap customer44{{"action", "setcustomerid"}, {"customerID", "44"}, {"folderPath", folder}};
    post(customer44);
    ASSERT_EQ(r.currentCustomerID(), "44");
    EXPECT_EQ(r.currentDailyFolderPath(), folder);

    // Ignored: wrong types, a missing folder, our own announcements.
    const QList<QVariantMap> ignored{
        {{"action", "SetCustomerID"}, {"customerID", 55}, {"folderPath", folder}},
        {{"action", "SetCustomerID"}, {"customerID", "55"}},
        {{"action", "SetCustomerID"},
         {"customerID", "55"},
         {"folderPath", folder},
         {"senderApp", "kivo-video.APP"}},
        {{"action", QVariantList{"SetCustomerID"}}},
    };
    for (const QVariantMap& info : ignored) {
        post(info);
        EXPECT_EQ(r.currentCustomerID(), "44") << QVariant(info).toString().toStdString();
    }
    // Refused: IDs that cannot name a movie file, a relative folder. The customer before is
    // forgotten, so that the next take is not filed under them.
    const QList<QVariantMap> refused{
        {{"action", "SetCustomerID"}, {"customerID", "../55"}, {"folderPath", folder}},
        {{"action", "SetCustomerID"}, {"customerID", ".."}, {"folderPath", folder}},
        {{"action", "SetCustomerID"}, {"customerID", QString("5\n5")}, {"folderPath", folder}},
        {{"action", "SetCustomerID"}, {"customerID", QString(90, QChar(0x4E2D))}, {"folderPath", folder}},
        {{"action", "SetCustomerID"}, {"customerID", "55"}, {"folderPath", "relative/dir"}},
    };
    for (const QVariantMap& info : refused) {
        // Customer 44 is set again first, so each refusal is seen clearing a known customer.
        post(customer44);
        post(info);
        EXPECT_EQ(r.currentCustomerID(), "") << QVariant(info).toString().toStdString();
        EXPECT_EQ(r.currentDailyFolderPath(), "");
    }
    // With no customer, the status window shows the unknown marker, and a start is refused.
    EXPECT_EQ(KivoTextField::textOf(r.statusWindow()->ibTextField2()), "CustomerID=[..UNKNOWN..]");
    post({{"action", "StartRecording"}});
    ASSERT_FALSE(alerts.shown.empty());
    EXPECT_EQ(alerts.shown.back().messageText, "!!!!!  CANNOT Start Recording  !!!!!!!");
    post(customer44);

    statuses.clear();
    post({{"action", "GetStatus"}});
    EXPECT_TRUE(kivotest::waitUntil([&] { return statuses.contains("statusNotRecording"); }));
    // A stop while idle must not act as a toggle.
    post({{"action", "StopRecording"}}); // while idle: a retried stop starts nothing
    EXPECT_FALSE(r.isRecording());
    post({{"action", "StartRecording"}});
    EXPECT_TRUE(kivotest::waitUntil([&] { return r.isRecording(); }));
    post({{"action", "GetStatus"}});
    // While recording, either StartRecording or StopRecording ends the take.
    post({{"action", "StartRecording"}}); // either word stops
    EXPECT_FALSE(r.isRecording());
    EXPECT_FALSE(statuses.contains("statusIsRecording")); // no camera: no take ever started

    alerts.shown.clear();
    // An unknown action from another sender is reported in an alert.
    post({{"action", "SomethingNew"}, {"senderApp", "POS"}});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Inside handleKivoVideoNotification ...");
    EXPECT_TRUE(alerts.shown[0].informativeText.startsWith("Do NOT How To Handle This Notification:\n\n"));

    int relaunches = 0;
    center.addObserver(&observer, "AppDelegateNotification", [&](const Notification& n) {
        relaunches += n.userInfo.value("action") == "relaunchApp";
    });
    // burnVideo asks whether to switch mode, and the default answer does nothing.
    post({{"action", "burnVideo"}}); // "Cancel"
    EXPECT_EQ(relaunches, 0);
    alerts.queueAnswer(AlertAlternateReturn); // "Switch To Sales Station Mode"
    post({{"action", "burnVideo"}});
    EXPECT_EQ(alerts.shown.back().messageText, "WARNING - WRONG Mode???");
    EXPECT_EQ(relaunches, 1);
    // A second Defaults on the same file reads back startup mode 2, so the switch reached the
    // preferences file.
    EXPECT_EQ(Defaults(defaults->filePath()).integerForKey(sPrefStartupMode), 2);

    // A sales station running beside this one on the machine takes the request itself.
    ASSERT_TRUE(bus.connection().registerService("org.kivo.Video.Sales"));
    alerts.shown.clear();
    alerts.queueAnswer(AlertAlternateReturn);
    post({{"action", "burnVideo"}});
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(relaunches, 1);
    bus.connection().unregisterService("org.kivo.Video.Sales");
}

TEST_F(RecorderTest, SittingAnnouncements) {
    MyRecorderController& r = start();
    // Either notification name carries sitting announcements, and the action matches ignoring
    // case.
    post({{"action", "newCustomerSittingStarted"}, {"value", "A1"}}, "KivoPreviewerNotification");
    EXPECT_EQ(r.currentCustomerID(), "A1");
    r.toggleRecording(nullptr);
    ASSERT_TRUE(kivotest::waitUntil([&] { return r.isRecording(); }));
    post({{"action", "newCustomerSittingStarted"}, {"value", "a1"}}, "kivoXNotification");
    // The same id in another case counts as the same customer, so the take goes on.
    EXPECT_TRUE(r.isRecording()); // the same customer changes nothing
    post({{"action", "NEWCUSTOMERSITTINGSTARTED"}, {"value", "B2"}}, "kivoXNotification");
    // A different customer stops the running take and becomes the current one.
    EXPECT_FALSE(r.isRecording());
    EXPECT_EQ(r.currentCustomerID(), "B2");
}

TEST_F(RecorderTest, AScanStartsARecordingOrAsksWhileOneRuns) {
    MyRecorderController& r = start();
    // The scanned code is trimmed, stored as the rename string and used at once to start a take.
    center.post("NewCustomerId", QVariantMap{{"newBarcode", " 77 "}});
    ASSERT_TRUE(kivotest::waitUntil([&] { return r.isRecording(); }));
    EXPECT_EQ(r.currentCustomerID(), "77");
    EXPECT_EQ(defaults->stringForKey(sPrefRenameStringKey), "77");

    // Scanning the same customer again asks whether to stop, and the default keeps recording.
    center.post("NewCustomerId", QVariantMap{{"newBarcode", "77"}}); // default: "Keep Recording"
    EXPECT_EQ(alerts.shown.back().messageText, "WARNING - Do YOU WANT TO STOP CURRENT RECORDING???");
    EXPECT_TRUE(r.isRecording());

    const QString first = r.recordedMoviePath();
    QTest::qWait(1100);                                              // scratch names change by the second
    // A different code asks whether to start a new session, and the default stops this take and
    // starts one for 88.
    center.post("NewCustomerId", QVariantMap{{"newBarcode", "88"}}); // default: "Start NEW Recording Session"
    EXPECT_EQ(alerts.shown.back().messageText, "WARNING - DO YOU WANT TO EXISTING RECORDING FIRST???");
    ASSERT_TRUE(kivotest::waitUntil([&] { return r.recordedMoviePath() != first; }));
    EXPECT_EQ(r.currentCustomerID(), "88");
    EXPECT_TRUE(r.isRecording());

    alerts.queueAnswer(AlertOtherReturn); // "STOP Recording"
    center.post("NewCustomerId", QVariantMap{{"newBarcode", "88"}});
    EXPECT_TRUE(kivotest::waitUntil([&] { return !r.isRecording(); }));
}

TEST_F(RecorderTest, AScannerQuestionAnsweredAfterTheRecordingChangedIsDropped) {
    // Held questions let the test change the recording before answering, and so check that each
    // answer is tied to the take it asked about.
    alerts.holdSheets = true;
    MyRecorderController& r = start();
    center.post("NewCustomerId", QVariantMap{{"newBarcode", "77"}});
    ASSERT_TRUE(kivotest::waitUntil([&] { return r.isRecording(); }));

    // "Start NEW Recording Session" after the recording was stopped starts nothing.
    center.post("NewCustomerId", QVariantMap{{"newBarcode", "88"}});
    ASSERT_EQ(alerts.alertUp()->messageText, "WARNING - DO YOU WANT TO EXISTING RECORDING FIRST???");
    // The take is stopped before the answer, so "Start NEW Recording Session" finds nothing to
    // replace and customer 77 stays.
    r.toggleRecording(nullptr);
    EXPECT_TRUE(alerts.answerAlertUp("Start NEW Recording Session"));
    QTest::qWait(50);
    EXPECT_FALSE(r.isRecording());
    EXPECT_EQ(r.currentCustomerID(), "77");

    // "STOP Recording" asked about one take does not stop the next one.
    {
        kivotest::LogCapture log;
        r.toggleRecording(nullptr);
        ASSERT_TRUE(kivotest::waitUntil([&] { return log.contains("Recording into"); }));
    }
    center.post("NewCustomerId", QVariantMap{{"newBarcode", "77"}});
    ASSERT_EQ(alerts.alertUp()->messageText, "WARNING - Do YOU WANT TO STOP CURRENT RECORDING???");
    // Stopping and restarting makes a new take, so a STOP answer asked about the old one leaves
    // the new one running.
    r.toggleRecording(nullptr);
    r.toggleRecording(nullptr);
    EXPECT_TRUE(alerts.answerAlertUp("STOP Recording"));
    EXPECT_TRUE(r.isRecording());

    // Answered while the take it asked about still runs, it acts.
    center.post("NewCustomerId", QVariantMap{{"newBarcode", "77"}});
    EXPECT_TRUE(alerts.answerAlertUp("STOP Recording"));
    EXPECT_FALSE(r.isRecording());
}

TEST_F(RecorderTest, ARecordingBelongsToTheCustomerOfItsStart) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    MyRecorderController& r =
        start({SystemCaptureDevices::testPatternCamera(), SystemCaptureDevices::testToneMicrophone()});
    ASSERT_NE(r.movieFileOutput(), nullptr);
    QSignalSpy finished(r.movieFileOutput(), &MovieFileOutput::didFinishRecordingToOutputFile);
    const QString folder = root.filePath("pos");
    post({{"action", "SetCustomerID"}, {"customerID", "A7"}, {"folderPath", folder}});
    post({{"action", "StartRecording"}});
    QTest::qWait(1200);
    // The next customer is announced while the first one's movie is still recording.
    post({{"action", "SetCustomerID"}, {"customerID", "B8"}, {"folderPath", folder}});
    post({{"action", "StopRecording"}});
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(folder + "/A7_001.mp4"); }, 10000));
    // The take is placed under A7, the customer when it started, even though B8 was announced
    // before the stop.
    EXPECT_FALSE(QFileInfo::exists(folder + "/B8_001.mp4"));
    // The thumbnail maker gets the placed movie as both the movie and the destination.
    EXPECT_TRUE(thumbnails.contains(folder + "/A7_001.mp4|" + folder + "/A7_001.mp4"));
    EXPECT_TRUE(kivotest::waitUntil([&] { return statuses.contains("statusMovieThumbnailCreated"); }));
    EXPECT_TRUE(statuses.contains("statusIsRecording"));

    QTest::qWait(1000);
    post({{"action", "StartRecording"}});
    QTest::qWait(1000);
    post({{"action", "StopRecording"}});
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(folder + "/B8_001.mp4"); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(folder + "/A7_001.mp4"));
    EXPECT_TRUE(QDir(folder).entryList({".kivo-partial*"}, QDir::Hidden | QDir::Files).isEmpty());
    // Placement copies the take and leaves the scratch recording in the working folder.
    EXPECT_TRUE(QFileInfo::exists(r.recordedMoviePath())); // the scratch file stays
}

TEST_F(RecorderTest, ATakeRecordedOverIsPlacedBesideTheFirst) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    start({SystemCaptureDevices::testPatternCamera(), SystemCaptureDevices::testToneMicrophone()});
    const QString folder = root.filePath("pos");
    post({{"action", "SetCustomerID"}, {"customerID", "D1"}, {"folderPath", folder}});
    post({{"action", "StartRecording"}});
    QTest::qWait(2000);
    post({{"action", "StopRecording"}});
    // Started again at once: the first take is not placed yet, and is still seen.
    alerts.queueAnswer(AlertOtherReturn); // "YES - Record Over"
    // The first take is still being placed, yet it already counts as existing, so the station asks
    // before recording over it.
    post({{"action", "StartRecording"}});
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "WARNING! A video file already exists for this customer [D1]");
    QTest::qWait(1000);
    post({{"action", "StopRecording"}});
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(folder + "/D1_001 1.mp4"); }, 10000));
    // The two-second first take keeps the plain name, and the one-second second take gets the " 1"
    // suffix.
    EXPECT_GT(kivotest::durationOf(folder + "/D1_001.mp4"), kivotest::durationOf(folder + "/D1_001 1.mp4"));
}

TEST_F(RecorderTest, TheSaveSheetNamesTheMovieAfterTheTypedName) {
    // With saving without prompting off and custom names on, a save sheet appears after the stop.
    defaults->setBool(false, sPrefAutoSaveWithoutPrompting);
    defaults->setBool(true, sPrefSaveMovieWithCustomName);
    MyRecorderController& r =
        start({SystemCaptureDevices::testPatternCamera(), SystemCaptureDevices::testToneMicrophone()});
    r.toggleRecording(nullptr);
    QTest::qWait(1000);
    r.toggleRecording(nullptr);
    ASSERT_TRUE(kivotest::waitUntil([&] { return r.saveSheet()->isVisible(); }, 10000));
    const QString scratchName = QFileInfo(r.recordedMoviePath()).fileName();
    defaults->setString("Zoe", sPrefRenameStringKey);
    r.saveSheet()->pressButtonWithTag(1);
    EXPECT_FALSE(r.saveSheet()->isVisible());
    EXPECT_TRUE(QFileInfo::exists(dailyFolder() + "/Zoe.mp4"));
    // The typed name names the placed movie, and the scratch copy is renamed with the typed name
    // as a prefix.
    EXPECT_TRUE(QFileInfo::exists(r.workingPath() + "/Zoe_" + scratchName));
}

TEST_F(RecorderTest, TwoStationsSharingAWorkingFolderNeverRecordIntoOneFile) {
    const QList<CaptureDevice> devices{SystemCaptureDevices::testPatternCamera(),
                                       SystemCaptureDevices::testToneMicrophone()};
    MyRecorderController& first = start(devices);
    // A second station on the same services shares the working folder; as a local, it is destroyed
    // before TearDown destroys the first.
    MyRecorderController second(services(), nullptr, std::make_shared<ListedDevices>(devices),
                                [](const QString& movie, const QString&) { return movie + ".jpg"; });
    second.showWindow();
    // Started within one second: the first writer has not opened its file yet when the second
    // chooses a name.
    first.toggleRecording(nullptr);
    second.toggleRecording(nullptr);
    ASSERT_TRUE(kivotest::waitUntil(
        [&] { return !first.recordedMoviePath().isEmpty() && !second.recordedMoviePath().isEmpty(); }));
    // Both start within the same second, when names built from the time alone would match, yet the
    // two scratch paths differ.
    EXPECT_NE(first.recordedMoviePath(), second.recordedMoviePath());
    QTest::qWait(1000);
    first.toggleRecording(nullptr);
    second.toggleRecording(nullptr);
    // The final wait lets both stops settle before the stations are destroyed.
    QTest::qWait(500);
}
