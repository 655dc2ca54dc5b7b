// Remote operation of a station over a private bus, called the way kivo-notify calls it.
#include "platform/StationBus.h"
#include "platform/AlertPresenter.h"
#include "platform/Services.h"
#include "platform/SheetController.h"
#include "platform/WindowController.h"
#include "tests/support/TestSupport.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Fixture that exports a WindowController as station "sales" in mode "kiosk" on a private bus,
// then calls it from a second connection named station-client, the way an outside program would.
class StationBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sheets stay up until answered here.
        qunsetenv("KIVO_UNATTENDED");
        alerts.holdSheets = true;
        // A registered action that counts how often it runs, and a state provider that adds the
        // count to the State reply.
        station.stationActions().add("doFindNextCustomer", [this] { ++found; });
        station.stationActions().setStateProvider([this] { return QJsonObject{{"found", found}}; });
        ASSERT_TRUE(exporter.exportStation("sales", "kiosk", &station));
    }
    void TearDown() override {
        // Dropping the named client connection lets the next test connect again under the same
        // name.
        QDBusConnection::disconnectFromBus("station-client");
        qputenv("KIVO_UNATTENDED", "1");
    }
    // Calls the station from another connection; the reply or the error.
    QDBusMessage call(const QString& method, const QVariantList& args = {}) {
        // The station name "sales" gives the bus name org.kivo.Video.Sales.
        QDBusMessage message = QDBusMessage::createMethodCall("org.kivo.Video.Sales", StationBus::kPath,
                                                              StationBus::kInterface, method);
        message.setArguments(args);
        // The call is sent asynchronously and polled, so this thread's event loop keeps running
        // and the station, served in this same process, can answer. The timeout is 5000 ms.
        QDBusPendingCall pending = client.asyncCall(message, 5000);
        kivotest::waitUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }
    QJsonObject state() {
        // State replies with a JSON text as its first argument.
        return QJsonDocument::fromJson(call("State").arguments().value(0).toString().toUtf8()).object();
    }

    // Members are built in declaration order: the bus must exist before client and exporter
    // connect to it.
    kivotest::PrivateBus bus;
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "station-client");
    ScriptedAlertPresenter alerts;
    WindowController station{"SalesStationWindow", Services{}};
    StationBus exporter{&alerts, bus.connection()};
    int found = 0;
};
} // namespace

TEST_F(StationBusTest, TriggerRunsTheNamedActionAndRefusesOthers) {
    // Before anything runs, mode comes from exportStation, no sheet is up, and found is 0.
    EXPECT_EQ(state(), (QJsonObject{{"mode", "kiosk"}, {"sheet", ""}, {"found", 0}}));
    const QDBusMessage reply = call("Trigger", {"doFindNextCustomer"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(reply.arguments().value(0).toBool());
    EXPECT_EQ(state()["found"], 1); // ran before the next request was served

    // A trailing colon, an empty name and an unregistered name are all refused, and none of them
    // runs the counter.
    for (const char* unknown : {"doFindNextCustomer:", "", "deleteEverything"}) {
        const QDBusMessage refused = call("Trigger", {unknown});
        EXPECT_EQ(refused.errorName(), "org.kivo.Video.Error.UnknownAction") << unknown;
    }
    EXPECT_EQ(found, 1);
}

TEST_F(StationBusTest, AnswerPressesAButtonOfTheAlertUpThenOfTheSheetUp) {
    // With neither an alert nor a sheet up, Answer has nothing to press.
    EXPECT_EQ(call("Answer", {"OK"}).errorName(), "org.kivo.Video.Error.NothingUp");

    QWidget window;
    window.show();
    SheetController sheet("PromptForChildNamePanel", Services{});
    int tag = 0;
    // The sheet's callback records the tag it was ended with and closes the sheet.
    sheet.beginSheet(&window, [&](int t) {
        tag = t;
        sheet.endSheet();
    });
    int answer = 99;
    alerts.presentAlert({"WARNING - WRONG Mode???", "", "Cancel", "Switch To Sales Station Mode", ""},
                        &window, [&](int a) { answer = a; });
    // The alert is over the sheet: it is what is up.
    EXPECT_EQ(state()["sheet"], "WARNING - WRONG Mode???");
    // A title that is not on the alert is refused and leaves the alert up.
    EXPECT_EQ(call("Answer", {"Start Recording"}).errorName(), "org.kivo.Video.Error.UnknownButton");
    EXPECT_EQ(call("Answer", {"Switch To Sales Station Mode"}).type(), QDBusMessage::ReplyMessage);
    // The alert's second button gives AlertAlternateReturn to the alert's callback.
    EXPECT_TRUE(kivotest::waitUntil([&] { return answer == AlertAlternateReturn; }));

    EXPECT_EQ(state()["sheet"], "PromptForChildNamePanel");
    // With the alert gone, the sheet is up, and the alert's button title means nothing to it.
    EXPECT_EQ(call("Answer", {"Switch To Sales Station Mode"}).errorName(),
              "org.kivo.Video.Error.UnknownButton");
    // Pressing Cancel on the sheet runs its callback, which ends the sheet, so State shows no
    // sheet afterwards.
    EXPECT_EQ(call("Answer", {"Cancel"}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(kivotest::waitUntil([&] { return tag == 99; }));
    EXPECT_EQ(state()["sheet"], "");
}

TEST_F(StationBusTest, ASecondProgramCannotTakeTheStationsName) {
    ScriptedAlertPresenter otherAlerts;
    // A second connection to the same private bus, standing for another program.
    StationBus other(&otherAlerts, QDBusConnection::connectToBus(bus.address(), "second-program"));
    kivotest::LogCapture log;
    // The bus name is already held, so the second exporter fails and logs which name is taken.
    EXPECT_FALSE(other.exportStation("sales", "sales", &station));
    EXPECT_TRUE(log.contains("another program holds the bus name org.kivo.Video.Sales"));
    // This second exporter is refused for a different station name as well.
    EXPECT_FALSE(other.exportStation("kitchen", "kitchen", &station));
    QDBusConnection::disconnectFromBus("second-program");
    EXPECT_EQ(state()["mode"], "kiosk"); // the first one still serves
}
