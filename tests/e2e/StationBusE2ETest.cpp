// A running station driven the way foot switches and the point-of-sale system drive it: kivo-notify
// action, answer and state over the session bus.
#include "E2ESupport.h"
#include "platform/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

using e2e::bin;
using e2e::Home;
using e2e::Running;

namespace {
// A camera station with the test devices and alerts on the (offscreen) screen: they stay up until
// someone answers them.
QProcessEnvironment cameraStation(Home& home) {
    e2e::prepareCameraStation(home);
    QProcessEnvironment env = e2e::withTestDevices(home);
    env.insert("KIVO_UNATTENDED", "0");
    return env;
}

struct ToolResult {
    int exitCode = -1;
    QJsonObject state;
};

ToolResult notify(Home& home, const QStringList& args) {
    ToolResult result;
    const QByteArray out = home.run(bin("kivo-notify"), args, &result.exitCode);
    result.state = QJsonDocument::fromJson(out).object();
    return result;
}

QJsonObject state(Home& home) {
    return notify(home, {"state"}).state;
}

void postToCamera(Home& home, const QStringList& keys) {
    home.run(bin("kivo-notify"), QStringList{"post", "KivoVideoAppNotification", "senderApp=POS"} + keys);
}
} // namespace

TEST(StationBusE2E, TheCameraStationIsTriggeredReadAndAnswered) {
    Home home;
    Running program(cameraStation(home), bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Station actions served on the bus as org.kivo.Video.Camera", 20000))
        << program.output().toStdString();
    EXPECT_EQ(state(home),
              (QJsonObject{{"mode", "camera"}, {"sheet", ""}, {"recording", false}, {"customerID", ""}}));
    EXPECT_NE(notify(home, {"action", "deleteEverything"}).exitCode, 0);
    EXPECT_NE(notify(home, {"action", "--station", "sales", "doFindNextCustomer"}).exitCode, 0); // none runs

    const QString dir = home.path() + "/sitting";
    postToCamera(home, {"action=SetCustomerID", "customerID=77", "folderPath=" + dir});
    ASSERT_TRUE(kivotest::waitUntil([&] { return state(home)["customerID"] == "77"; }, 10000));
    EXPECT_EQ(notify(home, {"action", "--station", "camera", "toggleRecording"}).exitCode, 0);
    ASSERT_TRUE(kivotest::waitUntil([&] { return state(home)["recording"] == true; }, 10000));
    QTest::qWait(1500);
    EXPECT_EQ(notify(home, {"action", "toggleRecording"}).exitCode, 0);
    EXPECT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(dir + "/77_001.mp4"); }, 20000))
        << program.output().toStdString();
    EXPECT_EQ(state(home)["recording"], false);

    // Asked to record over the customer's movie, the station keeps answering while the question is up.
    postToCamera(home, {"action=StartRecording"});
    ASSERT_TRUE(kivotest::waitUntil(
        [&] { return state(home)["sheet"] == "WARNING! A video file already exists for this customer [77]"; },
        10000));
    postToCamera(home, {"action=StartRecording"}); // a retry neither starts nor asks again
    EXPECT_EQ(state(home)["recording"], true);
    EXPECT_EQ(notify(home, {"answer", "Cancel Recording"}).exitCode, 0);
    EXPECT_TRUE(kivotest::waitUntil([&] { return state(home)["sheet"] == ""; }, 10000));
    EXPECT_EQ(state(home)["recording"], false);

    // A request only the sales station handles raises an alert that waits for its answer.
    postToCamera(home, {"action=burnVideo"});
    ASSERT_TRUE(
        kivotest::waitUntil([&] { return state(home)["sheet"] == "WARNING - WRONG Mode???"; }, 10000));
    EXPECT_NE(notify(home, {"answer", "Start Recording"}).exitCode, 0);
    EXPECT_EQ(notify(home, {"answer", "Cancel"}).exitCode, 0);
    EXPECT_TRUE(kivotest::waitUntil([&] { return state(home)["sheet"] == ""; }, 10000));
    EXPECT_NE(notify(home, {"answer", "Cancel"}).exitCode, 0); // nothing is up any more
    EXPECT_TRUE(program.terminate());
}

TEST(StationBusE2E, AFloodOfUnknownRequestsLeavesOneAlertAndAStationThatAnswers) {
    Home home;
    Running program(cameraStation(home), bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Station actions served on the bus as org.kivo.Video.Camera", 20000))
        << program.output().toStdString();

    // As fast as the bus takes them, from one sender.
    QDBusConnection bus = QDBusConnection::connectToBus(home.busAddress(), "flood");
    {
        DistributedNotificationCenter center(bus);
        const QVariantMap info{{"action", "doSomethingNobodyKnows"}, {"senderApp", "POS"}};
        for (int i = 0; i < 10000; ++i)
            center.post("KivoVideoAppNotification", "", info, false);
        ASSERT_TRUE(center.post("KivoVideoAppNotification", "", info, true));
    }
    QDBusConnection::disconnectFromBus("flood");

    // The station works through the flood and still answers, with the one alert up.
    auto handled = [&] {
        return program.output().count("Inside MyRecorderController => handleKivoVideoNotification");
    };
    for (int waited = 0; handled() < 10001 && waited < 100; ++waited)
        QTest::qWait(1000);
    ASSERT_EQ(handled(), 10001) << "the station did not get through the flood";
    ASSERT_TRUE(program.isRunning());
    EXPECT_EQ(state(home)["sheet"], "Inside handleKivoVideoNotification ...");
    EXPECT_EQ(notify(home, {"answer", "OK"}).exitCode, 0);
    EXPECT_TRUE(kivotest::waitUntil([&] { return state(home)["sheet"] == ""; }, 10000));
    EXPECT_TRUE(program.terminate());
}
