/*
 * End-to-end tests start the built kivo-video station in a private Home with test devices. They
 * drive it with point-of-sale commands posted through kivo-notify, then check the movies and
 * thumbnails it leaves and the output and logs it writes. The three cases are a normal take, takes
 * that must not overwrite a customer's existing movie, and a station killed mid-recording. Each
 * test makes its own Home, so its files, settings and session bus are its own.
 */
#include "E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using e2e::bin;
using e2e::Home;
using e2e::prepareCameraStation;
using e2e::Running;
using e2e::withTestDevices;

namespace {
// A command from the point-of-sale system.
void pointOfSale(Home& home, const QStringList& keys) {
    // Every command is posted as KivoVideoAppNotification and marked senderApp=POS after the
    // caller's keys.
    home.run(bin("kivo-notify"),
             QStringList{"post", "KivoVideoAppNotification"} + keys + QStringList{"senderApp=POS"});
}

// The station with the test devices, its window loaded.
std::unique_ptr<Running> startCameraStation(Home& home) {
    // The preferences are written before the program starts, so it reads them at startup.
    prepareCameraStation(home);
    auto program = std::make_unique<Running>(withTestDevices(home), bin("kivo-video"));
    // On a timeout the failure records the output, but the program is still returned, so later
    // checks run and fail with more detail.
    if (!program->waitForOutput("Window layout CameraStationWindow loaded", 20000))
        ADD_FAILURE() << program->output().toStdString();
    return program;
}
} // namespace

TEST(CameraE2E, APointOfSaleSittingRecordsThePlacedMovieAndItsThumbnail) {
    Home home;
    const auto station = startCameraStation(home);
    Running& program = *station;
    // The listener must report "listening" before any command is posted, or early status
    // notifications could be missed.
    Running listener(home, bin("kivo-notify"), {"listen", "kivoXNotification"});
    ASSERT_TRUE(listener.waitForOutput("listening"));

    const QString dir = home.path() + "/sitting";
    auto post = [&home](const QStringList& keys) { pointOfSale(home, keys); };
    post({"action=SetCustomerID", "customerID=55", "folderPath=" + dir});
    post({"action=StartRecording"});
    // Two seconds of recording, matched below within 0.6 seconds.
    QTest::qWait(2000);
    post({"action=StopRecording"});

    // The thumbnail is awaited as proof that the take was placed; 55_001.mp4 is customer 55's
    // first take.
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(dir + "/55_001.mp4.jpg"); }, 20000))
        << program.output().toStdString();
    EXPECT_NEAR(kivotest::durationOf(dir + "/55_001.mp4"), 2.0, 0.6);
    // The listener must have seen each of the three status notifications.
    for (const char* status : {"statusIsRecording", "statusNotRecording", "statusMovieThumbnailCreated"})
        EXPECT_TRUE(listener.waitForOutput(status)) << status;
    EXPECT_TRUE(program.terminate());
}

