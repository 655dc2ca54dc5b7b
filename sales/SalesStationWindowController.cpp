#include "sales/SalesStationWindowController.h"

#include "platform/AppServices.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"

SalesStationWindowController::SalesStationWindowController(const Services& services, QObject* parent)
    : SalesStationWindowController("SalesStationWindow", services, parent) {}

SalesStationWindowController::SalesStationWindowController(const QString& layoutName,
                                                           const Services& services, QObject* parent)
    : WindowController(layoutName, services, parent) {}

SalesStationWindowController::~SalesStationWindowController() = default;

void SalesStationWindowController::windowDidLoad() {
    KIVO_ENTRY();
    m_purchase = std::make_unique<MoviePurchase>(*this, m_services);
    m_stationActions.add("doPurchaseMovie", [this] { doPurchaseMovie(); });
    if (m_services.distributed)
        m_services.distributed->addObserver(this, kKivoVideoAppNotification, [this](const Notification& n) {
            if (n.userInfo.value(kKeyAction).toString().compare("burnVideo", Qt::CaseInsensitive) == 0)
                m_purchase->handleBurnVideoRequest(n.userInfo);
        });
    if (m_services.app)
        m_services.app->launchFlashWriter();
}

void SalesStationWindowController::doPurchaseMovie() {
    if (m_purchase)
        m_purchase->doPurchaseMovie();
}

void SalesStationWindowController::showMovie(const QString& path) {
    _myCurrentMovieToSell = path;
    if (m_services.defaults)
        m_services.defaults->setString(path, sPrefSalesQTMovie);
}
