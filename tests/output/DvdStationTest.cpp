/*
 * Exercises the DVD output station at three levels: BurnQueue's choice of the oldest queued movie
 * and where it is copied, DiscHandOver's disc titles and script replies, and the window controller
 * driven end to end. The fixture builds a temporary bundle whose libexec holds two shell scripts.
 * Each script appends its name and arguments to a calls file and prints a reply file that the test
 * writes. The folder preferences all point into the temporary root. Controller tests call start(),
 * write movies into the daily queue folder, and fire actions by name or by direct call. They then
 * read the station's JSON state, the script calls, the spoken texts, the preview players and the
 * fixture's alert and notification services.
 */
#include "output/BurnQueue.h"
#include "output/DiscHandOver.h"
#include "output/DvdStationWindowController.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/PrefKeys.h"
#include "platform/Workspace.h"
#include "storage/FolderPaths.h"
#include "tests/player/FakeMoviePlayer.h"
#include "tests/support/StationServices.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Truncates any existing file. A failing ASSERT here returns only from this helper, so the calling
// test carries on.
void writeFile(const QString& path, const QByteArray& content = "movie") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Opens the file read-write so its modification time can be set. Tests use this time to decide
// which movie counts as oldest.
void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Hidden files are included and the list is sorted by name, so comparing it with a literal list
// gives a stable result.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Of the five queue entries, only a.mov and b.mov are candidates; .DS_Store, temp_c.mov and the
// folder.mov directory are not. b.mov (9:00) is older than a.mov (10:00), so b.mov is taken first.
// Because done already holds b.mov, the finished name becomes "b 1.mov" and the earlier file
// stays. The second take finds a.mov already in scratch and writes "a 1.mov". After that the queue
// still has entries but none qualifies, so the result is NoCandidate. A truly empty folder gives
// Empty with count 0, and a missing one gives NoFolder with count -1.
TEST(BurnQueue, CountsCandidatesAndTakesTheOldestIntoFreeNames) {
    QTemporaryDir root;
    const QString queue = root.filePath("queue"), scratch = root.filePath("scratch"),
                  done = root.filePath("done");
    for (const QString& f : {queue, scratch, done})
        QDir().mkpath(f);
    const QDate day(2026, 12, 12);
    writeFile(queue + "/a.mov");
    setModified(queue + "/a.mov", QDateTime(day, QTime(10, 0)));
    writeFile(queue + "/b.mov");
    setModified(queue + "/b.mov", QDateTime(day, QTime(9, 0)));
    writeFile(queue + "/.DS_Store");
    writeFile(queue + "/temp_c.mov");
    QDir().mkpath(queue + "/folder.mov");
    writeFile(done + "/b.mov", "an earlier customer's movie");

    EXPECT_EQ(BurnQueue::count(queue).count, 2);
    const BurnQueue::Taken first = BurnQueue::takeOldest(queue, scratch, done);
    ASSERT_EQ(first.outcome, BurnQueue::Take::Taken);
    EXPECT_EQ(first.scratchCopy, scratch + "/b.mov");
    EXPECT_EQ(first.finished, done + "/b 1.mov");
    EXPECT_EQ(namesIn(done), (QStringList{"b 1.mov", "b.mov"}));
    EXPECT_EQ(BurnQueue::count(queue).count, 1);

    writeFile(scratch + "/a.mov", "an older scratch copy");
    EXPECT_EQ(BurnQueue::takeOldest(queue, scratch, done).scratchCopy, scratch + "/a 1.mov");
    EXPECT_EQ(BurnQueue::takeOldest(queue, scratch, done).outcome, BurnQueue::Take::NoCandidate);

    const QString empty = root.filePath("empty");
    QDir().mkpath(empty);
    EXPECT_TRUE(BurnQueue::count(empty).empty);
    EXPECT_EQ(BurnQueue::count(empty).count, 0);
    EXPECT_EQ(BurnQueue::takeOldest(empty, scratch, done).outcome, BurnQueue::Take::Empty);
    EXPECT_EQ(BurnQueue::count(root.filePath("missing")).count, -1);
    EXPECT_EQ(BurnQueue::takeOldest(root.filePath("missing"), scratch, done).outcome,
              BurnQueue::Take::NoFolder);
}

// The title takes the file name up to its first underscore, upper-cased, followed by '+' and the
// default format's text, so "x_y_z 1" gives "X". A name with no underscore, such as "abc-1", gets
// "ME" instead.
TEST(DiscHandOver, TitleFromTheMoviesBaseId) {
    const struct {
        const char* movie;
        const char* title;
    } cases[] = {{"/s/12345_001.mov", "12345+Santa at The Arbor"},
                 {"/s/abc-1.mov", "ME+Santa at The Arbor"},
                 {"/s/ab_c.mov", "AB+Santa at The Arbor"},
                 {"/s/x_y_z 1.mov", "X+Santa at The Arbor"}};
    for (const auto& c : cases)
        EXPECT_EQ(DiscHandOver::discTitle(c.movie, kDefaultDvdTitleFormat), c.title) << c.movie;
}

