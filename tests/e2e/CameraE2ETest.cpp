#include "E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using e2e::bin;
using e2e::Home;
using e2e::prepareCameraStation;
using e2e::Running;
using e2e::withTestDevices;

TEST(CameraE2E, APointOfSaleSittingRecordsThePlacedMovieAndItsThumbnail) {
    Home home;
    prepareCameraStation(home);
    Running program(withTestDevices(home), bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Window layout CameraStationWindow loaded", 20000))
        << program.output().toStdString();
    Running listener(home, bin("kivo-notify"), {"listen", "kivoXNotification"});
    ASSERT_TRUE(listener.waitForOutput("listening"));

    const QString dir = home.path() + "/sitting";
    auto post = [&](const QStringList& keys) {
        home.run(bin("kivo-notify"),
                 QStringList{"post", "KivoVideoAppNotification"} + keys + QStringList{"senderApp=POS"});
    };
    post({"action=SetCustomerID", "customerID=55", "folderPath=" + dir});
    post({"action=StartRecording"});
    QTest::qWait(2000);
    post({"action=StopRecording"});

    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(dir + "/55_001.mp4.jpg"); }, 20000))
        << program.output().toStdString();
    EXPECT_NEAR(kivotest::durationOf(dir + "/55_001.mp4"), 2.0, 0.6);
    for (const char* status : {"statusIsRecording", "statusNotRecording", "statusMovieThumbnailCreated"})
        EXPECT_TRUE(listener.waitForOutput(status)) << status;
    EXPECT_TRUE(program.terminate());
}

TEST(CameraE2E, AStationKilledWhileRecordingLeavesAPlayableScratchMovie) {
    Home home;
    prepareCameraStation(home);
    // A bundle of its own, so the camera's working folder lies inside this test's home.
    const QString bundle = home.path() + "/Kivo-Video.app";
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
    for (const QString& day : QDir(working).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& movie : QDir(working + "/" + day).entryList({"myRecordedMovie_*.mp4"}))
            scratch << working + "/" + day + "/" + movie;
    ASSERT_EQ(scratch.size(), 1) << program.output().toStdString();
    EXPECT_GT(kivotest::durationOf(scratch.first()), 1.0);
}
