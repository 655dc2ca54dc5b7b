// The sales station's small jobs: the catalogue of the day's movies, movie names, the screen frame,
// the choice among search results, the kiosk's test movie and the reading of suite requests.
#include "sales/CustomerSearch.h"
#include "sales/KioskTestVideo.h"
#include "sales/MovieCatalogue.h"
#include "sales/MovieNames.h"
#include "sales/ScreenChoice.h"
#include "sales/SuiteRequest.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// ASSERT_TRUE inside this void helper only leaves the helper, so a failed open shows up as a
// failure but does not stop the calling test.
void touch(const QString& path, int secondsAgo = 0) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}
} // namespace

// Thumbnails ending in .jpg in any case, hidden files, temp-prefixed names and folders are skipped
// even though the hidden and temp files are older. notes.txt at 30 seconds is then the oldest,
// whatever its extension. Once it is removed, b.mov at 20 seconds wins over a.mov at 10.
TEST(MovieCatalogue, OffersTheOldestFileWhateverItsNameOrExtensionButNeverAThumbnail) {
    QTemporaryDir dir;
    touch(dir.filePath("12_001.mp4.jpg"), 200);
    touch(dir.filePath("13_001.mp4.JPG"), 200);
    touch(dir.filePath("a.mov"), 10);
    touch(dir.filePath("b.mov"), 20);
    touch(dir.filePath("notes.txt"), 30);
    touch(dir.filePath(".hidden.mov"), 100);
    touch(dir.filePath("temp123.mov"), 100);
    QDir(dir.path()).mkdir("old_folder");
    NextMovie next = MovieCatalogue::oldestMovieInFolder(dir.path());
    EXPECT_EQ(next.outcome, NextMovie::Outcome::Found);
    EXPECT_EQ(next.path, dir.filePath("notes.txt"));
    QFile::remove(dir.filePath("notes.txt"));
    EXPECT_EQ(MovieCatalogue::oldestMovieInFolder(dir.path()).path, dir.filePath("b.mov"));
}

// The three outcomes are kept apart: no entries gives EmptyFolder, and entries that are all
// ineligible (.DS_Store, a temp file, a thumbnail, a subfolder) give NothingLeft. A missing path,
// or a path that is a file, gives NoFolder.
TEST(MovieCatalogue, TellsAnEmptyFolderFromOneWithNothingLeftToOffer) {
    QTemporaryDir dir;
    EXPECT_EQ(MovieCatalogue::oldestMovieInFolder(dir.path()).outcome, NextMovie::Outcome::EmptyFolder);
    touch(dir.filePath(".DS_Store"));
    touch(dir.filePath("temp123.mov"));
    touch(dir.filePath("12_001.mp4.jpg"));
    QDir(dir.path()).mkdir("_NotPurchased");
    EXPECT_EQ(MovieCatalogue::oldestMovieInFolder(dir.path()).outcome, NextMovie::Outcome::NothingLeft);
    EXPECT_EQ(MovieCatalogue::oldestMovieInFolder(dir.filePath("missing")).outcome,
              NextMovie::Outcome::NoFolder);
    EXPECT_EQ(MovieCatalogue::oldestMovieInFolder(dir.filePath(".DS_Store")).outcome,
              NextMovie::Outcome::NoFolder);
}

// A set-aside movie whose name is taken gets " 1" before its extension, the earlier file stays,
// and a source that does not exist yields an empty path.
TEST(MovieCatalogue, AMovieSetAsideNeverReplacesOneOfTheSameName) {
    kivotest::TempDefaults defaults;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("_NotPurchased");
    touch(dir.filePath("_NotPurchased/12_1.mov"));
    touch(dir.filePath("12_1.mov"));
    EXPECT_EQ(MovieCatalogue::moveAside(*defaults, dir.filePath("12_1.mov"), dir.path()),
              dir.filePath("_NotPurchased/12_1 1.mov"));
    EXPECT_TRUE(QFile::exists(dir.filePath("_NotPurchased/12_1.mov")));
    EXPECT_EQ(MovieCatalogue::moveAside(*defaults, dir.filePath("gone.mov"), dir.path()), "");
}

