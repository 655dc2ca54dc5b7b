#pragma once
// The sales station: offers the day's movies, plays, trims and sells them.
#include "platform/WindowController.h"

class SalesStationWindowController : public WindowController {
    Q_OBJECT
public:
    explicit SalesStationWindowController(const Services& services, QObject* parent = nullptr);

protected:
    SalesStationWindowController(const QString& layoutName, const Services& services, QObject* parent);
    void windowDidLoad() override;
};
