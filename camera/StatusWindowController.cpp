/*
 * Sets up the floating status window once its contents load: it is kept on top as a tool window in
 * the top right of the primary screen. The code finds the two labels and up to five buttons by
 * name, and routes each button to a station action through the owner given with setOwner. Buttons
 * that need the owner do nothing while none is set. Text updates go to the two labels through the
 * KivoTextField helpers, and activating the window beeps through an event filter.
 */
#include "camera/StatusWindowController.h"

#include "platform/AlertPresenter.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationNames.h"
#include "platform/TextFieldUpdate.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

StatusWindowController::StatusWindowController(const Services& services, QObject* parent)
    : WindowController("StatusWindowController", services, parent) {}

void StatusWindowController::windowDidLoad() {
    KIVO_ENTRY();
    QWidget* w = window();
    // Above the station windows, like a status item.
    w->setWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint | Qt::Tool);
    // In the top right corner, clear of the station window.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // adjustSize comes first so that width() is the laid-out width used for the position.
        // Example: an available right edge of 1919 and a width of 300 give x = 1919 - 300 - 16 =
        // 1603.
        w->adjustSize();
        const QRect area = screen->availableGeometry();
        w->move(area.right() - w->width() - 16, area.top() + 16);
    }
    // The filter turns window activation into windowDidBecomeKey.
    w->installEventFilter(this);
    m_field1 = outlet<QLabel>("ibTextField1");
    m_field2 = outlet<QLabel>("ibTextField2");
    const std::pair<const char*, void (StatusWindowController::*)()> buttons[] = {
        {"ibButton1", &StatusWindowController::doButton1},
        {"ibButton2", &StatusWindowController::doButton2},
        {"ibButton3", &StatusWindowController::doButton3},
        {"ibButton4", &StatusWindowController::doButton4},
        {"ibButton5", &StatusWindowController::doButton5}};
    // A button missing from the layout is skipped, so its action is then reachable only by calling
    // the method.
    for (const auto& [name, action] : buttons)
        if (auto* button = outlet<QPushButton>(name))
            connect(button, &QPushButton::clicked, this, action);
}

bool StatusWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets the activation event still reach the window.
    if (event->type() == QEvent::WindowActivate && watched == window())
        windowDidBecomeKey();
    return false;
}

void StatusWindowController::setTextField1(const QString& text, bool doWait, bool isError) {
    KivoTextField::ibUpdateNSTextFieldOld(m_field1, text, doWait, isError);
}

void StatusWindowController::setTextField1(const QString& text, bool doWait, const QColor& color) {
    KivoTextField::ibUpdateNSTextFieldWithString(m_field1, text, doWait, color);
}

void StatusWindowController::setTextField2(const QString& text, bool doWait, bool isError) {
    KivoTextField::ibUpdateNSTextFieldOld(m_field2, text, doWait, isError);
}

void StatusWindowController::setTextField2(const QString& text, bool doWait, const QColor& color) {
    KivoTextField::ibUpdateNSTextFieldWithString(m_field2, text, doWait, color);
}

void StatusWindowController::doButton1() {
    if (fOwner)
        fOwner->bringToFront();
}

void StatusWindowController::doButton2() {
    // The clicked button is passed on as the sender of the toggle.
    if (fOwner)
        fOwner->toggleRecording(sender());
}

void StatusWindowController::doButton3() {
    KIVO_ENTRY();
    // The point-of-sale system is asked for the customer in hand.
    MainThread::runOnMain(
        [this] {
            m_services.distributed->post(kKivoXNotification, "",
                                         {{kKeyAction, "requestImageID"}, {kKeySenderApp, kThisSenderApp}},
                                         true);
        },
        true);
}

void StatusWindowController::doButton4() {
    if (QWidget* w = window())
        w->hide();
}

void StatusWindowController::doButton5() {
    // The window is hidden before recording toggles; sender() is still the clicked button because
    // this method is the connected slot.
    doButton4();
    if (fOwner)
        fOwner->toggleRecording(sender());
}

void StatusWindowController::windowDidBecomeKey() {
    // Beeps each time the status window becomes active.
    m_services.alerts->beep();
}
