/*
 * Maps a StationMode both to its name for remote operation and to a newly built window controller.
 * Each function has its own switch over the same four modes. None falls through to an empty name
 * or a null controller.
 */
#include "app/StationFactory.h"

#include "camera/MyRecorderController.h"
#include "output/DvdStationWindowController.h"
#include "sales/SalesStationKioskWindowController.h"

namespace StationFactory {

QString stationNameForMode(StationMode mode) {
    switch (mode) {
    case StationMode::Camera:
        return "camera";
    case StationMode::Sales:
        return "sales";
    case StationMode::Output:
        return "output";
    case StationMode::None:
        break;
    }
    return {};
}

std::unique_ptr<WindowController> createController(StationMode mode, bool kiosk, const Services& services) {
    switch (mode) {
    case StationMode::Camera:
        return std::make_unique<MyRecorderController>(services);
    case StationMode::Sales:
        // The kiosk flag only matters for Sales. Camera and Output build the same controller
        // whatever its value.
        if (kiosk)
            return std::make_unique<SalesStationKioskWindowController>(services);
        return std::make_unique<SalesStationWindowController>(services);
    case StationMode::Output:
        return std::make_unique<DvdStationWindowController>(services);
    case StationMode::None:
        break;
    }
    return nullptr;
}

} // namespace StationFactory
