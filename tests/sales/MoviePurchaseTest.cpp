/*
 * Tests MoviePurchase against FakeSalesStation, a PurchaseHost that records pauses, next-customer
 * requests, the shown movie and the photo list. SetUp points the originals and to-be-burned
 * preferences into a temporary folder and creates the day folder. It then writes 12345_0930.mov
 * (content "movie"), makes it the station's current movie and only then builds the MoviePurchase,
 * so each test starts with a movie ready to buy. The tests cover the DVD path, a missing movie,
 * replacement by a trimmed movie, and burnVideo requests from the suite.
 */
#include "sales/MoviePurchase.h"
#include "platform/PrefKeys.h"
#include "platform/SheetController.h"
#include "sales/SuiteRequest.h"
#include "storage/FolderPaths.h"
#include "tests/support/StationServices.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using kivotest::waitUntil;

namespace {

// Reports itself as not a kiosk, and its bring-to-front and bring-to-back calls do nothing, so
// only movie, photos and the two counters show what the purchase did.
class FakeSalesStation : public PurchaseHost {
public:
    QWidget* salesWindow() override { return &window; }
    QString currentMovie() const override { return movie; }
    void showMovie(const QString& path) override { movie = path; }
    void pausePlayer() override { ++pauses; }
    void clearCurrentMovie() override { movie.clear(); }
    void findNextCustomer() override { ++nextCustomers; }
    bool isKiosk() const override { return false; }
    void bringToFront() override {}
    void bringToBack() override {}
    QStringList& kivoArrayOfPhotos() override { return photos; }

    QWidget window;
    QString movie;
    QStringList photos;
    int pauses = 0;
    int nextCustomers = 0;
};

class MoviePurchaseTest : public ::testing::Test, protected kivotest::StationServices {
protected:
    // The order matters: the daily folder paths are derived from the two preferences, so those are
    // set first, and the purchase is built last so it sees the prepared station and services.
    void SetUp() override {
        defaults->setString(root.path() + "/originals", sPrefOriginalVideosFolder);
        defaults->setString(root.path() + "/toBeBurned", sPrefToBeBurnedFolder);
        QDir().mkpath(getDailyFolderPathForMasterOriginalVideos(*defaults));
        station.movie =
            write(getDailyFolderPathForMasterOriginalVideos(*defaults) + "/12345_0930.mov", "movie");
        purchase = std::make_unique<MoviePurchase>(station, services());
    }
    // Returns the path so a test can create a file and keep its name in one expression.
    static QString write(const QString& path, const QByteArray& content) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    QTemporaryDir root;
    FakeSalesStation station;
    std::unique_ptr<MoviePurchase> purchase;
};

TEST_F(MoviePurchaseTest, DvdPathCopiesForTheBurnerAndFilesTheMovieAsPurchased) {
    // Without finding customers by ID the DVD path is taken whatever the USB and edit switches say.
    defaults->setBool(true, sPrefDoBurnUSBFlash);
    defaults->setBool(true, sPrefDoAllowMovieToBeEdited);
    const QString day = getDailyFolderPathForMasterOriginalVideos(*defaults);
    QDir().mkpath(getDailyFolderPathForToBeBurnedFolder(*defaults));
    // A file of the same name already waits in the burn folder, so the copy must take the name
    // "12345_0930 1.mov" instead of replacing it.
    write(getDailyFolderPathForToBeBurnedFolder(*defaults) + "/12345_0930.mov", "earlier");

    purchase->doPurchaseMovie();
    EXPECT_EQ(station.pauses, 1);
    EXPECT_TRUE(station.movie.isEmpty());
    EXPECT_EQ(purchase->editor(), nullptr);
    EXPECT_EQ(kivotest::contentsOf(getDailyFolderPathForToBeBurnedFolder(*defaults) + "/12345_0930 1.mov"),
              "movie");
    EXPECT_EQ(kivotest::contentsOf(day + "/_Purchased/12345_0930.mov"), "movie");
    EXPECT_FALSE(QFileInfo::exists(day + "/12345_0930.mov"));
    // Counting hidden files as well shows the burn folder holds exactly the earlier file and the
    // new copy, with nothing else left behind.
    EXPECT_EQ(
        QDir(getDailyFolderPathForToBeBurnedFolder(*defaults)).entryList(QDir::Files | QDir::Hidden).size(),
        2);

    ASSERT_TRUE(purchase->movieSavedPanel().isVisible());
    // Tag 1 closes the panel and leads to findNextCustomer, which is awaited because it happens
    // after the press returns.
    purchase->movieSavedPanel().pressButtonWithTag(1);
    EXPECT_FALSE(purchase->movieSavedPanel().isVisible());
    EXPECT_TRUE(waitUntil([&] { return station.nextCustomers == 1; }));
}

// The current movie points at a file that does not exist, so the purchase must stop before pausing
// the player or showing the saved panel.
TEST_F(MoviePurchaseTest, AMissingMovieIsReportedAndNothingMoves) {
    station.movie = root.path() + "/gone.mov";
    purchase->doPurchaseMovie();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "No Selected Movie To Purchase.");
    EXPECT_TRUE(alerts.shown[0].informativeText.endsWith("[" + root.path() + "/gone.mov]"));
    EXPECT_EQ(alerts.beeps, 1);
    EXPECT_EQ(station.pauses, 0);
    EXPECT_FALSE(purchase->movieSavedPanel().isVisible());
}

