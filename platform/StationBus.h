#pragma once
// Remote operation of the running station over the session bus. The program owns
// org.kivo.Video.Camera, .Sales or .Output (its station) and serves, on /org/kivo/Video/Station,
// interface org.kivo.Video.Station:
//   Trigger(s action) -> b   runs the station action of that name, as its button does
//   Answer(s button) -> b    presses the button of that title on the alert or sheet that is up
//   State() -> s             a JSON object: "mode", "sheet" and the station's own fields
// Failures answer D-Bus errors (kErrorUnknownAction, kErrorNothingUp, kErrorUnknownButton).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class AlertPresenter;
class WindowController;

class StationBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kivo.Video.Station")
public:
    static constexpr const char* kPath = "/org/kivo/Video/Station";
    static constexpr const char* kInterface = "org.kivo.Video.Station";
    static constexpr const char* kErrorUnknownAction = "org.kivo.Video.Error.UnknownAction";
    static constexpr const char* kErrorNothingUp = "org.kivo.Video.Error.NothingUp";
    static constexpr const char* kErrorUnknownButton = "org.kivo.Video.Error.UnknownButton";
    static constexpr const char* kErrorNoStation = "org.kivo.Video.Error.NoStation";
    // The names are defined here, so kivo-notify uses them without linking the widgets part.
    // The stations by the names remote operation uses: "camera", "sales", "output".
    static const QStringList& stationNames() {
        static const QStringList names{"camera", "sales", "output"};
        return names;
    }
    // "camera" -> "org.kivo.Video.Camera"; "" for a name that is no station.
    static QString serviceName(const QString& station) {
        if (!stationNames().contains(station))
            return {};
        return "org.kivo.Video." + station.left(1).toUpper() + station.mid(1);
    }
    // Whether a program serves that station on the bus (the stations of one machine share its bus).
    static bool isRunning(const QDBusConnection& bus, const QString& station) {
        const QString service = serviceName(station);
        return !service.isEmpty() && bus.isConnected() && bus.interface() &&
               bus.interface()->isServiceRegistered(service);
    }

    explicit StationBus(AlertPresenter* alerts, QDBusConnection bus = QDBusConnection::sessionBus(),
                        QObject* parent = nullptr);
    ~StationBus() override;

    // Serves the actions of the station's controller under the station's name; mode is what State()
    // reports as "mode". False (logged) when there is no bus or another program holds the name.
    bool exportStation(const QString& station, const QString& mode, WindowController* controller);

public slots:
    Q_SCRIPTABLE bool Trigger(const QString& action);
    Q_SCRIPTABLE bool Answer(const QString& button);
    Q_SCRIPTABLE QString State();

private:
    // Replies an error when called over the bus; answers false for the slot to return.
    bool fail(const char* error, const QString& message);

    AlertPresenter* m_alerts;
    QDBusConnection m_bus;
    QPointer<WindowController> m_controller;
    QString m_mode;
    QString m_service;
};
