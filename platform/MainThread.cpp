/*
 * Hands closures to the application's thread. runOnMain runs them inline when already there or
 * when no application exists, and otherwise queues them, blocking the caller if asked. after
 * converts seconds to a timer delay and schedules through runOnMain.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <limits>

namespace MainThread {

bool isMain() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnMain(std::function<void()> fn, bool waitUntilDone) {
    auto* app = QCoreApplication::instance();
    if (!app || isMain()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn),
                              waitUntilDone ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void after(double seconds, QObject* context, std::function<void()> fn) {
    // Not a number or not positive: at once; beyond what a timer holds (24 days): that far.
    constexpr double kMaxMs = std::numeric_limits<int>::max();
    const double wanted = seconds * 1000.0 + 0.5;
    // 1.5 s gives 1500 ms; 0.0004 s rounds to 0; NaN, zero and negatives give 0.
    const int ms = !(seconds > 0) ? 0 : wanted >= kMaxMs ? int(kMaxMs) : int(wanted);
    QPointer<QObject> target(context ? context : QCoreApplication::instance());
    runOnMain([ms, target, fn = std::move(fn)]() mutable {
        if (target)
            QTimer::singleShot(ms, target.data(), std::move(fn));
    });
}

} // namespace MainThread