// The new ID replaces the part before the first underscore: "12345_0930" becomes "777_0930".
// Without an underscore the old base is kept after the ID, so "12345" becomes "777_12345". IDs
// that hold a slash, are "..", or are empty give "".
TEST(MovieNames, RenamingKeepsTheRestOfTheNameAndRefusesIdsThatAreNoFileName) {
    const struct {
        const char* movie;
        const char* id;
        const char* expected;
    } cases[] = {
        {"/d/12345_0930.mov", "777", "/d/777_0930.mov"},
        {"/d/12345.mov", "777", "/d/777_12345.mov"},
        {"/d/12345_09_30.mp4", "A1", "/d/A1_09_30.mp4"},
        {"/d/12345", "777", "/d/777_12345"},
        {"/d/12345.mov", "../x", ""},
        {"/d/12345.mov", "a/b", ""},
        {"/d/12345.mov", "..", ""},
        {"/d/12345.mov", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MovieNames::renamedMoviePath(c.movie, c.id), c.expected) << c.movie << " " << c.id;
    EXPECT_EQ(MovieNames::getBaseIdFromFileName("/d/12345_0930.mov"), "12345");
    EXPECT_EQ(MovieNames::getBaseIdFromFileName("/d/12345.mov"), "12345");
    EXPECT_TRUE(MovieNames::getBaseIdFromFileName(QString()).isNull());
}

// Renaming to an ID whose file already exists returns "" and keeps the source in place, while a
// free ID moves it.
TEST(MovieNames, ARenameNeverReplacesAnotherCustomersMovie) {
    QTemporaryDir dir;
    touch(dir.filePath("12_1.mov"));
    touch(dir.filePath("34_1.mov"));
    EXPECT_EQ(MovieNames::renameMovie(dir.filePath("12_1.mov"), "34"), "");
    EXPECT_TRUE(QFile::exists(dir.filePath("12_1.mov")));
    EXPECT_EQ(MovieNames::renameMovie(dir.filePath("12_1.mov"), "56"), dir.filePath("56_1.mov"));
}

// For the two screens the expected frame starts at x 0 with width 1440 + 1920 = 3360, takes b's
// top of 23 and a's height of 877. One screen gives that screen's rect, and none gives an empty
// rect.
TEST(ScreenChoice, TwoScreensGiveTheFrameSpanningBoth) {
    const QRect a(0, 0, 1440, 877), b(1440, 23, 1920, 1057);
    EXPECT_EQ(ScreenChoice::preferredFrame({a, b}, b), QRect(0, 23, 3360, 877));
    EXPECT_EQ(ScreenChoice::preferredFrame({a}, a), a);
    EXPECT_TRUE(ScreenChoice::preferredFrame({}, QRect()).isEmpty());
}

// The extension check ignores case, so "12345_1.MOV" counts, while .mpeg and a name with no
// extension never do.
TEST(CustomerSearch, TheFirstMp4OrMovOfTheResultsIsShown) {
    EXPECT_EQ(CustomerSearch::chooseMovie({"/d/x.jpg", "/d/12345_1.MOV", "/d/12345_2.mp4"}),
              "/d/12345_1.MOV");
    EXPECT_EQ(CustomerSearch::chooseMovie({"/d/x.jpg", "/d/12345_1.mpeg", "/d/12345"}), "");
}

TEST(CustomerSearch, AMissingFolderRefusesTheSearchWithoutBlockingTheNext) {
    QTemporaryDir dir;
    CustomerSearch search;
    QObject delegate;
    EXPECT_FALSE(search.start({"12"}, dir.filePath("missing"), &delegate));
    // A refused start leaves no query running, so the next start in a valid folder is accepted.
    EXPECT_FALSE(search.queryStarted());
    EXPECT_TRUE(search.start({"12"}, dir.path(), &delegate));
    // The delegate here never reports back, so the search still counts as running.
    EXPECT_FALSE(search.start({"12"}, dir.path(), &delegate));
    search.finished();
    EXPECT_TRUE(search.start({"12"}, dir.path(), &delegate));
}

// For the name gs.mov, gs.mp4 beside the bundle is preferred over gs.mov. A listed folder is
// searched before the bundle's folder and may supply another extension such as .mpeg. An unknown
// or empty name finds nothing, and "~" in a listed folder expands to the home folder.
TEST(KioskTestVideo, Mp4IsTriedFirstAndTheListedFoldersBeforeTheBundle) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("beside");
    QDir(dir.path()).mkpath("listed");
    touch(dir.filePath("beside/gs.mov"));
    touch(dir.filePath("beside/gs.mp4"));
    EXPECT_EQ(KioskTestVideo::find({}, "gs.mov", dir.filePath("beside")), dir.filePath("beside/gs.mp4"));
    touch(dir.filePath("listed/gs.mpeg"));
    EXPECT_EQ(KioskTestVideo::find({dir.filePath("listed")}, "gs.mov", dir.filePath("beside")),
              dir.filePath("listed/gs.mpeg"));
    EXPECT_EQ(KioskTestVideo::find({}, "other.mov", dir.filePath("beside")), "");
    EXPECT_EQ(KioskTestVideo::find({}, "", dir.filePath("beside")), "");
    EXPECT_EQ(KioskTestVideo::candidates({"~/x"}, "gs", "/b").first(), QDir::homePath() + "/x/gs.mp4");
}

