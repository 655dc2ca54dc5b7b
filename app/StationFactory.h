#pragma once
// The controller of the station a mode names.
#include "platform/Services.h"
#include "platform/StationMode.h"

#include <QString>
#include <memory>

class WindowController;

namespace StationFactory {
// The station's name in remote operation ("camera", "sales", "output"; "" for none).
QString stationNameForMode(StationMode mode);
// Null for StationMode::None: the mode chooser opens instead.
std::unique_ptr<WindowController> createController(StationMode mode, bool kiosk, const Services& services);
} // namespace StationFactory