// A reply counts as success only if it reads "success" in any case once surrounding spaces and
// line ends are dropped; "success!" and an empty reply fail. Only replies reading "task failed."
// in any case call the beep callback, once each.
TEST(DiscHandOver, OnlySuccessCountsAndAFailedRunBeeps) {
    const struct {
        const char* output;
        bool success;
        int beeps;
    } cases[] = {{"success", true, 0},       {"Success\n", true, 0},      {"\r\nSUCCESS\r\n", true, 0},
                 {"ok", false, 0},           {"success!", false, 0},      {"", false, 0},
                 {"Task failed.", false, 1}, {"task FAILED.\n", false, 1}};
    for (const auto& c : cases) {
        int beeps = 0;
        EXPECT_EQ(DiscHandOver::processResponseFromScript(c.output, [&] { ++beeps; }), c.success) << c.output;
        EXPECT_EQ(beeps, c.beeps) << c.output;
    }
}

// An output station on private services and folders, with burn scripts of the test's own that
// answer what the test tells them and record how they were called.
class DvdStationTest : public ::testing::Test, public kivotest::StationServices {
protected:
    // The bundle's share links to the real share folder, so the station's resources load from the
    // temporary bundle. Each script appends "<name> <args>" to root/calls and prints
    // root/<name>.answer, which means answer() decides what the next run replies. Both scripts
    // start out replying "success".
    void SetUp() override {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        const QString bundle = root.filePath("Kivo-Video.app");
        QDir().mkpath(bundle + "/libexec");
        QFile::link(Bundle::shareFolder(), bundle + "/share");
        Bundle::setBundlePath(bundle);
        for (const char* script : {"burnToast.scpt", "quitToast.scpt"}) {
            const QString path = bundle + "/libexec/" + script;
            writeFile(path, QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\ncat '%3.answer'\n")
                                .arg(script, root.filePath("calls"), root.filePath(script))
                                .toUtf8());
            // A script that is not user-executable cannot be run as a program.
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeUser);
            answer(script, "success\n");
        }
        // queue() and finished() build today's folder names with this date format.
        defaults->setString("yyyyMMdd", sPrefDailyDateFormat);
        defaults->setString(root.filePath("ToBeBurned"), sPrefToBeBurnedFolder);
        defaults->setBool(true, sPrefToBeBurnedFolderIsValid);
        defaults->setString(root.filePath("Finished"), sPrefFinishedDvdFolder);
        defaults->setBool(true, sPrefFinishedDvdFolderIsValid);
        defaults->setString(root.filePath("Stock"), sPrefMasterDvdFolderFolder);
        defaults->setString(root.filePath("Scratch"), sPrefLocalWorkingFolder);
        defaults->setString("LeadIn.mov", sPrefBeginningChapterName);
        defaults->setString("LeadOut.mov", sPrefEndingChapterName);
        QDir().mkpath(root.filePath("Stock"));
        // Empty files named after the chapter preferences, so the start-up check finds both
        // required lead movies in the stock folder.
        writeFile(root.filePath("Stock/LeadIn.mov"));
        writeFile(root.filePath("Stock/LeadOut.mov"));
    }
    // The station is destroyed while the bundle path and the temporary root still exist.
    void TearDown() override {
        station.reset();
        Bundle::setBundlePath({});
    }
    void answer(const QString& script, const QByteArray& text) {
        writeFile(root.filePath(script + ".answer"), text);
    }
    // One line per script run. A run with no arguments still has the space after its name, which
    // is why expected quit calls end in a space.
    QStringList calls() const { return kivotest::linesOf(root.filePath("calls")); }
    QString queue() const { return getDailyFolderPathForToBeBurnedFolder(*defaults); }
    QString finished() const { return getDailyFolderPathForFinishedDvds(*defaults); }

    // The speech callback records each spoken text. The player factory records each player it
    // makes as a QPointer, so an entry reads null once its player is deleted. Tests call this
    // after any setup that the start-up checks should see.
    DvdStationWindowController& start() {
        station = std::make_unique<DvdStationWindowController>(
            services(), nullptr, [this](const QString& text) { spoken << text; },
            [this] {
                players << new FakeMoviePlayer;
                return players.back().data();
            });
        station->showWindow();
        return *station;
    }
    QJsonObject state() const { return station->stationActions().state(); }
    // Polls the station's reported queue count until it equals count, or returns false when
    // waitUntil's time limit runs out.
    bool waitForQueue(int count) {
        return kivotest::waitUntil([&] { return state().value("queue").toInt() == count; });
    }

    QTemporaryDir root;
    QStringList spoken;
    QList<QPointer<FakeMoviePlayer>> players; // the preview's, one per movie shown
    std::unique_ptr<DvdStationWindowController> station;
};

