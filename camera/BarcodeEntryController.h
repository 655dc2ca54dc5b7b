#pragma once
// The customer-ID buffer: collects typed or scanned characters into customer IDs.
#include "platform/Services.h"

#include <QObject>

class BarcodeEntryController : public QObject {
    Q_OBJECT
public:
    explicit BarcodeEntryController(const Services& services, QObject* parent = nullptr);

private:
    Services m_services;
};