TEST(CameraE2E, ASecondTakeNeverReplacesACustomersMovie) {
    Home home;
    const auto station = startCameraStation(home);
    Running& program = *station;
    const QString dir = home.path() + "/sitting";
    auto post = [&home](const QStringList& keys) { pointOfSale(home, keys); };
    const QString warning = "WARNING! A video file already exists for this customer";

    // Started again at once, before the first take is placed. Unattended, the overwrite question
    // gets its default answer, "Cancel Recording", and the later stop of the point-of-sale system
    // finds the station idle.
    post({"action=SetCustomerID", "customerID=D1", "folderPath=" + dir});
    post({"action=StartRecording"});
    QTest::qWait(3000);
    post({"action=StopRecording"});
    // The second start follows the stop at once, before the first take is placed.
    post({"action=StartRecording"});
    QTest::qWait(1000);
    post({"action=StopRecording"});
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(dir + "/D1_001.mp4.jpg"); }, 20000))
        << program.output().toStdString();
    // The overwrite warning names the customer in brackets.
    ASSERT_TRUE(program.waitForOutput(warning + " [D1]")) << program.output().toStdString();
    EXPECT_TRUE(program.waitForOutput("StopRecording while not recording: ignored"));

    // The same customer in other letters is asked about too.
    post({"action=SetCustomerID", "customerID=d1", "folderPath=" + dir});
    post({"action=StartRecording"});
    EXPECT_TRUE(program.waitForOutput(warning + " [d1]"));
    // Both overwrite questions, for D1 and for d1, must have been answered.
    ASSERT_TRUE(kivotest::waitUntil([&] { return program.output().count("Alert answered") == 2; }));

    // A name taken while the take runs: the take goes beside it.
    post({"action=SetCustomerID", "customerID=F1", "folderPath=" + dir});
    post({"action=StartRecording"});
    QTest::qWait(1000);
    // F1_001.mp4 is made by the test while F1's take is still recording, so that name is already
    // taken when the take is placed.
    QFile taken(dir + "/F1_001.mp4");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("not this take");
    taken.close();
    post({"action=StopRecording"});
    // The take is placed with " 1" added after the taken name.
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(dir + "/F1_001 1.mp4.jpg"); }, 20000))
        << program.output().toStdString();
    EXPECT_TRUE(program.output().contains("F1_001.mp4 is taken, the recording is placed as"));

    // D1_001.mp4 keeps the three-second first take, not the later one-second start.
    EXPECT_NEAR(kivotest::durationOf(dir + "/D1_001.mp4"), 3.0, 0.6);
    // The file the test wrote keeps exactly its own bytes.
    EXPECT_EQ(QFileInfo(dir + "/F1_001.mp4").size(), qint64(strlen("not this take")));
    // Exactly three movies are in the folder, listed by name.
    EXPECT_EQ(QDir(dir).entryList({"*.mp4"}, QDir::Files, QDir::Name),
              (QStringList{"D1_001.mp4", "F1_001 1.mp4", "F1_001.mp4"}));
    EXPECT_TRUE(program.terminate());
}

TEST(CameraE2E, AStationKilledWhileRecordingLeavesAPlayableScratchMovie) {
    Home home;
    prepareCameraStation(home);
    // A bundle of its own, so the camera's working folder lies inside this test's home.
    const QString bundle = home.path() + "/Kivo-Video.app";
    // cp -a copies the built bundle with its attributes; a non-zero exit fails the test before the
    // program starts.
    ASSERT_EQ(QProcess::execute("cp", {"-a", e2e::bundleDir(), bundle}), 0);
    Running program(withTestDevices(home), bundle + "/bin/kivo-video");
    ASSERT_TRUE(program.waitForOutput("Window layout CameraStationWindow loaded", 20000));
    home.run(bin("kivo-notify"), {"post", "KivoVideoAppNotification", "action=SetCustomerID", "customerID=66",
                                  "folderPath=" + home.path() + "/sitting", "senderApp=POS"});
    home.run(bin("kivo-notify"),
             {"post", "KivoVideoAppNotification", "action=StartRecording", "senderApp=POS"});
    QTest::qWait(3000);
    ::kill(pid_t(program.pid()), SIGKILL);
    QTest::qWait(300);

    QStringList scratch;
    const QString working = home.path() + "/WorkingFolderForCamera";
    // Scratch movies sit in one subfolder per day under the working folder and are matched by
    // their name pattern.
    for (const QString& day : QDir(working).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& movie : QDir(working + "/" + day).entryList({"myRecordedMovie_*.mp4"}))
            scratch << working + "/" + day + "/" + movie;
    // Exactly one scratch movie must be left.
    ASSERT_EQ(scratch.size(), 1) << program.output().toStdString();
    // More than one second of a three-second take must be readable from the scratch movie.
    EXPECT_GT(kivotest::durationOf(scratch.first()), 1.0);
}
