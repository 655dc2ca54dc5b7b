#pragma once
// The services a station is built with in a test: a temporary preferences store, its own bus and
// notification centres, scripted alerts.
#include "platform/AlertPresenter.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "tests/support/TestSupport.h"

namespace kivotest {

struct StationServices {
    StationServices() : distributed(std::make_unique<DistributedNotificationCenter>(bus.connection())) {}
    Services services() {
        Services s;
        s.defaults = defaults.defaults.get();
        s.center = &center;
        s.distributed = distributed.get();
        s.alerts = &alerts;
        s.workspace = &workspace;
        return s;
    }

    TempDefaults defaults;
    PrivateBus bus;
    NotificationCenter center;
    std::unique_ptr<DistributedNotificationCenter> distributed;
    ScriptedAlertPresenter alerts;
    Workspace workspace;
};

} // namespace kivotest
