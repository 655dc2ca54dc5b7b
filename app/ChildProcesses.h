#pragma once
// The child applications the shell launched: relaunched 3 seconds after an unexpected end, asked to
// quit when the shell ends. A record holds the launch keys ("NSApplicationPath",
// "NSApplicationLaunchFlags", optionally "NSApplicationEnvironment" and "NSApplicationArgv") and,
// once launched, the process serial number parts.
#include <QList>
#include <QObject>
#include <QVariantMap>

class Workspace;

class ChildProcesses : public QObject {
    Q_OBJECT
public:
    static constexpr double kRelaunchDelaySeconds = 3.0;

    explicit ChildProcesses(Workspace& workspace, QObject* parent = nullptr);

    bool launchChildProcess(const QVariantMap& record);
    void childProcessDidTerminate(const QVariantMap& info);
    void quitApplication(const QVariantMap& record);
    // At the shell's end: stop watching first, so the children asked to quit are not relaunched.
    void quitAll();

    QList<QVariantMap> records() const { return m_children; }

private:
    Workspace& m_workspace;
    QList<QVariantMap> m_children;
    QMetaObject::Connection m_observer;
};
