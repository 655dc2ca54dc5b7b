#include "camera/MyRecorderController.h"

#include "platform/Log.h"

MyRecorderController::MyRecorderController(const Services& services, QObject* parent)
    : WindowController("CameraStationWindow", services, parent) {}

void MyRecorderController::windowDidLoad() {
    KIVO_ENTRY();
}
