// The sales station's window: folders at set-up, the day's movies, the customer search, renaming,
// dropped files, the suite's requests, the green screen and what remote operation sees.
#include "SalesFixture.h"

#include "platform/SheetController.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>

using SalesStationTest = SalesFixture;

// An empty to-be-burned folder makes the folder settings invalid, so the station opens on tab 1
// and raises the folder alert.
TEST_F(SalesStationTest, InvalidFoldersBringTheFolderPageForwardAfterTheAlert) {
    defaults->setString("", sPrefToBeBurnedFolder);
    auto& s = start();
    ASSERT_TRUE(s.window());
    EXPECT_EQ(s.outlet<QTabWidget>("_myNSTabView")->currentIndex(), 1);
    EXPECT_TRUE(alertTexts().join("\n").contains("Please Point To Valid Folders..."));
}

// Start-up creates the day folders in both locations, clears a movie saved by an earlier run and
// leaves the player in "none".
TEST_F(SalesStationTest, SetUpMakesTheDaysFoldersAndStartsWithoutAMovie) {
    defaults->setString("/old/movie.mov", sPrefSalesQTMovie);
    auto& s = start();
    EXPECT_EQ(s.outlet<QTabWidget>("_myNSTabView")->currentIndex(), 0);
    EXPECT_TRUE(QFileInfo(dayFolder()).isDir());
    EXPECT_TRUE(QFileInfo(getDailyFolderPathForToBeBurnedFolder(*defaults)).isDir());
    EXPECT_EQ(defaults->stringForKey(sPrefSalesQTMovie), "");
    EXPECT_EQ(s.stationActions().state().value("player").toString(), "none");
}

// b.mov, backdated 300 seconds, is older than a.mov at 100, so it is offered first and loaded into
// the player.
TEST_F(SalesStationTest, NextCustomerSetsTheShownMovieAsideAndOffersTheNextOldest) {
    const QString older = addMovie("b.mov", 300);
    const QString newer = addMovie("a.mov", 100);
    auto& s = start();
    ASSERT_TRUE(s.getNextMovieToSell());
    EXPECT_EQ(s.currentMovie(), older);
    EXPECT_EQ(defaults->stringForKey(sPrefSalesQTMovie), older);
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->loaded, QStringList{older});

    // A movie of that name was set aside earlier: this one gets a safe name beside it.
    QDir().mkpath(dayFolder() + "/_NotPurchased");
    QFile(dayFolder() + "/_NotPurchased/b.mov").open(QIODevice::WriteOnly);
    ASSERT_TRUE(s.stationActions().trigger("doFindNextCustomer"));
    EXPECT_TRUE(QFile::exists(dayFolder() + "/_NotPurchased/b 1.mov"));
    EXPECT_EQ(s.currentMovie(), newer);

    // Both movies are gone from the day folder now, so the station clears the movie and its
    // preference, beeps once and says so.
    s.doFindNextCustomer();
    EXPECT_EQ(s.currentMovie(), "");
    EXPECT_EQ(defaults->stringForKey(sPrefSalesQTMovie), "");
    EXPECT_EQ(alerts.beeps, 1);
    EXPECT_EQ(alertTexts().last(), "Alert | There's NO More New Movies to Show...");
}

// An empty day folder makes the call return false and raises the "try again later" alert.
TEST_F(SalesStationTest, AnEmptyDayFolderSaysSoAndKeepsTheMovie) {
    auto& s = start();
    EXPECT_FALSE(s.getNextMovieToSell());
    EXPECT_EQ(alertTexts().last(), "Alert | NO New Movies to Show, Yet...\rPlease Try Again Later...");
}

// With find-by-ID on, the next-customer action opens the search sheet instead of setting the shown
// movie aside.
TEST_F(SalesStationTest, NextCustomerByIdOpensTheSearchAndMovesNothing) {
    defaults->setBool(true, sPrefFindNextCustomerById);
    const QString movie = addMovie("12_1.mov");
    auto& s = start();
    s.getNextMovieToSell();
    s.doFindNextCustomer();
    EXPECT_TRUE(QFile::exists(movie));
    EXPECT_EQ(s.currentMovie(), movie);
    ASSERT_TRUE(s.searchSheet());
    EXPECT_TRUE(s.searchSheet()->isVisible());
}

