#pragma once
// The menu bar of the station windows, wired to the application delegate.
class MyAppDelegate;
class QMenuBar;
class QWidget;

namespace AppMenu {
// Builds the menu bar into the window; its shortcuts keep working while the bar is hidden.
QMenuBar* install(QWidget* window, MyAppDelegate& delegate);
} // namespace AppMenu
