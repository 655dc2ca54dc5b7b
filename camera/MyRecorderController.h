#pragma once
// The camera station: records one movie per customer sitting.
#include "platform/WindowController.h"

class MyRecorderController : public WindowController {
    Q_OBJECT
public:
    explicit MyRecorderController(const Services& services, QObject* parent = nullptr);

protected:
    void windowDidLoad() override;
};
