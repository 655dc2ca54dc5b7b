/*
 * Tests the status window controller: its text helpers set a label's text and colour whether
 * called from a worker thread or the main thread, and its buttons forward to the owner set on it.
 * A counting owner records each forwarded call, and a scripted alert presenter stands in for
 * alerts, so no real dialog is shown.
 */
#include "camera/StatusWindowController.h"
#include "platform/AlertPresenter.h"
#include "platform/TextFieldUpdate.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// Counts each callback, so a test can tell which button reached which method and how often.
struct Owner : StatusWindowOwner {
    int fronts = 0, toggles = 0;
    void bringToFront() override { ++fronts; }
    void toggleRecording(QObject*) override { ++toggles; }
};
} // namespace

TEST(StatusWindow, HelpersWriteFromAnyThreadInTheirColour) {
    ScriptedAlertPresenter alerts;
    Services services;
    services.alerts = &alerts;
    StatusWindowController status(services);
    ASSERT_NE(status.window(), nullptr);
    QLabel* line = status.ibTextField1();
    ASSERT_NE(line, nullptr);

    // The text is checked inside the worker right after the call, so the update must be in place
    // when setTextField1 returns.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        status.setTextField1("00:00:01.5", true, true);
        // Waited for: the field shows it as soon as the call returns.
        EXPECT_EQ(KivoTextField::textOf(line), "00:00:01.5");
    }));
    worker->start();
    // The colour is read only after the worker has finished, polled through waitUntil.
    ASSERT_TRUE(kivotest::waitUntil([&] { return worker->isFinished(); }));
    // Both flags passed as true give red text.
    EXPECT_EQ(KivoTextField::colorOf(line), QColor(Qt::red));

    status.setTextField2("CustomerID=[55]", false, QColor());
    // The main-thread update is polled rather than read at once.
    ASSERT_TRUE(kivotest::waitUntil(
        [&] { return KivoTextField::textOf(status.ibTextField2()) == "CustomerID=[55]"; }));
    // With false and an invalid QColor, the field is black.
    EXPECT_EQ(KivoTextField::colorOf(status.ibTextField2()), QColor(Qt::black));
    // A null field is only logged; the test just needs this call to return.
    KivoTextField::ibUpdateNSTextFieldOld(nullptr, "nowhere", true, false); // only logged
}

TEST(StatusWindow, ButtonsReachTheOwner) {
    ScriptedAlertPresenter alerts;
    Services services;
    services.alerts = &alerts;
    StatusWindowController status(services);
    Owner owner;
    status.setOwner(&owner);
    status.showWindow();
    // showWindow keeps the status window above other windows.
    EXPECT_TRUE(status.window()->windowFlags() & Qt::WindowStaysOnTopHint);
    status.outlet<QPushButton>("ibButton1")->click();
    status.outlet<QPushButton>("ibButton2")->click();
    EXPECT_EQ(owner.fronts, 1);
    EXPECT_EQ(owner.toggles, 1);
    // ibButton5 toggles recording too, and it also hides the window, as the next check shows.
    status.outlet<QPushButton>("ibButton5")->click();
    EXPECT_EQ(owner.toggles, 2);
    EXPECT_FALSE(status.window()->isVisible());
}