// The action is matched without regard to case ("BURNVIDEO" is a purchase). An empty string, or a
// number where a string belongs, counts as missing. A source list keeps only its non-empty
// strings, dropping 3 and "", and an action given as a list is Unknown.
TEST(SuiteRequest, ValuesOfTheWrongTypeCountAsMissing) {
    SuiteRequest r = SuiteRequest::fromUserInfo(
        {{"action", "BURNVIDEO"}, {"sourceItem", "/p/1.jpg"}, {"movieFile", ""}, {"senderApp", 42}});
    EXPECT_EQ(r.kind(), SuiteRequest::Kind::Purchase);
    EXPECT_EQ(r.sourceItems, QStringList{"/p/1.jpg"});
    EXPECT_TRUE(r.movieFile.isEmpty());
    EXPECT_TRUE(r.senderApp.isEmpty());
    r = SuiteRequest::fromUserInfo({{"sourceItem", QVariantList{"/p/1.jpg", 3, "", "/p/2.jpg"}},
                                    {"action", QVariantList{"playvideofile"}}});
    EXPECT_EQ(r.sourceItems, (QStringList{"/p/1.jpg", "/p/2.jpg"}));
    EXPECT_EQ(r.kind(), SuiteRequest::Kind::Unknown);

    const struct {
        const char* action;
        SuiteRequest::Kind kind;
    } kinds[] = {{"setcustomerid", SuiteRequest::Kind::SetCustomerID},
                 {"PlayVideoFile", SuiteRequest::Kind::PlayVideoFile},
                 {"statusMovieThumbnailCreated", SuiteRequest::Kind::StatusOnly},
                 {"getstatus", SuiteRequest::Kind::StatusOnly},
                 {"", SuiteRequest::Kind::Unknown},
                 {"format disk", SuiteRequest::Kind::Unknown}};
    for (const auto& k : kinds)
        EXPECT_EQ(SuiteRequest::fromUserInfo({{"action", k.action}}).kind(), k.kind) << k.action;
    EXPECT_TRUE(SuiteRequest::fromUserInfo({{"senderApp", "kivo-video.APP"}}).isFromThisApplication());
}

// PATH holds the temporary bin and the system folders, so mpv cannot be found there; the test
// skips if mpv sits at /usr/bin/mpv, where the script looks for it directly.
TEST(FullScreenScript, FallsBackToFfplayWhereMpvIsMissing) {
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    // A stand-in for ffplay that records its arguments; /bin tools stay reachable, mpv does not.
    QFile fake(bin + "/ffplay");
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(QStringLiteral("#!/bin/sh\necho \"$@\" > %1\n").arg(dir.filePath("args")).toUtf8());
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The movie name begins with a dash, so the checks below show it still arrives as the last
    // argument after -fs.
    const QString movie = dir.filePath("-12_1.mov");
    touch(movie);

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin + ":/bin:/usr/bin:/usr/sbin:/sbin");
    env.insert("XDG_RUNTIME_DIR", dir.path());
    script.setProcessEnvironment(env);
    const bool mpvInstalled = QFile::exists("/usr/bin/mpv");
    if (mpvInstalled)
        GTEST_SKIP() << "mpv is installed where the script looks for it";
    script.start("/bin/sh",
                 {QStringLiteral(KIVO_SCRIPTS_SOURCE_DIR) + "/playMovieInQTPlayer.scpt", "true", movie});
    ASSERT_TRUE(script.waitForFinished(10000));
    EXPECT_EQ(script.readAllStandardOutput().trimmed(), "success");
    // The args file is polled because the player may write it after the script has already printed
    // its result.
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFile::exists(dir.filePath("args")); }));
    const QStringList args = kivotest::linesOf(dir.filePath("args"));
    ASSERT_FALSE(args.isEmpty());
    EXPECT_TRUE(args.first().startsWith("-fs ")) << args.first().toStdString();
    EXPECT_TRUE(args.first().endsWith(" " + movie)) << args.first().toStdString();
}
