#include "E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using e2e::bin;
using e2e::findAll;
using e2e::Home;
using e2e::Running;

namespace {

QString makeMovie(const QString& path, int width, int height, double seconds) {
    QDir().mkpath(QFileInfo(path).path());
    kivotest::run(
        "ffmpeg",
        {"-v",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(seconds),
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("sine=duration=%1").arg(seconds),
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-pix_fmt",
         "yuv420p",
         "-c:a",
         "aac",
         path});
    return path;
}

} // namespace

TEST(PurchaseE2E, APointOfSaleRequestMakesTheFinishedVideoThenTheDvdPathFilesTheMovie) {
    Home home;
    home.usePrivateBus();
    const QString stock = home.path() + "/stock";
    makeMovie(stock + "/santaStart.mov", 320, 240, 1.0);
    makeMovie(stock + "/santaEnd.mov", 320, 240, 1.0);
    const QString movie = makeMovie(home.path() + "/sitting/12345_0930.mov", 240, 180, 2.0);
    const QString tmp = home.path() + "/tmp";
    QDir().mkpath(tmp);
    for (const QStringList& args :
         {QStringList{"prefStartupMode", "-int", "2"},
          QStringList{"prefFindNextCustomerById", "-bool", "YES"},
          QStringList{"prefDoBurnUSBFlash", "-bool", "YES"},
          QStringList{"prefDoAllowMovieToBeEdited", "-bool", "NO"},
          QStringList{"prefMasterDvdFolderFolder", "-string", stock},
          QStringList{"prefBeginningChapterName", "-string", "santaStart.mov"},
          QStringList{"prefEndingChapterName", "-string", "santaEnd.mov"},
          QStringList{"prefOriginalVideosFolder", "-string", home.path() + "/originals"},
          QStringList{"prefToBeBurnedFolder", "-string", home.path() + "/toBeBurned"}})
        home.run(bin("kivo-defaults"), QStringList{"write"} + args);

    QProcessEnvironment env = home.environment();
    env.insert("TMPDIR", tmp);
    Running program(env, bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Window layout SalesStationWindow loaded", 20000))
        << program.output().toStdString();
    Running listener(home, bin("kivo-notify"), {"listen", "KivoFlashDriveNotification"});
    ASSERT_TRUE(listener.waitForOutput("listening"));

    home.run(bin("kivo-notify"),
             {"post", "KivoVideoAppNotification", "action=burnVideo", "movieFile=" + movie, "senderApp=POS"});
    const QString output = tmp + "/DA-Zad-Ededi_12345.mov";
    // The hand-over itself, not the program's log lines that name the output.
    ASSERT_TRUE(listener.waitForOutput(QStringLiteral("\"sourceItem\":[\"%1\"]").arg(output), 60000))
        << program.output().toStdString();
    EXPECT_NEAR(kivotest::durationOf(output), 4.0, 0.3);
    EXPECT_TRUE(QFileInfo::exists(movie));
    EXPECT_EQ(findAll(home.path(), {"*.ts", ".*.pad.*"}), QStringList());

    // The DVD path: a copy for the burner, the movie filed as purchased.
    home.run(bin("kivo-defaults"), {"write", "prefDoBurnUSBFlash", "-bool", "NO"});
    home.run(bin("kivo-notify"),
             {"post", "KivoVideoAppNotification", "action=burnVideo", "movieFile=" + movie, "senderApp=POS"});
    ASSERT_TRUE(kivotest::waitUntil(
        [&] { return !findAll(home.path() + "/toBeBurned", {"12345_0930.mov"}).isEmpty(); }, 20000))
        << program.output().toStdString();
    EXPECT_EQ(findAll(home.path() + "/originals", {"12345_0930.mov"}).size(), 1);
    EXPECT_TRUE(findAll(home.path() + "/originals", {"12345_0930.mov"}).value(0).contains("/_Purchased/"));
    EXPECT_FALSE(QFileInfo::exists(movie));
    EXPECT_TRUE(program.terminate());
}
