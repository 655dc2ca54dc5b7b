/*
 * Keeps the list of launched child applications and relaunches one when the workspace reports that
 * it ended. launchChildProcess starts a record through the Workspace and, on success, stores a
 * copy tagged with the returned serial-number parts. The termination handler matches those parts,
 * drops the entry and schedules a fresh launch of the untagged record. quitAll disconnects the
 * termination signal before asking each stored child to quit.
 */
#include "app/ChildProcesses.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Workspace.h"

#include <QFileInfo>

namespace {
constexpr const char* kHigh = "NSApplicationProcessSerialNumberHigh";
constexpr const char* kLow = "NSApplicationProcessSerialNumberLow";
} // namespace

ChildProcesses::ChildProcesses(Workspace& workspace, QObject* parent)
    : QObject(parent), m_workspace(workspace) {
    m_observer = connect(&m_workspace, &Workspace::applicationTerminated, this,
                         &ChildProcesses::childProcessDidTerminate);
}

bool ChildProcesses::launchChildProcess(const QVariantMap& record) {
    KIVO_ENTRY();
    const QString path = record.value("NSApplicationPath").toString();
    // A missing or empty path fails before any launch is attempted.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    QStringList argv;
    for (const QVariant& a : record.value("NSApplicationArgv").toList())
        argv << a.toString();
    const QVariantMap info =
        m_workspace.launchApplication(path, record.value("NSApplicationLaunchFlags").toUInt(), argv,
                                      record.value("NSApplicationEnvironment").toMap());
    // A launch counts as failed when nothing comes back or both serial-number parts are zero; such
    // a record is not stored.
    if (info.isEmpty() || (info.value(kHigh).toUInt() == 0 && info.value(kLow).toUInt() == 0))
        return false;
    QVariantMap child = record;
    child.insert(kHigh, info.value(kHigh));
    child.insert(kLow, info.value(kLow));
    m_children.append(child);
    return true;
}

void ChildProcesses::childProcessDidTerminate(const QVariantMap& info) {
    KIVO_ENTRY();
    if (m_children.isEmpty())
        return;
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        const QVariantMap& child = m_children[i];
        if (child.value(kHigh).toUInt() != info.value(kHigh).toUInt() ||
            child.value(kLow).toUInt() != info.value(kLow).toUInt())
            continue;
        // takeAt removes the entry, so a second report for the same serial number finds nothing.
        // The loop returns right after, so the shifted indexes are never visited.
        QVariantMap record = m_children.takeAt(i);
        kivoLog(QStringLiteral(
                    "Child process \"%1\" (PID %2) has terminated unexpectedly. Attempting to relaunch...")
                    .arg(info.value("NSApplicationName").toString(),
                         info.value("NSApplicationProcessIdentifier").toString()));
        // Without the old serial parts the record looks unlaunched again, and launchChildProcess
        // adds the new ones.
        record.remove(kHigh);
        record.remove(kLow);
        MainThread::after(kRelaunchDelaySeconds, this, [this, record] { launchChildProcess(record); });
        return;
    }
}

void ChildProcesses::quitApplication(const QVariantMap& record) {
    KIVO_ENTRY();
    m_workspace.quitApplication(record.value(kHigh).toUInt(), record.value(kLow).toUInt());
}

void ChildProcesses::quitAll() {
    disconnect(m_observer);
    for (const QVariantMap& child : m_children)
        quitApplication(child);
}
