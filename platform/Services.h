#pragma once
// What a station receives at construction: the platform services it works through. Tests build a
// station with scripted alerts, a temporary preferences file and a private bus.
class AlertPresenter;
class AppServices;
class Defaults;
class DistributedNotificationCenter;
class NotificationCenter;
class Workspace;

struct Services {
    Defaults* defaults = nullptr;
    NotificationCenter* center = nullptr;
    DistributedNotificationCenter* distributed = nullptr;
    AlertPresenter* alerts = nullptr;
    Workspace* workspace = nullptr;
    AppServices* app = nullptr;

    // The program's shared instances (app stays null until the application delegate sets it).
    static Services standard();
};
