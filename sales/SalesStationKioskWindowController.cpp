/*
 * Turns the sales station into the customer kiosk on top of SalesStationWindowController. It adds
 * a play-button action and covers the preferred screen. It listens for scanned barcodes, for
 * player commands that switch the button between play and pause, and for play requests from other
 * applications. It also overrides base hooks: the search's not-found case beeps and shows a
 * self-closing alert, and closing the rename panel only ends the sheet.
 */
#include "sales/SalesStationKioskWindowController.h"

#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "platform/SheetController.h"
#include "sales/KioskTestVideo.h"
#include "sales/SuiteRequest.h"

#include <QPushButton>
#include <QScreen>

SalesStationKioskWindowController::SalesStationKioskWindowController(const Services& services,
                                                                     QObject* parent,
                                                                     MoviePlaybackFactory playback)
    : SalesStationWindowController("SalesStationWindowKiosk", services, parent, std::move(playback)) {
    // The base constructor has already registered its actions, so this one joins the same table
    // that the layout's buttons are connected to.
    m_stationActions.add("doPlayMovieButton", [this] { doPlayMovieButton(); });
}

SalesStationKioskWindowController::~SalesStationKioskWindowController() {
    // The base destructor also removes this object from the distributed center.
    m_services.center->removeObserver(this);
}

void SalesStationKioskWindowController::windowDidLoad() {
    // The base set-up runs first: it finds the outlets, registers the base observers and connects
    // the buttons. Because this layout name is not "SalesStationWindow", it does not save the
    // window frame.
    SalesStationWindowController::windowDidLoad();
    KIVO_ENTRY();
    // The menu bar is shown or hidden by the application, which owns it (prefDoShowMenuBar).
    useThisScreen();
    // An empty frame leaves the window at the geometry the layout gave it.
    const QRect frame = preferredScreenFrame();
    if (!frame.isEmpty())
        window()->setGeometry(frame);
    ibPlayPauseButton = outlet<QPushButton>("ibPlayPauseButton");
    ibSalesPrefWindow = std::make_unique<SheetController>("SalesPrefWindow", m_services);
    setButtonImages("Play_button", "Play_button_on");

    NotificationCenter* center = m_services.center;
    center->addObserver(this, kOpenSalesPreferenceNotification,
                        [this](const Notification& n) { handleNotification_OpenSalesPref(n); });
    center->addObserver(this, kNewCustomerId, [this](const Notification& n) { handleScannedBarcode(n); });
    center->addObserver(this, kAVMovieViewNotificaiton,
                        [this](const Notification& n) { handleAVMovieViewNotification(n); });
    if (m_services.distributed)
        m_services.distributed->addObserver(this, kKivoNotificationForVideo,
                                            [this](const Notification& n) { handleKivoNotification(n); });
    // The test movie is only looked for when the green-screen test preference is set.
    if (m_services.defaults->boolForKey(sPrefTestGreenScreenFF))
        loadTestVideo();
}

QString SalesStationKioskWindowController::movieTitle() const {
    return _myCurrentMovieToSell.isEmpty() ? QStringLiteral("Welcome!")
                                           : QStringLiteral("Here is your video");
}

bool SalesStationKioskWindowController::loadTestVideo() {
    KIVO_ENTRY();
    QStringList folders;
    // Entries of the preference array that are not strings are skipped.
    for (const QVariant& folder : m_services.defaults->arrayForKey(sPrefDefaultGSTestVideoFilePathArray))
        if (folder.typeId() == QMetaType::QString)
            folders << folder.toString();
    const QString movie =
        KioskTestVideo::find(folders, m_services.defaults->stringForKey(sPrefDefaultGSTestVideoFileName),
                             Bundle::containingFolder());
    if (movie.isEmpty()) {
        kivoLog("No test movie found to load at start-up");
        return false;
    }
    // The movie is not set here. It is posted as a playvideofile request through the distributed
    // center, deferred through MainThread::after, and nothing is posted without a distributed
    // center.
    MainThread::after(0, this, [this, movie] {
        if (m_services.distributed)
            m_services.distributed->post(kKivoVideoAppNotification, {},
                                         {{"moviepath", movie}, {kKeyAction, "playvideofile"}});
    });
    return true;
}

void SalesStationKioskWindowController::doPlayMovieButton() {
    // The controller itself travels with the notification as its object, as a QObject pointer.
    m_services.center->post(kPlayMovieNotification, QVariant::fromValue(static_cast<QObject*>(this)));
}

