#pragma once
// The sales station in its locked-down kiosk form for customers.
#include "sales/SalesStationWindowController.h"

class SalesStationKioskWindowController : public SalesStationWindowController {
    Q_OBJECT
public:
    explicit SalesStationKioskWindowController(const Services& services, QObject* parent = nullptr);
};