// The typed " abc123 " is trimmed and matched regardless of case, so ABC123_2.MOV is found and the
// jpg is not chosen. The result reaches the distributed bus as a playvideofile request, which the
// fixture records, and the sheet closes on its own.
TEST_F(SalesStationTest, TheSearchAnnouncesTheFoundMovieOrLeavesItsErrorOnTheSheet) {
    addMovie("abc123_1.jpg");
    const QString movie = addMovie("ABC123_2.MOV");
    auto& s = start();
    s.doSearchId();
    QTest::keyClicks(s.searchSheet()->panel()->findChild<QLineEdit*>("ibIdField"), " abc123 ");
    s.searchSheet()->pressButtonWithTag(1);
    ASSERT_TRUE(kivotest::waitUntil([&] { return !requests.isEmpty(); }));
    EXPECT_EQ(requests.first().value("moviepath").toString(), movie);
    EXPECT_EQ(requests.first().value("action").toString(), "playvideofile");
    EXPECT_TRUE(kivotest::waitUntil([&] { return !s.searchSheet()->isVisible(); }));
    // Only the kiosk takes "playvideofile": the plain station shows nothing.
    EXPECT_EQ(s.currentMovie(), "");
    EXPECT_FALSE(s.queryStarted());

    // Closing without a sender uses the ID from sPrefRenameStringKey. "999" matches nothing, so
    // the error is stored and the sheet stays open until the cancel tag is pressed.
    s.doSearchId();
    defaults->setString("999", sPrefRenameStringKey);
    s.closeSearchSheet(SalesStationWindowController::kNoSender);
    EXPECT_EQ(defaults->stringForKey(cPrefErrorMessage), "Unable To Find Movie with ID = [999]");
    EXPECT_TRUE(s.searchSheet()->isVisible());
    s.searchSheet()->pressButtonWithTag(SalesStationWindowController::kCancelTag);
    EXPECT_FALSE(s.searchSheet()->isVisible());
}

// Renaming with no movie only beeps; with 12345_0930.mov shown, ID 777 replaces the part before
// the underscore, and the saved preference follows the new path.
TEST_F(SalesStationTest, RenamingGivesTheMovieTheNewCustomerId) {
    addMovie("12345_0930.mov");
    auto& s = start();
    s.doRenameMovie();
    EXPECT_EQ(alerts.beeps, 1); // no movie yet
    s.getNextMovieToSell();
    s.doRenameMovie();
    ASSERT_TRUE(s.renameSheet()->isVisible());
    QTest::keyClicks(s.renameSheet()->panel()->findChild<QLineEdit*>("ibIdField"), "777");
    s.renameSheet()->pressButtonWithTag(1);
    EXPECT_EQ(s.currentMovie(), dayFolder() + "/777_0930.mov");
    EXPECT_EQ(defaults->stringForKey(sPrefSalesQTMovie), s.currentMovie());
    EXPECT_TRUE(QFile::exists(s.currentMovie()));
    EXPECT_FALSE(s.renameSheet()->isVisible());
}

// Of a dropped list only the first path is taken, here without the file existing; an empty drop
// beeps and keeps the current movie.
TEST_F(SalesStationTest, ADropShowsTheFirstFileOnly) {
    auto& s = start();
    center.post(kChangeMovie, QStringList{"/x/1.mov", "/x/2.mov"});
    EXPECT_EQ(s.currentMovie(), "/x/1.mov");
    EXPECT_EQ(defaults->stringForKey(sPrefSalesQTMovie), "/x/1.mov");
    center.post(kChangeMovie, QStringList{});
    EXPECT_EQ(alerts.beeps, 1);
    EXPECT_EQ(s.currentMovie(), "/x/1.mov");
}

// Status-only actions and SetCustomerID, whatever their case, raise no alert. An unknown action
// and a sender given as a list each raise one, waited for because such alerts are shown one after
// another. The movie file stays.
TEST_F(SalesStationTest, SuiteRequests) {
    const QString movie = addMovie("12_1.mov");
    auto& s = start();
    post({{"action", "playvideofile"}, {"moviepath", movie}, {"senderApp", "POS"}});
    EXPECT_EQ(s.currentMovie(), ""); // not a kiosk
    for (const char* action : {"SetCustomerID", "statusIsRecording", "GETSTATUS"})
        post({{"action", action}, {"senderApp", "POS"}});
    EXPECT_TRUE(alerts.shown.empty());

    post({{"action", "eraseEverything"}, {"senderApp", "POS"}});
    post({{"senderApp", QVariantList{1, 2}}});
    ASSERT_TRUE(kivotest::waitUntil([&] { return alerts.shown.size() == 2; }));
    EXPECT_EQ(alerts.shown[0].messageText, "Got Notification from [POS]...");
    EXPECT_TRUE(alerts.shown[0].informativeText.startsWith("Some CRAP userinfo -\n"));
    EXPECT_TRUE(alerts.shown[0].informativeText.contains("eraseEverything"));
    EXPECT_TRUE(QFile::exists(movie));
}

