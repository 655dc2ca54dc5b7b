#include "camera/BarcodeEntryController.h"

#include "app/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace {
QString trimBlanks(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

BarcodeEntryController::BarcodeEntryController(const Services& services, QObject* parent)
    : QObject(parent), m_services(services) {
    KIVO_ENTRY();
    fTimer.setSingleShot(true);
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
    fTimer.stop();
    const QString text = trimBlanks(note.object.toMap().value("newString").toString());
    if (text.isEmpty()) {
        resetTimer();
        return;
    }
    const QChar last = text.back();
    if (last == QChar(13)) {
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
    if (id.isEmpty() || id.compare(fCurrentBarcode, Qt::CaseInsensitive) == 0)
        return;
    fCurrentBarcode = id;
}
