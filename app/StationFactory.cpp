#include "app/StationFactory.h"

#include "camera/MyRecorderController.h"
#include "output/DvdStationWindowController.h"
#include "sales/SalesStationKioskWindowController.h"

namespace StationFactory {

QString layoutNameForMode(int runMode, bool kiosk) {
    switch (runMode) {
    case 1:
        return "CameraStationWindow";
    case 2:
        return kiosk ? "SalesStationWindowKiosk" : "SalesStationWindow";
    case 3:
        return "DvdStationWindow";
    default:
        return {};
    }
}

QString stationNameForMode(int runMode) {
    switch (runMode) {
    case 1:
        return "camera";
    case 2:
        return "sales";
    case 3:
        return "output";
    default:
        return {};
    }
}

std::unique_ptr<WindowController> createController(int runMode, bool kiosk, const Services& services) {
    switch (runMode) {
    case 1:
        return std::make_unique<MyRecorderController>(services);
    case 2:
        if (kiosk)
            return std::make_unique<SalesStationKioskWindowController>(services);
        return std::make_unique<SalesStationWindowController>(services);
    case 3:
        return std::make_unique<DvdStationWindowController>(services);
    default:
        return nullptr;
    }
}

} // namespace StationFactory
