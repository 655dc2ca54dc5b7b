#pragma once
// The customer-ID buffer: typed or scanned characters ("AddStringToBuffer") become a customer ID
// when Return arrives ("NewCustomerId"). Escape or half a second without a key empties it, so only
// a scanner's fast typing (or a quick hand) makes an ID.
#include "platform/Notification.h"
#include "platform/Services.h"

#include <QObject>
#include <QTimer>

class BarcodeEntryController : public QObject {
    Q_OBJECT
public:
    explicit BarcodeEntryController(const Services& services, QObject* parent = nullptr);
    ~BarcodeEntryController() override;

    void handleAddStringToBufferNotification(const Notification& note);
    void handleNewCustomerIdNotification(const Notification& note);
    void resetTimer();
    void timerFired();
    void cancelOperation();

    QString buffer() const { return fTempBuffer; }
    QString newBarcode() const { return fNewBarcode; }
    QString currentBarcode() const { return fCurrentBarcode; }
    static constexpr double fTimerInterval = 0.5;

private:
    Services m_services;
    QString fTempBuffer;
    QString fNewBarcode;
    QString fCurrentBarcode;
    QTimer fTimer;
};
