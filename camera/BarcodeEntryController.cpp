/*
 * Turns text fragments from "AddStringToBuffer" notifications into customer IDs. Fragments collect
 * in fTempBuffer while a single-shot half-second timer restarts after each one. A fragment ending
 * in Return (13) posts the buffer as "NewCustomerId", Escape (27) empties it, and a timeout
 * empties it. The controller also observes "NewCustomerId", the same name it posts, and keeps the
 * last distinct ID in fCurrentBarcode.
 */
#include "camera/BarcodeEntryController.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/TextTrim.h"

BarcodeEntryController::BarcodeEntryController(const Services& services, QObject* parent)
    : QObject(parent), m_services(services) {
    KIVO_ENTRY();
    fTimer.setSingleShot(true);
    // fTimerInterval is in seconds; 0.5 becomes 500 ms.
    fTimer.setInterval(int(fTimerInterval * 1000));
    connect(&fTimer, &QTimer::timeout, this, &BarcodeEntryController::timerFired);
    m_services.center->addObserver(this, kAddStringToBuffer,
                                   [this](const Notification& n) { handleAddStringToBufferNotification(n); });
    m_services.center->addObserver(this, kNewCustomerId,
                                   [this](const Notification& n) { handleNewCustomerIdNotification(n); });
}

BarcodeEntryController::~BarcodeEntryController() {
    m_services.center->removeObserver(this);
}

void BarcodeEntryController::handleAddStringToBufferNotification(const Notification& note) {
    // The timer stays stopped after Return, because nothing is left to expire.
    fTimer.stop();
    const QString text = trimSpacesAndTabs(note.object.toMap().value("newString").toString());
    if (text.isEmpty()) {
        // An empty or all-blank fragment still counts as a keystroke and restarts the timer.
        resetTimer();
        return;
    }
    const QChar last = text.back();
    if (last == QChar(13)) {
        // Only the buffer collected so far becomes the barcode.
        fNewBarcode = fTempBuffer;
        fTempBuffer.clear();
        m_services.center->post(kNewCustomerId, QVariantMap{{"newBarcode", fNewBarcode}});
        return;
    }
    if (last == QChar(27)) {
        fTempBuffer.clear();
        resetTimer();
        return;
    }
    fTempBuffer += text;
    resetTimer();
}

void BarcodeEntryController::resetTimer() {
    fTimer.start();
}

void BarcodeEntryController::timerFired() {
    fTempBuffer.clear();
}

void BarcodeEntryController::cancelOperation() {
    fTimer.stop();
    fTempBuffer.clear();
}

void BarcodeEntryController::handleNewCustomerIdNotification(const Notification& note) {
    const QString id = note.object.toMap().value("newBarcode").toString().trimmed();
    // Blank IDs, and IDs equal to the current one apart from case, leave fCurrentBarcode as it is.
    if (id.isEmpty() || id.compare(fCurrentBarcode, Qt::CaseInsensitive) == 0)
        return;
    fCurrentBarcode = id;
}
