#pragma once
// Other applications: launch by path with the launch wishes, watch them end, ask them to quit,
// open files with their default application, and the front-to-back order of running applications
// where the window system tells it (X11 EWMH).
#include "platform/LaunchFlags.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

class QProcess;

class Workspace : public QObject {
    Q_OBJECT
public:
    static Workspace& shared();

    // An application folder (Name.app holding bin/) gives its program; any other path is itself.
    static QString executableForApplication(const QString& path);

    // Launches the application and returns its process information ("NSApplicationPath",
    // "NSApplicationName", "NSApplicationProcessIdentifier", "NSApplicationProcessSerialNumberHigh",
    // "NSApplicationProcessSerialNumberLow"), or an empty map when it could not be started.
    // Applications launched here are watched: applicationTerminated reports their end.
    QVariantMap launchApplication(const QString& path, quint32 flags, const QStringList& arguments = {},
                                  const QVariantMap& environment = {});
    // Asks the launched application with that serial number to quit (SIGTERM), without waiting.
    bool quitApplication(quint32 serialHigh, quint32 serialLow);
    // Opens the file with the desktop's default application.
    bool openFile(const QString& path);
    // Brings the running application of that bundle or program to the front; launches it when none runs.
    bool activateApplication(const QString& path);
    // For every running application with a window, front to back: {"BundlePath", "pid"}.
    // Empty when the window system does not tell.
    QList<QVariantMap> frontToBackApplications() const;

signals:
    void applicationTerminated(const QVariantMap& info);

private:
    quint32 m_nextSerial = 1;
    QList<QPair<QProcess*, QVariantMap>> m_children;
};
