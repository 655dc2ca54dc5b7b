/*
 * Builds the window's menu bar: a program menu and a Station menu whose items call the delegate.
 * Each action is also added to the window itself, so its shortcut fires even while the bar is
 * hidden. The bar is set into the window's layout when the window has one.
 */
#include "app/AppMenu.h"

#include "app/MyAppDelegate.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>

namespace AppMenu {

QMenuBar* install(QWidget* window, MyAppDelegate& delegate) {
    auto* bar = new QMenuBar(window);
    // Slots capture the delegate by reference, so it must outlive the window. The window is the
    // connection context, so the connections end when it is destroyed.
    auto add = [window](QMenu* menu, const QString& title, const QKeySequence& keys, auto&& slot) {
        QAction* action = menu->addAction(title);
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, window, slot);
        window->addAction(action);
    };
    QMenu* app = bar->addMenu("Kivo-Video");
    add(app, "Station Mode...", QKeySequence(), [&delegate] { delegate.showStartupModeOptions(); });
    add(app, "Relaunch", QKeySequence(), [&delegate] { delegate.relaunchApp(); });
    app->addSeparator();
    add(app, "Quit Kivo-Video", QKeySequence::Quit, [] { QApplication::quit(); });

    QMenu* station = bar->addMenu("Station");
    add(station, "Sales Preferences...", QKeySequence("Ctrl+,"), [&delegate] { delegate.showSalesPref(); });
    add(station, "Green Screen On", QKeySequence("Ctrl+Shift+G"),
        [&delegate] { delegate.turnGreenScreenOn(); });
    add(station, "Green Screen Off", QKeySequence("Ctrl+Alt+G"),
        [&delegate] { delegate.turnGreenScreenOff(); });
    add(station, "Show or Hide Menu Bar", QKeySequence("Ctrl+Shift+M"), [&delegate] { delegate.showMenu(); });

    if (QLayout* layout = window->layout())
        layout->setMenuBar(bar);
    return bar;
}

} // namespace AppMenu