// The tag is not read. Because this override does not call the base, closing the rename panel in
// the kiosk ends the sheet without renaming the movie.
void SalesStationKioskWindowController::closeSheet(int) {
    // The sheet of the control that was pressed ends.
    for (SheetController* sheet : {ibSalesPrefWindow.get(), renameSheet()})
        if (sheet && sheet->isVisible())
            sheet->endSheet();
}

void SalesStationKioskWindowController::handleNotification_OpenSalesPref(const Notification&) {
    KIVO_ENTRY();
    // Unlike the base's panels, this sheet begins without a parent window.
    if (ibSalesPrefWindow)
        ibSalesPrefWindow->beginSheet(nullptr, [this](int tag) { closeSheet(tag); });
}

void SalesStationKioskWindowController::handleScannedBarcode(const Notification& note) {
    KIVO_ENTRY();
    // A missing or non-string newBarcode ends here without effect.
    const QVariant barcode = note.object.toMap().value("newBarcode");
    if (barcode.typeId() != QMetaType::QString)
        return;
    // The barcode goes into the same preference key that closeSearchSheet reads the customer ID
    // from, so the deferred call below searches for it.
    m_services.defaults->setString(barcode.toString(), sPrefRenameStringKey);
    MainThread::after(0, this, [this] { closeSearchSheet(kNoSender); });
}

void SalesStationKioskWindowController::setButtonImages(const QString& image, const QString& pressedImage) {
    if (!ibPlayPauseButton) {
        kivoLog("self.ibPlayPauseButton is not connected...");
        return;
    }
    ibPlayPauseButton->setProperty("imageName", image);
    // Both images are PNG resources of the bundle; the pressed state swaps in the second one.
    ibPlayPauseButton->setStyleSheet(
        QStringLiteral(
            "QPushButton { border-image: url(%1); } QPushButton:pressed { border-image: url(%2); }")
            .arg(Bundle::pathForResource(image, "png"), Bundle::pathForResource(pressedImage, "png")));
}

void SalesStationKioskWindowController::handleAVMovieViewNotification(const Notification& note) {
    const QString command = note.userInfo.value("command").toString();
    // Commands are compared ignoring case, and any other command leaves the button as it is.
    if (command.compare("setasplaybutton", Qt::CaseInsensitive) == 0)
        setButtonImages("Play_button", "Play_button_on");
    else if (command.compare("setaspausebutton", Qt::CaseInsensitive) == 0)
        setButtonImages("Pause_button", "Pause_button_on");
}

void SalesStationKioskWindowController::handleKivoNotification(const Notification& note) {
    KIVO_ENTRY();
    const SuiteRequest request = SuiteRequest::fromUserInfo(note.userInfo);
    // Requests this application sent are dropped, so its own posts do not come back as work.
    if (request.isFromThisApplication()) {
        kivoLog("SenderApp is Ourself... So Do Nothing...");
        return;
    }
    if (request.action.isEmpty()) {
        kivoLog("Unknown Action Sent from Notification???");
        return;
    }
    // Only playvideofile is acted on, and unlike the base's handler there is no kiosk-mode check
    // here.
    if (request.kind() != SuiteRequest::Kind::PlayVideoFile)
        return;
    if (request.moviePath.isEmpty())
        kivoLog("playvideofile without a moviepath");
    else
        makeCurrentMovie(request.moviePath);
}

void SalesStationKioskWindowController::setupAlertWithAutoTimeOut(Alert& alert) {
    alert.autoCloseSeconds = kAlertTimeOutSeconds;
}

void SalesStationKioskWindowController::handleNoVideoFoundInKiosk(const QString& customerId) {
    KIVO_ENTRY();
    // Reached from doneSearchOperation when no movie matches customerId, after the error text has
    // been stored in the preferences.
    m_services.alerts->beep();
    Alert alert;
    alert.messageText = "UNABLE TO FIND YOUR VIDEO.";
    alert.informativeText =
        QStringLiteral("\nSorry - Unable To Find Your VideoID[%1] at this time.\n\nPlease Try "
                       "Again.\n\nPlease Get Assistance\n\n")
            .arg(customerId);
    setupAlertWithAutoTimeOut(alert);
    m_services.alerts->presentAlert(alert, window());
}
