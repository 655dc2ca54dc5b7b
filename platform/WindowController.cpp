/*
 * Loads a window from the named layout on the first window() call, binds its controls to the
 * defaults, then lets the subclass find its outlets in windowDidLoad. showWindow shows it
 * according to the launch environment variables. The controller owns the loaded window and deletes
 * it when it is destroyed.
 */
#include "platform/WindowController.h"

#include "platform/Defaults.h"
#include "platform/DefaultsBindings.h"
#include "platform/LaunchFlags.h"
#include "platform/LayoutLoader.h"
#include "platform/Log.h"
#include "platform/WindowClasses.h"

WindowController::WindowController(const QString& layoutName, const Services& services, QObject* parent)
    : QObject(parent), m_services(services), m_layoutName(layoutName) {}

WindowController::~WindowController() {
    // The QPointer reads null if the window was already destroyed elsewhere, and deleting a null
    // pointer does nothing.
    delete m_window.data();
}

QWidget* WindowController::window() {
    if (!m_window) {
        m_window = LayoutLoader::load(m_layoutName);
        if (m_window) {
            kivoLog(QStringLiteral("Window layout %1 loaded").arg(m_layoutName));
            if (m_services.defaults)
                DefaultsBindings::bindControls(*m_services.defaults, m_window);
            // Runs after the defaults binding, so a subclass finding its outlets sees controls
            // that already hold their stored values.
            windowDidLoad();
            if (auto* borderless = qobject_cast<borderlessWindow*>(m_window.data()))
                borderless->awakeFromLayout();
        }
    }
    return m_window;
}

void WindowController::showWindow() {
    QWidget* w = window();
    if (!w)
        return;
    // The launch wishes of whoever started this program (a relaunch, a parent application).
    if (qEnvironmentVariable(kLaunchNoActivateVariable) == "1")
        w->setAttribute(Qt::WA_ShowWithoutActivating);
    // A hidden launch only minimizes the window and skips the raise.
    if (qEnvironmentVariable(kLaunchHiddenVariable) == "1") {
        w->showMinimized();
        return;
    }
    w->show();
    w->raise();
}
