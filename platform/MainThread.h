#pragma once
// The main thread's event loop: hand work to it from any thread, or schedule it for later.
#include <QObject>
#include <functional>

namespace MainThread {
bool isMain();
// Runs fn on the main thread; with waitUntilDone the call returns after fn has run.
void runOnMain(std::function<void()> fn, bool waitUntilDone = false);
// Runs fn on the main thread after the given seconds, unless context is destroyed first.
void after(double seconds, QObject* context, std::function<void()> fn);
} // namespace MainThread
