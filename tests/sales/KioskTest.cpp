// The kiosk: the window over the screen(s), a scanned barcode finding and playing a movie, the
// self-closing message for an unknown ID, the play/pause images and the start-up test movie.
#include "SalesFixture.h"

#include "platform/SheetController.h"

#include <QPushButton>
#include <QScreen>

using KioskTest = SalesFixture;

namespace {
// The map goes as the notification's object, not as user info, just as a scanner would deliver the
// new customer ID.
void scan(NotificationCenter& center, const QVariantMap& object) {
    center.post(kNewCustomerId, object);
}
} // namespace

// The movie is found by the ID "4711" before its first underscore; the result arrives later, so
// the test polls with waitUntil instead of checking at once.
TEST_F(KioskTest, AScannedBarcodeFindsAndShowsTheCustomersMovie) {
    const QString movie = addMovie("4711_1.mp4");
    auto& k = startKiosk();
    scan(center, {{"newBarcode", "4711"}});
    ASSERT_TRUE(kivotest::waitUntil([&] { return k.currentMovie() == movie; }));
    EXPECT_EQ(defaults->stringForKey(sPrefSalesQTMovie), movie);
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->loaded, QStringList{movie});
    // No alert shows the found movie did not fall into the unknown-ID path.
    EXPECT_TRUE(alerts.shown.empty());
}

// No movie was added, so "0815" matches nothing and the kiosk must report it instead of showing a
// movie.
TEST_F(KioskTest, AnUnknownIdRaisesAMessageThatClosesItself) {
    auto& k = startKiosk();
    scan(center, {{"newBarcode", "0815"}});
    ASSERT_TRUE(kivotest::waitUntil([&] { return !alerts.shown.empty(); }));
    const Alert& alert = alerts.shown.front();
    EXPECT_EQ(alert.messageText, "UNABLE TO FIND YOUR VIDEO.");
    EXPECT_TRUE(alert.informativeText.contains("Unable To Find Your VideoID[0815] at this time."));
    EXPECT_EQ(alert.autoCloseSeconds, SalesStationKioskWindowController::kAlertTimeOutSeconds);
    EXPECT_EQ(alerts.beeps, 1);
    EXPECT_EQ(defaults->stringForKey(cPrefErrorMessage), "Unable To Find Movie with ID = [0815]");
    EXPECT_EQ(k.currentMovie(), "");
}

// The three posts give the wrong key, a list instead of a string, and a bare string instead of a
// map; none of them may start a search, and qWait gives any queued handling time to run.
TEST_F(KioskTest, BarcodeNotificationsWithoutABarcodeDoNothing) {
    addMovie("4711_1.mp4");
    auto& k = startKiosk();
    scan(center, {{"barcode", "4711"}});
    scan(center, {{"newBarcode", QVariantList{"4711"}}});
    center.post(kNewCustomerId, "4711");
    QTest::qWait(100);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(k.currentMovie(), "");
}

// A senderApp naming this application is recognised regardless of case and ignored, while the same
// request from "Previewer" plays; post waits after posting, so each check sees the result at once.
TEST_F(KioskTest, VideoRequestsFromOurselvesAreIgnored) {
    const QString movie = addMovie("4711_1.mp4");
    auto& k = startKiosk();
    post({{"action", "playvideofile"}, {"moviepath", movie}, {"senderApp", "KIVO-VIDEO.APP"}},
         kKivoNotificationForVideo);
    EXPECT_EQ(k.currentMovie(), "");
    post({{"action", "playvideofile"}, {"moviepath", movie}, {"senderApp", "Previewer"}},
         kKivoNotificationForVideo);
    EXPECT_EQ(k.currentMovie(), movie);
}

TEST_F(KioskTest, ThePlayPauseButtonFollowsThePlayer) {
    auto& k = startKiosk();
    auto* button = k.outlet<QPushButton>("ibPlayPauseButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("imageName").toString(), "Play_button");
    // The command is matched without regard to case, since both spellings below take effect.
    center.post(kAVMovieViewNotificaiton, {}, {{"command", "SetAsPauseButton"}});
    EXPECT_EQ(button->property("imageName").toString(), "Pause_button");
    EXPECT_TRUE(button->styleSheet().contains("Pause_button_on.png"));
    center.post(kAVMovieViewNotificaiton, {}, {{"command", "setasplaybutton"}});
    EXPECT_EQ(button->property("imageName").toString(), "Play_button");

    int toggles = 0;
    QObject listener;
    center.addObserver(&listener, kPlayMovieNotification, [&](const Notification&) { ++toggles; });
    // A click must post exactly one play notification, which the counting observer above records.
    button->click();
    EXPECT_EQ(toggles, 1);
}

TEST_F(KioskTest, TheWindowCoversTheChosenScreenAndTheSettingsOpenOnRequest) {
    auto& k = startKiosk();
    // The kiosk takes the available geometry of the last screen in Qt's list, which is the only
    // screen on a single-screen machine.
    EXPECT_EQ(k.window()->geometry(), QGuiApplication::screens().last()->availableGeometry());
    center.post(kOpenSalesPreferenceNotification);
    ASSERT_TRUE(k.salesPrefWindow()->isVisible());
    k.salesPrefWindow()->pressButtonWithTag(1);
    EXPECT_FALSE(k.salesPrefWindow()->isVisible());
}

// The preference names gs.mov, but both files are created empty beside the bundle and the mp4 is
// expected, matching the mp4-first lookup of KioskTestVideo.
TEST_F(KioskTest, TheTestMovieBesideTheBundlePlaysAtStart) {
    defaults->setBool(true, sPrefTestGreenScreenFF);
    defaults->setString("gs.mov", sPrefDefaultGSTestVideoFileName);
    const QString beside = Bundle::containingFolder();
    for (const char* name : {"gs.mov", "gs.mp4"})
        QFile(beside + "/" + name).open(QIODevice::WriteOnly);
    auto& k = startKiosk();
    ASSERT_TRUE(kivotest::waitUntil([&] { return !k.currentMovie().isEmpty(); }));
    EXPECT_EQ(k.currentMovie(), beside + "/gs.mp4");
}
