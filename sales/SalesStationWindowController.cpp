#include "sales/SalesStationWindowController.h"

#include "platform/AppServices.h"
#include "platform/Log.h"

SalesStationWindowController::SalesStationWindowController(const Services& services, QObject* parent)
    : SalesStationWindowController("SalesStationWindow", services, parent) {}

SalesStationWindowController::SalesStationWindowController(const QString& layoutName,
                                                           const Services& services, QObject* parent)
    : WindowController(layoutName, services, parent) {}

void SalesStationWindowController::windowDidLoad() {
    KIVO_ENTRY();
    if (m_services.app)
        m_services.app->launchFlashWriter();
}
