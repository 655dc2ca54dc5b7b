/*
 * Exposes one station over a D-Bus connection: exportStation registers this object's scriptable
 * slots under kPath and claims a service name, and the destructor releases both. Trigger runs a
 * named station action, Answer presses a button of the alert or sheet that is up, and State
 * reports the station's fields plus the mode and what is showing. Trigger and Answer only validate
 * during the call, then queue the real work on the event loop and return true, so the reply goes
 * out before the action runs; failures go through fail.
 */
#include "platform/StationBus.h"

#include "platform/AlertPresenter.h"
#include "platform/Log.h"
#include "platform/SheetController.h"
#include "platform/WindowController.h"

#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

StationBus::StationBus(AlertPresenter* alerts, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_alerts(alerts), m_bus(std::move(bus)) {}

StationBus::~StationBus() {
    if (m_service.isEmpty())
        return;
    m_bus.unregisterObject(kPath);
    m_bus.unregisterService(m_service);
}

bool StationBus::exportStation(const QString& station, const QString& mode, WindowController* controller) {
    const QString service = serviceName(station);
    if (service.isEmpty() || !m_bus.isConnected()) {
        kivoLog(QStringLiteral("Remote operation is off: no session bus for the %1 station").arg(station));
        return false;
    }
    m_controller = controller;
    m_mode = mode;
    // The controller and mode are updated even when this service is already held, so a later
    // export under the same name just switches stations.
    if (m_service == service)
        return true;
    if (!m_bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
        kivoLog(QStringLiteral("Remote operation is off: %1 is already served").arg(kPath));
        return false;
    }
    if (!m_bus.registerService(service)) {
        kivoLog(
            QStringLiteral("Remote operation is off: another program holds the bus name %1").arg(service));
        // Undoing the object registration leaves nothing half exported when the name is taken.
        m_bus.unregisterObject(kPath);
        return false;
    }
    m_service = service;
    kivoLog(QStringLiteral("Station actions served on the bus as %1").arg(service));
    return true;
}

bool StationBus::fail(const char* error, const QString& message) {
    kivoLog(QStringLiteral("Remote operation refused: %1").arg(message));
    // Only a call that arrived over the bus gets an error reply; a direct call sees just the
    // false.
    if (calledFromDBus())
        sendErrorReply(QString::fromLatin1(error), message);
    return false;
}

bool StationBus::Trigger(const QString& action) {
    if (!m_controller)
        return fail(kErrorNoStation, "No station is running");
    if (!m_controller->stationActions().names().contains(action))
        return fail(kErrorUnknownAction,
                    QStringLiteral("The station has no action \"%1\"").arg(action.left(100)));
    kivoLog(QStringLiteral("Remote operation: %1").arg(action));
    // Run as its button would, from the event loop, so an alert the action raises never holds the reply.
    QMetaObject::invokeMethod(
        m_controller.data(),
        [controller = m_controller, action] {
            // The lambda holds its own QPointer copy, so if the controller is destroyed before the
            // queued call runs, nothing happens.
            if (controller)
                controller->stationActions().trigger(action);
        },
        Qt::QueuedConnection);
    return true;
}

bool StationBus::Answer(const QString& button) {
    const Alert* alert = m_alerts ? m_alerts->alertUp() : nullptr;
    // An alert that is up takes precedence: a sheet is only considered when no alert is.
    SheetController* sheet = alert ? nullptr : SheetController::sheetUp();
    if (!alert && !sheet)
        return fail(kErrorNothingUp, "No alert or sheet is up");
    QPointer<QPushButton> sheetButton = sheet ? sheet->buttonTitled(button) : nullptr;
    if (alert ? !alert->answerForButton(button) : !sheetButton)
        return fail(kErrorUnknownButton,
                    QStringLiteral("\"%1\" has no button \"%2\"")
                        .arg(alert ? alert->messageText : sheet->layoutName(), button.left(100)));
    kivoLog(QStringLiteral("Remote operation: answer %1").arg(button));
    // Pressed from the event loop, like a click: whatever the answer starts never holds the reply.
    QMetaObject::invokeMethod(
        this,
        [this, alert = bool(alert), sheetButton, button] {
            if (alert)
                m_alerts->answerAlertUp(button);
            else if (sheetButton)
                sheetButton->click();
        },
        Qt::QueuedConnection);
    return true;
}

QString StationBus::State() {
    QJsonObject state = m_controller ? m_controller->stationActions().state() : QJsonObject{};
    state["mode"] = m_mode;
    QString up;
    if (const Alert* alert = m_alerts ? m_alerts->alertUp() : nullptr)
        up = alert->messageText;
    else if (SheetController* sheet = SheetController::sheetUp())
        up = sheet->layoutName();
    state["sheet"] = up;
    // Keys set here replace station fields of the same name; with no controller, alert or sheet
    // and mode "camera" the reply is {"mode":"camera","sheet":""}.
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}
