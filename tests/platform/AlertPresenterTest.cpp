// Alerts raised by other applications' requests: never nested, repeats folded, answerable by title.
#include "platform/AlertPresenter.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Fields run: message, informative text, default, alternate and other button titles. Pressing the
// default title answers AlertDefaultReturn, and pressing the alternate answers
// AlertAlternateReturn.
const Alert kUnknown{"Inside handleKivoVideoNotification ...", "Do NOT How To Handle This Notification", "OK",
                     "", ""};
const Alert kWrongMode{"WARNING - WRONG Mode???", "burnVideo", "Cancel", "Switch To Sales Station Mode", ""};

// Returns the first visible message box among top-level widgets, or null if none is open.
QMessageBox* visibleBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}
} // namespace

// holdSheets keeps the first alert up. The 3000 callback requests and the two without callbacks
// fold into that alert, while kWrongMode waits behind it. Answering "OK" delivers a single answer.
// kWrongMode then comes up, and its alternate title yields 10 + AlertAlternateReturn.
TEST(PresentedAlerts, RepeatsFoldIntoTheAlertUpAndOthersWaitTheirTurn) {
    ScriptedAlertPresenter alerts;
    alerts.holdSheets = true;
    std::vector<int> answers;
    for (int i = 0; i < 3000; ++i)
        alerts.presentAlert(kUnknown, nullptr, [&](int a) { answers.push_back(a); });
    alerts.presentAlert(kWrongMode, nullptr, [&](int a) { answers.push_back(10 + a); });
    alerts.presentAlert(kUnknown); // still folded: the first one is up

    ASSERT_EQ(alerts.shown.size(), 1u);
    ASSERT_NE(alerts.alertUp(), nullptr);
    EXPECT_EQ(alerts.alertUp()->messageText, kUnknown.messageText);
    EXPECT_EQ(alerts.alertUpCount(), 3001);

    // A title that is not a button of the alert now up is refused and leaves that alert up.
    EXPECT_FALSE(alerts.answerAlertUp("Switch To Sales Station Mode")); // not a button of this one
    EXPECT_TRUE(alerts.answerAlertUp("OK"));
    EXPECT_EQ(answers, std::vector<int>{AlertDefaultReturn}); // the same request, answered once
    ASSERT_NE(alerts.alertUp(), nullptr);
    EXPECT_EQ(alerts.alertUp()->messageText, kWrongMode.messageText);
    EXPECT_TRUE(alerts.answerAlertUp("Switch To Sales Station Mode"));
    EXPECT_EQ(answers.back(), 10 + AlertAlternateReturn);
    EXPECT_EQ(alerts.alertUp(), nullptr);
    EXPECT_FALSE(alerts.answerAlertUp("OK"));
}

// Only kMaxWaitingAlerts of 200 different alerts are ever shown or answered. The rest are logged
// with their message and informative text, the last being "199". Answering "OK" until it is
// refused drains the shown ones one by one.
TEST(PresentedAlerts, TooManyDifferentAlertsWaitingAreOnlyLogged) {
    ScriptedAlertPresenter alerts;
    alerts.holdSheets = true;
    kivotest::LogCapture log;
    int answered = 0;
    for (int i = 0; i < 200; ++i)
        alerts.presentAlert({"Unknown", QString::number(i), "OK", "", ""}, nullptr, [&](int) { ++answered; });
    EXPECT_TRUE(log.contains("Too many alerts waiting; not shown: \"Unknown\" \"199\""));
    while (alerts.answerAlertUp("OK")) {
    }
    EXPECT_EQ(answered, int(AlertPresenter::kMaxWaitingAlerts));
    EXPECT_EQ(alerts.shown.size(), AlertPresenter::kMaxWaitingAlerts);
}

// presentAlert returns at once with the box open and no callback run. The three identical requests
// show up as a "(3 times)" suffix. The callback runs once, only after the box is answered by
// title.
TEST(PresentedAlerts, OnScreenTheBoxShowsTheCountAndNothingWaitsInALoop) {
    QtAlertPresenter alerts;
    int answer = 99, calls = 0;
    for (int i = 0; i < 3; ++i)
        alerts.presentAlert(kWrongMode, nullptr, [&](int a) {
            answer = a;
            ++calls;
        });
    // presentAlert came back without running a loop of its own: the box is open, unanswered.
    QMessageBox* box = visibleBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(kivotest::waitUntil([&] { return box->informativeText().endsWith("(3 times)"); }))
        << box->informativeText().toStdString();
    EXPECT_TRUE(alerts.answerAlertUp("Switch To Sales Station Mode"));
    EXPECT_TRUE(kivotest::waitUntil([&] { return calls == 1; }));
    EXPECT_EQ(answer, AlertAlternateReturn);
    EXPECT_EQ(alerts.alertUp(), nullptr);
}

// For both presenters, runModal waits until a timer 50 ms later reads the alert up and presses
// "Cancel". "Cancel" is the alternate button, so runModal returns AlertAlternateReturn, and
// afterwards no alert is up.
TEST(PresentedAlerts, AModalAlertUpCanBeAnsweredByTitle) {
    // The press comes from the event loop while the alert waits, as a remote answer does.
    QtAlertPresenter onScreen;
    UnattendedAlertPresenter unattended;
    for (AlertPresenter* alerts :
         {static_cast<AlertPresenter*>(&onScreen), static_cast<AlertPresenter*>(&unattended)}) {
        QString seen;
        QTimer::singleShot(50, [&] {
            seen = alerts->alertUp() ? alerts->alertUp()->messageText : "";
            alerts->answerAlertUp("Cancel");
        });
        EXPECT_EQ(alerts->runModal({"Overwrite?", "", "Record Over", "Cancel", ""}), AlertAlternateReturn);
        EXPECT_EQ(seen, "Overwrite?");
        EXPECT_EQ(alerts->alertUp(), nullptr);
    }
}

// A press answers the alert up at once and brings up the next one. That next alert is later
// answered with its default without any press. The earlier callback is not called again, and the
// press is written to the log.
TEST(PresentedAlerts, UnattendedAnswersTheDefaultLaterOrTheButtonPressedFirst) {
    UnattendedAlertPresenter alerts;
    kivotest::LogCapture log;
    int first = 99, second = 99;
    alerts.presentAlert(kWrongMode, nullptr, [&](int a) { first = a; });
    alerts.presentAlert(kUnknown, nullptr, [&](int a) { second = a; });
    EXPECT_TRUE(alerts.answerAlertUp("Switch To Sales Station Mode"));
    EXPECT_EQ(first, AlertAlternateReturn);
    EXPECT_EQ(alerts.alertUp()->messageText, kUnknown.messageText);
    EXPECT_TRUE(kivotest::waitUntil([&] { return second == AlertDefaultReturn; }));
    EXPECT_EQ(first, AlertAlternateReturn); // answered once only
    EXPECT_TRUE(log.contains("Alert answered: Switch To Sales Station Mode"));
}
