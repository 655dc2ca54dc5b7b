#include "sales/SalesStationKioskWindowController.h"

SalesStationKioskWindowController::SalesStationKioskWindowController(const Services& services,
                                                                     QObject* parent)
    : SalesStationWindowController("SalesStationWindowKiosk", services, parent) {}
