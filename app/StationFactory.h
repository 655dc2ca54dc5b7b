#pragma once
// Which station a mode names, and its controller.
#include "platform/Services.h"

#include <QString>
#include <memory>

class WindowController;

namespace StationFactory {
// The layout of the station that runs in that mode ("" for none: the mode chooser opens).
QString layoutNameForMode(int runMode, bool kiosk);
// The station's name in remote operation ("camera", "sales", "output"; "" for none).
QString stationNameForMode(int runMode);
std::unique_ptr<WindowController> createController(int runMode, bool kiosk, const Services& services);
} // namespace StationFactory
