/*
 * Drives the DVD output station end to end through its command-line tools: kivo-defaults writes
 * the preferences, the flash writer and the station program run as child processes, and
 * kivo-notify triggers actions and reads the station's JSON state. ffmpeg generates the test
 * movies, and the results are checked from outside by extracting and probing the disc image and
 * timing the copied file. The flash writer must report that it is listening and the station window
 * must have loaded before the day's queue folder is filled. The disc action runs before the
 * flash-drive action.
 */
#include "E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using e2e::bin;
using e2e::Home;
using e2e::Running;

namespace {

// Encodes a testsrc2 picture with a 440 Hz tone as H.264. With -shortest the file ends with the
// shorter stream, so both tracks last the given seconds. A failing ASSERT_EQ inside this void
// helper returns only from the helper, not from the calling test.
void makeMovie(const QString& path, double seconds, const QString& size) {
    const QString duration = QString::number(seconds);
    ASSERT_EQ(
        QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + size + ":rate=25:duration=" + duration, "-f", "lavfi",
                                     "-i", "sine=frequency=440:duration=" + duration, "-c:v", "libx264",
                                     "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-shortest", path}),
        0);
}

// ffprobe reads the first video stream's packets and, with nw=1:nk=1, prints just the count. If
// nothing is printed within the 30 s wait, toInt on the empty output gives 0.
int videoPacketsIn(const QString& movie) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                            "stream=nb_read_packets", "-of", "default=nw=1:nk=1", movie});
    probe.waitForFinished(30000);
    return probe.readAllStandardOutput().trimmed().toInt();
}

// Output that does not parse as JSON gives an empty object, so value() on it reads as 0 or false.
QJsonObject stationState(Home& home) {
    return QJsonDocument::fromJson(home.run(bin("kivo-notify"), {"state"})).object();
}

} // namespace

// An unattended output station: two sold movies arrive in today's to-be-burned folder; the older one
// becomes a DVD-Video image with the stock clips around it, the newer one goes to the flash writer.
TEST(OutputE2E, TheOlderMovieBecomesADiscImageAndTheNewerGoesToTheFlashWriter) {
    Home home;
    const QString event = home.path() + "/event";
    QDir().mkpath(event + "/Stock Clips");
    makeMovie(event + "/Stock Clips/LeadIn.mov", 1, "320x240");
    makeMovie(event + "/Stock Clips/LeadOut.mov", 1, "320x240");
    // Startup mode 3 brings up the DvdStationWindow awaited below. The daily format must match the
    // one used to build day, or the queue folder's name would differ.
    const QStringList settings[] = {{"prefStartupMode", "-int", "3"},
                                    {"prefDailyDateFormat", "-string", "yyyyMMdd"},
                                    {"prefToBeBurnedFolder", "-string", event + "/To Be Burned"},
                                    {"prefFinishedDvdFolder", "-string", event + "/Finished"},
                                    {"prefMasterDvdFolderFolder", "-string", event + "/Stock Clips"},
                                    {"prefLocalWorkingFolder", "-string", event + "/Scratch"},
                                    {"prefDvdImageFolder", "-string", event + "/Disc Images"},
                                    {"prefFlashWriterTargetFolders", "-array", event + "/Stick"}};
    for (const QStringList& args : settings)
        home.run(bin("kivo-defaults"), QStringList{"write"} + args);
    QProcessEnvironment env = home.environment();
    // Both programs get this environment, so any cache they write stays inside the test's home.
    env.insert("XDG_CACHE_HOME", home.path() + "/.cache");

    // Started and awaited before the station, so the flash writer is already listening when the
    // later hand-over comes.
    Running flashWriter(env, e2e::bundleDir() + "/Kivo-FlashWriter.app/bin/Kivo-FlashWriter");
    ASSERT_TRUE(flashWriter.waitForOutput("listening")) << flashWriter.output().toStdString();
    Running program(env, bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Window layout DvdStationWindow loaded", 20000))
        << program.output().toStdString();

    // Going back three hours makes times before 03:00 count for the previous day: at 01:30 on the
    // 5th the folder is the 4th's.
    const QString day = QDateTime::currentDateTime().addSecs(-3 * 3600).toString("yyyyMMdd");
    const QString queue = event + "/To Be Burned/" + day;
    // The station creates the dated queue folder itself, and the test only waits for it.
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo(queue).isDir(); }, 10000));
    makeMovie(home.path() + "/11_001.mov", 2, "640x360");
    makeMovie(home.path() + "/22_001.mov", 1.5, "640x360");
    ASSERT_TRUE(QFile::copy(home.path() + "/11_001.mov", queue + "/11_001.mov"));
    QFile older(queue + "/11_001.mov");
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    // Backdating the first copy by two minutes makes it the older file whatever the copy timing
    // was, so it is the one the disc action picks.
    older.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime);
    older.close();
    ASSERT_TRUE(QFile::copy(home.path() + "/22_001.mov", queue + "/22_001.mov"));
    // A queue of 2 means the station has seen both files before any action is triggered.
    ASSERT_TRUE(kivotest::waitUntil([&] { return stationState(home).value("queue").toInt() == 2; }, 10000))
        << program.output().toStdString();

    home.run(bin("kivo-notify"), {"action", "doFindNextMovieAndBurn"});
    EXPECT_TRUE(kivotest::waitUntil([&] {
        return QFileInfo::exists(event + "/Finished/" + day + "/11_001.mov");
    })) << program.output().toStdString();
    const QString image = event + "/Disc Images/11_SANTA_AT_THE_ARBOR.iso";
    // Authoring and imaging take time, hence the two-minute wait.
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(image); }, 120000))
        << program.output().toStdString();
    EXPECT_FALSE(stationState(home).value("pending").toBool());

    // The disc's one title plays lead-in, movie and lead-out: 1 + 2 + 1 seconds of NTSC pictures (each
    // chapter's time stamps start again, so the pictures are counted).
    const QString extracted = home.path() + "/disc";
    ASSERT_EQ(QProcess::execute("xorriso", {"-osirrox", "on", "-indev", image, "-extract", "/", extracted}),
              0);
    EXPECT_TRUE(QFileInfo::exists(extracted + "/VIDEO_TS/VIDEO_TS.IFO"));
    const QString vob = extracted + "/VIDEO_TS/VTS_01_1.VOB";
    // Packets divided by the NTSC rate of 30000/1001 (about 29.97 per second) give seconds. 1 + 2
    // + 1 s is about 120 packets, and 0.3 s allows about 9 frames either way.
    EXPECT_NEAR(videoPacketsIn(vob) / (30000.0 / 1001), 4.0, 0.3);

    // The second action sends the remaining, newer movie to the flash writer's target folder.
    home.run(bin("kivo-notify"), {"action", "doFindNextMovieAndBurnUSBFlashDrive"});
    const QString copy = event + "/Stick/22_001.mov";
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(copy); }, 20000))
        << flashWriter.output().toStdString();
    // A length of 1.5 s shows the copy is 22_001.mov and not the 2-second movie.
    EXPECT_NEAR(kivotest::durationOf(copy), 1.5, 0.2);
    EXPECT_TRUE(flashWriter.waitForOutput("Written and verified"));
    EXPECT_TRUE(program.terminate());
    EXPECT_TRUE(flashWriter.terminate());
}
