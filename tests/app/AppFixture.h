/*
 * Builds application delegates wired to the fixture's own preferences, notification centres,
 * alerts and workspace, with program launches and quits replaced by recorders. makeDelegate() only
 * constructs; start() adds the three start-up calls in the program's order, so preferences must be
 * set before calling it.
 */
#pragma once
// An application delegate on private services: a temporary preferences file, scripted alerts,
// its own notification centres and workspace.
#include "app/MyAppDelegate.h"
#include "platform/AlertPresenter.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "tests/support/TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

class AppFixture : public ::testing::Test {
protected:
    // The delegate gets raw pointers to the fixture's members, so it must not outlive the fixture.
    Services services() {
        Services s;
        s.defaults = defaults.defaults.get();
        s.center = &center;
        s.distributed = &distributed;
        s.alerts = &alerts;
        s.workspace = &workspace;
        return s;
    }
    std::unique_ptr<MyAppDelegate> makeDelegate() {
        auto d = std::make_unique<MyAppDelegate>(services());
        // Each launch is recorded as one list, program first and then its arguments, and reported
        // as started.
        d->startDetached = [this](const QString& program, const QStringList& args) {
            launched << QStringList{program} + args;
            return true;
        };
        // Quitting only counts.
        d->terminate = [this] { ++terminations; };
        return d;
    }
    // The start-up sequence of the program.
    std::unique_ptr<MyAppDelegate> start() {
        auto d = makeDelegate();
        d->awakeFromNib();
        d->applicationWillFinishLaunching();
        d->applicationDidFinishLaunching();
        return d;
    }

    kivotest::TempDefaults defaults;
    NotificationCenter center;
    DistributedNotificationCenter distributed;
    ScriptedAlertPresenter alerts;
    Workspace workspace;
    QList<QStringList> launched;
    int terminations = 0;
};
