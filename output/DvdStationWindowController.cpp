#include "output/DvdStationWindowController.h"

#include "platform/Log.h"

DvdStationWindowController::DvdStationWindowController(const Services& services, QObject* parent)
    : WindowController("DvdStationWindow", services, parent) {}

void DvdStationWindowController::windowDidLoad() {
    KIVO_ENTRY();
}
