/*
 * Runs child programs synchronously through runTool, which blocks on QProcess until the child
 * exits and returns whether it started, its exit code and its captured standard output.
 * runThisShellScript and runShellScript2 turn that result into optional text and differ in what
 * they answer for a non-zero exit. runShellScript first resolves a bundle executable by name.
 * launchScriptWithParameters checks a parameter dictionary, runs the named script through
 * kScriptRunnerPath and hands the output to a delegate. revealItemInFinder and printToCups check
 * their path before calling a fixed helper script.
 */
#include "storage/ScriptRunner.h"

#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "storage/DelegateCall.h"
#include "storage/FolderPaths.h"

#include <QFileInfo>
#include <QProcess>

namespace {
struct RunResult {
    bool started = false;
    // Stays -1 when the child did not start or crashed, which callers treat like any other
    // non-zero exit.
    int exitStatus = -1;
    QByteArray output;
};

// QProcess keeps reading the pipe while it waits, so a child that prints a lot is never stalled.
RunResult runTool(const QString& launchPath, const QStringList& arguments) {
    QProcess process;
    // The child reads this process's standard input and writes errors to this process's standard
    // error; only standard output is captured.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(launchPath, arguments, QIODevice::ReadOnly);
    RunResult result;
    // -1 waits without a timeout; a missing or non-executable program fails here and leaves
    // started false.
    if (!process.waitForStarted(-1)) {
        kivoLog(QStringLiteral("unable to start [%1]: %2").arg(launchPath, process.errorString()));
        return result;
    }
    result.started = true;
    // Blocks the calling thread with no timeout, so a child that never exits holds the caller
    // until it does.
    process.waitForFinished(-1);
    result.output = process.readAllStandardOutput();
    // A crash gives -1 in place of the exit code, which would carry no meaning after a crash.
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

struct ScriptError {
    QString name;
    QString reason;
};
} // namespace

std::optional<QString> runThisShellScript(const QString& launchPath,
                                          const std::optional<QStringList>& arguments) {
    if (launchPath.isEmpty()) {
        kivoLog("\n\nrunThisShellScript FAILED => scriptName==nil!\n\n");
        return std::nullopt;
    }
    // A missing argument list runs the program with no arguments.
    const RunResult run = runTool(launchPath, arguments.value_or(QStringList()));
    if (!run.started)
        return std::nullopt;
    if (run.exitStatus != 0) {
        kivoLog("runThisShellScript Task failed.");
        // A failed run still answers text, so callers can tell this failure only by comparing with
        // kTaskFailedText.
        return QString(kTaskFailedText);
    }
    const QString output = QString::fromUtf8(run.output);
    kivoLog(QStringLiteral("runThisShellScript got back:\n%1\n").arg(output));
    return output;
}

void runShellScript(const QString& scriptName, const std::optional<QStringList>& arguments) {
    if (scriptName.isEmpty()) {
        kivoLog("\n\nrunShellScript FAILED => scriptName==nil!\n\n");
        return;
    }
    // Empty when the bundle has no auxiliary executable of that name.
    const QString path = Bundle::pathForAuxiliaryExecutable(scriptName);
    if (path.isEmpty()) {
        kivoLog(QStringLiteral("\n\nrunShellScript FAILED => UNABLE to find script named: [%1]!\n\n")
                    .arg(scriptName));
        return;
    }
    // The output and the optional result are dropped.
    runThisShellScript(path, arguments);
}

int launchScriptWithParameters(const QVariant& parameters) {
    KIVO_ENTRY();
    const QString errorName = "launchScriptWithParameters - Bad Parameter...";
    try {
        if (!parameters.isValid() || parameters.isNull())
            throw ScriptError{errorName, "Parameters is NIL???"};
        // Only a map is accepted; any other type is reported with its type name.
        if (parameters.typeId() != QMetaType::QVariantMap)
            throw ScriptError{
                errorName,
                QStringLiteral("Parameters is the wrong class type (%1)").arg(parameters.typeName())};
        const QVariantMap params = parameters.toMap();
        const QString scriptName = params.value("scriptName").toString();
        if (scriptName.isEmpty())
            throw ScriptError{errorName, "scriptName parameter not specified."};
        const QString scriptPath = Bundle::pathForAuxiliaryExecutable(scriptName);
        if (scriptPath.isEmpty())
            throw ScriptError{errorName, QStringLiteral("scriptName (%1) NOT Found.").arg(scriptName)};

        // The script's path is the shell's first argument, so the remaining items become the
        // script's positional parameters; scriptName "x.sh" with scriptParams ["a","b"] runs the
        // shell with x.sh's path, then a, then b.
        QStringList arguments{scriptPath};
        const QVariant scriptParams = params.value("scriptParams");
        // One text becomes one argument, and each list item becomes one argument as text; any
        // other present type is logged and dropped.
        if (scriptParams.typeId() == QMetaType::QString)
            arguments << scriptParams.toString();
        else if (scriptParams.typeId() == QMetaType::QVariantList ||
                 scriptParams.typeId() == QMetaType::QStringList)
            for (const QVariant& item : scriptParams.toList())
                arguments << item.toString();
        else if (scriptParams.isValid())
            kivoLog(QStringLiteral("launchScriptWithParameters => scriptParams of type %1 ignored")
                        .arg(scriptParams.typeName()));

        const std::optional<QString> output = runThisShellScript(kScriptRunnerPath, arguments);
        // Only a failed start throws; a non-zero exit still reaches the delegate as
        // kTaskFailedText.
        if (!output)
            throw ScriptError{"launchScriptWithParameters - Launch Failed...",
                              QStringLiteral("unable to run %1").arg(kScriptRunnerPath)};
        callDelegate(delegateFromParameters(params), "processResponseFromScript", *output);
    } catch (const ScriptError& error) {
        kivoLog(QStringLiteral("launchScriptWithParameters caught exception: %1 reason: %2")
                    .arg(error.name, error.reason));
    } catch (const std::exception& error) {
        kivoLog(QStringLiteral("launchScriptWithParameters caught exception: %1").arg(error.what()));
    }
    // Both handlers only log, so the caller gets 0 whatever happened.
    return 0;
}

void revealItemInFinder(const QString& path) {
    KIVO_ENTRY();
    const QString expanded = expandTildeInPath(path);
    // Only an existing directory is accepted; empty input or a file gives a beep and a log line.
    if (expanded.isEmpty() || !QFileInfo(expanded).isDir()) {
        AlertPresenter::shared().beep();
        kivoLog("User Needs to Select a Valid Existing Folder...");
        return;
    }
    runShellScript("revealInFinder.sh", QStringList{expanded});
}

void printToCups(const QString& path) {
    KIVO_ENTRY();
    const QString expanded = expandTildeInPath(path);
    const QFileInfo info(expanded);
    // Only an existing item that is not a directory is accepted.
    if (expanded.isEmpty() || !info.exists() || info.isDir()) {
        AlertPresenter::shared().beep();
        kivoLog("User Needs to Select a Valid Image Item to Print...");
        return;
    }
    runShellScript("printToCups.sh", QStringList{expanded});
}

std::optional<QString> runShellScript2(const QString& launchPath,
                                       const std::optional<QStringList>& arguments) {
    if (launchPath.isEmpty()) {
        kivoLog("\n\nrunShellScript2 FAILED => scriptName==nil!\n\n");
        return std::nullopt;
    }
    // Missing arguments are only logged; the tool still runs.
    if (!arguments || arguments->isEmpty())
        kivoLog("runShellScript2 => NO param");
    const RunResult run = runTool(launchPath, arguments.value_or(QStringList()));
    if (!run.started)
        return std::nullopt;
    // A non-zero exit keeps the real output and only adds a log line, unlike runThisShellScript.
    if (run.exitStatus != 0)
        kivoLog("runShellScript2 Task failed.");
    return QString::fromUtf8(run.output);
}