// 777_001 is made 60 s older, so it is the one taken. The first press runs the quit script, copies
// the movie to finished and scratch, then burns. The burn replies "ok", so the movie stays
// pending. The second press burns the same scratch copy again without quitting first and without
// taking 12345_001. "Success" then clears pending. Each burn passes the title, lead-in, movie and
// lead-out in that order.
TEST_F(DvdStationTest, AFailedBurnLeavesTheMoviePendingAndTheNextPressRetriesIt) {
    start();
    writeFile(queue() + "/12345_001.mov");
    writeFile(queue() + "/777_001.mov");
    setModified(queue() + "/777_001.mov", QDateTime::currentDateTime().addSecs(-60));
    answer("burnToast.scpt", "ok\n");

    station->stationActions().trigger("doFindNextMovieAndBurn");
    const QString scratchCopy = root.filePath("Scratch/777_001.mov");
    EXPECT_TRUE(state().value("pending").toBool());
    EXPECT_EQ(state().value("currentMovie").toString(), scratchCopy);
    EXPECT_TRUE(QFile::exists(finished() + "/777_001.mov"));
    EXPECT_TRUE(QFile::exists(scratchCopy));

    answer("burnToast.scpt", "Success\n");
    station->stationActions().trigger("doFindNextMovieAndBurn");
    EXPECT_FALSE(state().value("pending").toBool());
    const QString burn =
        QStringLiteral("burnToast.scpt 777+Santa at The Arbor %1 %2 %3")
            .arg(root.filePath("Stock/LeadIn.mov"), scratchCopy, root.filePath("Stock/LeadOut.mov"));
    EXPECT_EQ(calls(), (QStringList{"quitToast.scpt ", burn, burn}));
    EXPECT_TRUE(QFile::exists(queue() + "/12345_001.mov")); // the newer one still waits
}

// Both a plain refusal and "Task failed." from the quit script end the action before the movie
// leaves the queue. Nothing is pending afterwards and the burn script is never run. The "Task
// failed." reply is the one that beeps.
TEST_F(DvdStationTest, ABurnerThatWillNotQuitStopsTheDiscActionBeforeAnythingMoves) {
    start();
    writeFile(queue() + "/1_a.mov");
    for (const QByteArray& refusal : {QByteArray("busy\n"), QByteArray("Task failed.\n")}) {
        answer("quitToast.scpt", refusal);
        station->doFindNextMovieAndBurn();
        EXPECT_TRUE(QFile::exists(queue() + "/1_a.mov"));
        EXPECT_FALSE(state().value("pending").toBool());
    }
    EXPECT_EQ(alerts.beeps >= 1, true); // "Task failed." beeps
    EXPECT_EQ(calls(), (QStringList{"quitToast.scpt ", "quitToast.scpt "}));
}

