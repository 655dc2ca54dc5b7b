#pragma once
// The sales station as a self-service kiosk for customers: the window covers the chosen screen(s),
// a scanned barcode finds and plays the customer's movie, one large play/pause button drives it,
// and messages for the customer close themselves after a few seconds.
#include "sales/SalesStationWindowController.h"

#include <QPointer>

struct Alert;
class QPushButton;

class SalesStationKioskWindowController : public SalesStationWindowController {
    Q_OBJECT
public:
    static constexpr double kAlertTimeOutSeconds = 3.0;

    explicit SalesStationKioskWindowController(const Services& services, QObject* parent = nullptr,
                                               MoviePlaybackFactory playback = {});
    ~SalesStationKioskWindowController() override;

    void doPlayMovieButton();
    void closeSheet(int tag) override;
    // Makes the alert close itself after three seconds.
    static void setupAlertWithAutoTimeOut(Alert& alert);
    void handleNoVideoFoundInKiosk(const QString& customerId) override;

    void handleNotification_OpenSalesPref(const Notification& note);
    void handleScannedBarcode(const Notification& note);
    void handleAVMovieViewNotification(const Notification& note);
    void handleKivoNotification(const Notification& note);
    // Posts the start-up test movie for playing; false (logged) when none is found.
    bool loadTestVideo();

    SheetController* salesPrefWindow() const { return ibSalesPrefWindow.get(); }

protected:
    void windowDidLoad() override;
    // Customers read a greeting, not file names.
    QString movieTitle() const override;

private:
    void setButtonImages(const QString& image, const QString& pressedImage);

    std::unique_ptr<SheetController> ibSalesPrefWindow;
    QPointer<QPushButton> ibPlayPauseButton;
};
