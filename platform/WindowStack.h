#pragma once
// The window system's stacking order of applications (X11 EWMH). Elsewhere (Wayland, offscreen)
// it tells nothing, and operations that need it do nothing.
#include <QList>
#include <QVariantMap>

namespace WindowStack {
// Running applications that have windows, front to back: {"BundlePath", "pid"}.
QList<QVariantMap> frontToBack();
// Raises and focuses a window of the running program; false when none is found.
bool activateProgram(const QString& programPath);
// The bundle (X.app) that holds a program in its bin/ folder, or the program itself.
QString bundlePathOfProgram(const QString& programPath);
} // namespace WindowStack