// The trimmed file takes the original's name and place, and a leftover "_t" sibling of the
// original is removed; a second call finds no trimmed file, returns false and leaves the content
// "trimmed" as it was.
TEST_F(MoviePurchaseTest, TheTrimmedMovieTakesTheOriginalsNameAndPlace) {
    const QString movie = station.movie;
    const QString stale = write(QFileInfo(movie).path() + "/12345_0930_t.mov", "stale");
    const QString trimmed = write(root.path() + "/trimmedVideoOutput.mp4", "trimmed");
    EXPECT_TRUE(MoviePurchase::replaceMovieWithTrimmed(trimmed, movie));
    EXPECT_EQ(kivotest::contentsOf(movie), "trimmed");
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(trimmed));
    // Without a trimmed movie the original stays.
    EXPECT_FALSE(MoviePurchase::replaceMovieWithTrimmed(trimmed, movie));
    EXPECT_EQ(kivotest::contentsOf(movie), "trimmed");
}

// The first request shows its movie and sets the photo list to its one source item. Tag 99 closes
// the panel without a next-customer request, unlike tag 1 above. An empty source list keeps the
// earlier photos. A missing movie from "POS.app" yields an alert that names the sender and lists
// both problems.
TEST_F(MoviePurchaseTest, BurnVideoRequestsKeepThePhotoListUnlessGivenANewOne) {
    defaults->setBool(true, sPrefInterfaceWithKivo);
    const auto request = [](const QVariantMap& info) { return SuiteRequest::fromUserInfo(info); };
    const QString movie = station.movie;
    station.movie.clear();
    purchase->handleBurnVideoRequest(
        request({{"action", "burnVideo"}, {"movieFile", movie}, {"sourceItem", "/p/one.jpg"}}));
    EXPECT_EQ(station.movie, movie);
    EXPECT_EQ(station.photos, QStringList{"/p/one.jpg"});
    ASSERT_TRUE(waitUntil([&] { return purchase->movieSavedPanel().isVisible(); }));
    purchase->movieSavedPanel().pressButtonWithTag(99);
    EXPECT_EQ(station.nextCustomers, 0);

    const QString second =
        write(getDailyFolderPathForMasterOriginalVideos(*defaults) + "/777_1000.mov", "movie");
    purchase->handleBurnVideoRequest(
        request({{"action", "burnVideo"}, {"movieFile", second}, {"sourceItem", QVariantList{}}}));
    EXPECT_EQ(station.photos, QStringList{"/p/one.jpg"});

    purchase->handleBurnVideoRequest(request(
        {{"action", "burnVideo"}, {"movieFile", root.path() + "/none.mov"}, {"senderApp", "POS.app"}}));
    ASSERT_FALSE(alerts.shown.empty());
    EXPECT_EQ(alerts.shown.back().messageText, "Got Notification from [POS.app]...");
    EXPECT_TRUE(alerts.shown.back().informativeText.contains("< ERROR: Movie File Does NOT Exist !!! >"));
    EXPECT_TRUE(alerts.shown.back().informativeText.contains("<No SourceItem Specified OR Empty>"));
}

} // namespace
