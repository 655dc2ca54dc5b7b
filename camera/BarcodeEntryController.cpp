#include "camera/BarcodeEntryController.h"

#include "platform/Log.h"

BarcodeEntryController::BarcodeEntryController(const Services& services, QObject* parent)
    : QObject(parent), m_services(services) {
    KIVO_ENTRY();
}
