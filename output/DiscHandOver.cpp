/*
 * Builds the disc title and the burn list, and runs a bundle script through the script runner,
 * turning the script's printed answer into success or failure.
 */
#include "output/DiscHandOver.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "storage/ScriptRunner.h"

#include <QFileInfo>

namespace DiscHandOver {

QString discTitle(const QString& moviePath, const QString& format) {
    const QString name = QFileInfo(moviePath).fileName();
    const qsizetype underscore = name.indexOf('_');
    // For "ab12_take2.mov" and the format "%@-DVD" the title is "AB12-DVD", and "clip.mov" gives
    // "ME-DVD". Every "%@" in the format is replaced.
    const QString baseId = underscore < 0 ? QStringLiteral("ME") : name.left(underscore);
    QString title = format;
    return title.replace("%@", baseId.toUpper());
}

std::optional<QStringList> burnList(const QString& stockFolder, const QString& leadInName,
                                    const QString& moviePath, const QString& leadOutName) {
    if (stockFolder.isEmpty() || !QFileInfo(stockFolder).isDir())
        return std::nullopt;
    QStringList list{stockFolder + "/" + leadInName};
    if (!moviePath.isEmpty())
        list << moviePath;
    list << stockFolder + "/" + leadOutName;
    return list;
}

bool processResponseFromScript(const QString& output, const std::function<void()>& beep) {
    QString answer = output;
    // Only line breaks are trimmed, not spaces, so " success" fails.
    while (answer.endsWith('\n') || answer.endsWith('\r'))
        answer.chop(1);
    while (answer.startsWith('\n') || answer.startsWith('\r'))
        answer.remove(0, 1);
    if (answer.compare("success", Qt::CaseInsensitive) == 0)
        return true;
    // beep is called only for this exact answer; every other failure is silent.
    if (answer.compare("task failed.", Qt::CaseInsensitive) == 0 && beep)
        beep();
    return false;
}

bool runBurnScript(const QString& scriptName, const QStringList& arguments,
                   const std::function<void()>& beep) {
    const QString script = Bundle::pathForAuxiliaryExecutable(scriptName);
    if (script.isEmpty()) {
        kivoLog(QStringLiteral("\n\nUNABLE to find script named: [%1]!\n\n").arg(scriptName));
        return false;
    }
    const std::optional<QString> output =
        runThisShellScript(kScriptRunnerPath, QStringList{script} + arguments);
    // A runner that gives no output counts as failure.
    return output && processResponseFromScript(*output, beep);
}

} // namespace DiscHandOver
