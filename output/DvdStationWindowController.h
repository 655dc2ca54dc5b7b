#pragma once
// The DVD / USB output station: burns or copies each sold movie.
#include "platform/WindowController.h"

class DvdStationWindowController : public WindowController {
    Q_OBJECT
public:
    explicit DvdStationWindowController(const Services& services, QObject* parent = nullptr);

protected:
    void windowDidLoad() override;
};