TEST_F(SalesStationTest, TheGreenScreenHidesAndShowsTheMovie) {
    auto& s = start();
    center.post(kChangeMovie, QStringList{addMovie("12_1.mov")});
    ASSERT_TRUE(playback);
    EXPECT_EQ(s.playerState(), "loading");
    // "gson" hides the view, an unknown command leaves it as it is, and "GSOFF" in capitals still
    // shows it again.
    for (const auto& [cmd, hidden] : {std::pair{"gson", true}, {"bogus", true}, {"GSOFF", false}}) {
        center.post(kGreenScreenNotification, {}, {{"cmd", cmd}});
        EXPECT_EQ(playback->view()->isHidden(), hidden) << cmd;
    }
    // Declining the purchase closes the player, so its state returns to "none".
    s.doNotPurchaseMovie();
    EXPECT_EQ(s.playerState(), "none");
    EXPECT_EQ(s.currentMovie(), "");
}

TEST_F(SalesStationTest, FullScreenWithoutAPlayableMovieSaysWhy) {
    auto& s = start();
    s.doShowMovieFullScreen();
    center.post(kChangeMovie, QStringList{"/gone/12_1.mov"});
    s.doShowMovieFullScreen();
    // Alerts raised by requests from outside are shown one after the other.
    ASSERT_TRUE(kivotest::waitUntil([&] { return alerts.shown.size() == 2; }));
    EXPECT_EQ(alerts.shown[0].messageText, "No Selected Movie To Play.");
    EXPECT_TRUE(alerts.shown[0].informativeText.endsWith("[No Movie Selected]"));
    EXPECT_EQ(alerts.shown[1].messageText, "Selected Movie Item Moved or Deleted.");
    EXPECT_EQ(alerts.beeps, 2);
    // Only a reply of SUCCESS counts as success; any other reply beeps, which brings the count to
    // 3.
    EXPECT_TRUE(s.processResponseFromScript("SUCCESS\n"));
    EXPECT_FALSE(s.processResponseFromScript("Task failed.\n"));
    EXPECT_EQ(alerts.beeps, 3);
}

TEST_F(SalesStationTest, RemoteOperationRunsTheButtonsActionsAndReadsTheState) {
    auto& s = start();
    for (const char* action : {"doFindNextCustomer", "doSearchId", "doRenameMovie", "doPurchaseMovie",
                               "doShowMovieFullScreen", "bringToFront", "bringToBack", "playPauseToggle"})
        EXPECT_TRUE(s.stationActions().names().contains(action)) << action;
    center.post(kChangeMovie, QStringList{addMovie("12_1.mov")});
    // The fake player goes from "loading" to "playing", and fast forward raises the rate from 0 to
    // 2.
    s.stationActions().trigger("playPauseToggle");
    s.stationActions().trigger("fastForward");
    const QJsonObject state = s.stationActions().state();
    EXPECT_EQ(state.value("currentMovie").toString(), s.currentMovie());
    EXPECT_EQ(state.value("player").toString(), "playing");
    EXPECT_EQ(state.value("rate").toDouble(), 2.0);
    EXPECT_FALSE(state.value("searching").toBool());
}

// A plain station saves its frame under this key, ending in its width and height, after a short
// delay, and the next start restores the size. The kiosk instead covers the last screen, and 600
// ms later the saved frame is still unchanged.
TEST_F(SalesStationTest, TheWindowKeepsItsSizeAcrossStartsButTheKioskCoversItsScreen) {
    start().window()->setGeometry(0, 40, 800, 620);
    ASSERT_TRUE(kivotest::waitUntil(
        [&] { return defaults->stringForKey("WindowFrame SalesStationWindow").endsWith(" 800 620"); }));
    const QString saved = defaults->stringForKey("WindowFrame SalesStationWindow");
    station.reset();
    EXPECT_EQ(start().window()->size(), QSize(800, 620));
    station.reset();
    EXPECT_EQ(startKiosk().window()->geometry(), QGuiApplication::screens().last()->availableGeometry());
    QTest::qWait(600);
    EXPECT_EQ(defaults->stringForKey("WindowFrame SalesStationWindow"), saved);
}
