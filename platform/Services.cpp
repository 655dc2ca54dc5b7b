/*
 * Fills a Services with pointers to the process-wide shared instance of each service; app is not
 * set here, so it keeps its null default.
 */
#include "platform/Services.h"

#include "platform/AlertPresenter.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"

Services Services::standard() {
    Services s;
    s.defaults = &Defaults::standardUserDefaults();
    s.center = &NotificationCenter::defaultCenter();
    s.distributed = &DistributedNotificationCenter::defaultCenter();
    s.alerts = &AlertPresenter::shared();
    s.workspace = &Workspace::shared();
    return s;
}