// The flash action copies the oldest movie to scratch. It then posts it on the distributed centre
// with sourceItem, destSubFolder "/" and the bundle name as senderApp. No script runs and nothing
// stays pending, but the movie is loaded into a new preview player. With the queue now empty, a
// second press raises the "no new movie" alert and posts nothing. The 100 ms wait gives a late
// post time to show up.
TEST_F(DvdStationTest, TheFlashActionHandsTheOldestMovieToTheFlashWriter) {
    QVariantMap received;
    QString object;
    QObject owner;
    distributed->addObserver(&owner, "KivoFlashDriveNotification", [&](const Notification& n) {
        received = n.userInfo;
        object = n.object.toString();
    });
    start();
    writeFile(queue() + "/55_001.mov");
    station->stationActions().trigger("doFindNextMovieAndBurnUSBFlashDrive");
    ASSERT_TRUE(kivotest::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(object, "test");
    EXPECT_EQ(received.value("sourceItem").toStringList(), QStringList{root.filePath("Scratch/55_001.mov")});
    EXPECT_EQ(received.value("destSubFolder").toString(), "/");
    EXPECT_EQ(received.value("senderApp").toString(), "Kivo-Video.app");
    EXPECT_FALSE(state().value("pending").toBool());
    EXPECT_TRUE(calls().isEmpty()); // no burn scripts for a flash drive
    ASSERT_EQ(players.size(), 1);   // the movie taken is shown in the preview
    EXPECT_EQ(players[0]->loaded, QUrl::fromLocalFile(root.filePath("Scratch/55_001.mov")));

    // Nothing left: the alert, and no hand-over.
    received.clear();
    station->doFindNextMovieAndBurnUSBFlashDrive();
    ASSERT_FALSE(alerts.shown.empty());
    EXPECT_EQ(alerts.shown.back().informativeText,
              "NO New Movie To Process, Yet...\rPlease Try Again Later...");
    QTest::qWait(100);
    EXPECT_TRUE(received.isEmpty());
}

// Once started, the watcher installs on today's queue folder. The first count of an empty queue
// beeps twice and says nothing aloud. A movie written afterwards raises the count to 1, speaks
// "Movie Folder Changed" and sets the status text to "1".
TEST_F(DvdStationTest, TheWatcherRecountsAndAnnouncesEachChange) {
    start();
    ASSERT_TRUE(waitForQueue(0));
    ASSERT_TRUE(
        kivotest::waitUntil([&] { return state().value("watcher").toObject().value("installed").toBool(); }));
    EXPECT_EQ(state().value("watcher").toObject().value("path").toString(), queue());
    EXPECT_TRUE(spoken.isEmpty()); // the first count is silent
    EXPECT_EQ(alerts.beeps, 2);    // an empty queue: one for the folder, one for the count
    EXPECT_EQ(state().value("status").toString(), "0");

    writeFile(queue() + "/9_001.mov");
    ASSERT_TRUE(waitForQueue(1));
    EXPECT_TRUE(kivotest::waitUntil([&] { return spoken.contains("Movie Folder Changed"); }));
    EXPECT_EQ(state().value("status").toString(), "1");
}

// The movie taken last plays in the player library's view, in the place of the layout's movie view.
TEST_F(DvdStationTest, ThePreviewShowsEachMovieTakenInThePlayersView) {
    // 2_001 is made older, so it is taken first. The layout's placeholder is hidden in favour of
    // playerView. Each movie taken gets a new FakeMoviePlayer, and preview moves from "loading" to
    // "ready" only when that player finishes loading.
    start();
    writeFile(queue() + "/1_001.mov");
    writeFile(queue() + "/2_001.mov");
    setModified(queue() + "/2_001.mov", QDateTime::currentDateTime().addSecs(-60));
    QWidget* placeholder = station->window()->findChild<QWidget*>("_myQTMovieView");
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(state().value("preview").toString(), "none");

    station->doFindNextMovieAndBurnUSBFlashDrive();
    ASSERT_EQ(players.size(), 1);
    EXPECT_EQ(players[0]->loaded, QUrl::fromLocalFile(root.filePath("Scratch/2_001.mov")));
    QWidget* view = station->window()->findChild<QWidget*>("playerView");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisibleTo(station->window()));
    EXPECT_FALSE(placeholder->isVisibleTo(station->window()));
    EXPECT_EQ(state().value("preview").toString(), "loading");
    players[0]->finishLoading();
    EXPECT_EQ(state().value("preview").toString(), "ready");
    station->stationActions().trigger("doFindNextMovieAndBurnUSBFlashDrive");

    // The next movie gets a player of its own in the same view.
    ASSERT_EQ(players.size(), 2);
    EXPECT_EQ(players[1]->loaded, QUrl::fromLocalFile(root.filePath("Scratch/1_001.mov")));
    EXPECT_EQ(state().value("preview").toString(), "loading");
    // The second player reuses the one playerView rather than adding another.
    EXPECT_EQ(station->window()->findChildren<QWidget*>("playerView").size(), 1);
}

// Another movie in the stock folder does not satisfy the check. With both lead movies gone, the
// first alert names the stock folder and both missing files. Start-up also empties scratch,
// removing the old subfolder. With the scratch preference removed, the first alert names that
// preference key instead.
TEST_F(DvdStationTest, StartUpNamesWhatIsMissing) {
    QFile::remove(root.filePath("Stock/LeadIn.mov"));
    QFile::remove(root.filePath("Stock/LeadOut.mov"));
    writeFile(root.filePath("Stock/other.mov"));
    QDir().mkpath(root.filePath("Scratch/old"));
    start();
    ASSERT_FALSE(alerts.shown.empty());
    EXPECT_EQ(alerts.shown.front().messageText,
              "Missing Required Items in Folder:\r[" + root.filePath("Stock") + "]...");
    EXPECT_EQ(alerts.shown.front().informativeText, "Missing Required Movies: LeadIn.mov and LeadOut.mov");
    EXPECT_FALSE(QFileInfo::exists(root.filePath("Scratch/old"))); // the scratch folder starts empty
    station.reset();

    // Cleared so that the second start's first alert can be checked on its own.
    alerts.shown.clear();
    defaults->removeObjectForKey(sPrefLocalWorkingFolder);
    start();
    ASSERT_FALSE(alerts.shown.empty());
    EXPECT_TRUE(alerts.shown.front().messageText.contains("prefLocalWorkingFolder"));
}

} // namespace
