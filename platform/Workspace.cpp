/*
 * Starts application programs as child QProcesses, keeps their process information, and reports
 * their end through applicationTerminated. It also signals them to quit, opens files through
 * xdg-open, and activates or launches applications by path. launchApplication adds to m_children
 * and the finished handler removes the entry, so quitApplication finds only programs this instance
 * launched that have not yet finished.
 */
#include "platform/Workspace.h"

#include "platform/Log.h"
#include "platform/WindowStack.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <sys/types.h>

Workspace& Workspace::shared() {
    // Created on first use and never deleted; launched processes are its QObject children.
    static auto* ws = new Workspace;
    return *ws;
}

// "/opt/Kivo Video.app" with bin/ holding "helper" and "kivo-video": the base name lowered with
// spaces turned to dashes gives "kivo-video", which wins. Without a match the first program in
// name order is used. A path that is not a folder is returned only when it is executable.
QString Workspace::executableForApplication(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir())
        return info.isExecutable() ? info.absoluteFilePath() : QString();
    // Name.app/bin/: prefer the program named like the folder, else the first one there.
    const QString base = info.completeBaseName();
    const QDir bin(path + "/bin");
    const QFileInfoList programs = bin.entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
    for (const QFileInfo& p : programs)
        if (p.fileName().compare(base, Qt::CaseInsensitive) == 0 ||
            p.fileName().compare(base.toLower().replace(' ', '-'), Qt::CaseInsensitive) == 0)
            return p.absoluteFilePath();
    return programs.isEmpty() ? QString() : programs.first().absoluteFilePath();
}

QVariantMap Workspace::launchApplication(const QString& path, quint32 flags, const QStringList& arguments,
                                         const QVariantMap& environment) {
    const QString program = executableForApplication(path);
    if (program.isEmpty()) {
        kivoLog(QStringLiteral("Cannot launch %1: no program found there").arg(path));
        return {};
    }
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The caller's variables are inserted over the inherited system environment, so they win on a
    // clash.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value().toString());
    // Linux has no launch service: the wishes reach our own applications through the environment,
    // and without a start-up token the window manager does not hand the new window the focus.
    if (flags & kLaunchAndHide)
        env.insert(kLaunchHiddenVariable, "1");
    if (flags & kLaunchWithoutActivation) {
        env.remove("DESKTOP_STARTUP_ID");
        env.remove("XDG_ACTIVATION_TOKEN");
        env.insert(kLaunchNoActivateVariable, "1");
    }
    process->setProcessEnvironment(env);
    // The child's output and input are forwarded to this program's own console.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start(program, arguments);
    // Waits up to 5000 ms; on failure the process object is released and the empty map tells the
    // caller.
    if (!process->waitForStarted(5000)) {
        kivoLog(QStringLiteral("Cannot launch %1: %2").arg(program, process->errorString()));
        process->deleteLater();
        return {};
    }
    // The serial's high part is a counter starting at 1 and its low part is the pid;
    // quitApplication needs both to match.
    QVariantMap info{{"NSApplicationPath", path},
                     {"NSApplicationName", QFileInfo(path).completeBaseName()},
                     {"NSApplicationProcessIdentifier", qlonglong(process->processId())},
                     {"NSApplicationProcessSerialNumberHigh", qlonglong(m_nextSerial++)},
                     {"NSApplicationProcessSerialNumberLow", qlonglong(process->processId())}};
    m_children.append({process, info});
    // Only the first entry for this process is removed and reported. The process is deleted later
    // because the finished signal is being emitted from it.
    connect(process, &QProcess::finished, this, [this, process] {
        for (qsizetype i = 0; i < m_children.size(); ++i) {
            if (m_children[i].first != process)
                continue;
            const QVariantMap ended = m_children.takeAt(i).second;
            emit applicationTerminated(ended);
            break;
        }
        process->deleteLater();
    });
    return info;
}

bool Workspace::quitApplication(quint32 serialHigh, quint32 serialLow) {
    for (const auto& [process, info] : m_children) {
        if (info.value("NSApplicationProcessSerialNumberHigh").toUInt() == serialHigh &&
            info.value("NSApplicationProcessSerialNumberLow").toUInt() == serialLow) {
            // True means the signal was delivered, not that the program has exited.
            return ::kill(pid_t(process->processId()), SIGTERM) == 0;
        }
    }
    return false;
}

bool Workspace::openFile(const QString& path) {
    if (!QFileInfo::exists(path))
        return false;
    // Reports only whether xdg-open could be started, not whether any application opened the file.
    return QProcess::startDetached("xdg-open", {path});
}

bool Workspace::activateApplication(const QString& path) {
    const QString program = executableForApplication(path);
    // When the path gives no program, the raw path is tried against the running programs; only
    // when no window matches is the application launched, with no launch flags.
    if (WindowStack::activateProgram(program.isEmpty() ? path : program))
        return true;
    return !launchApplication(path, 0).isEmpty();
}

QList<QVariantMap> Workspace::frontToBackApplications() const {
    return WindowStack::frontToBack();
}
