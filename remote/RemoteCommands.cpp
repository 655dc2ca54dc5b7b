/*
 * Searches the received request text, ignoring case, for the GSON command first and then GSOFF. It
 * posts the green-screen notification with the command under "cmd" and returns the reply text.
 */
#include "remote/RemoteCommands.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

namespace RemoteCommands {

namespace {
void postGreenScreen(const char* cmd) {
    NotificationCenter::defaultCenter().post(kGreenScreenNotification, {}, {{QStringLiteral("cmd"), cmd}});
}
} // namespace

QString perform(const QString& requestText) {
    if (requestText.contains(QLatin1String("GET /GSON"), Qt::CaseInsensitive)) {
        kivoLog(QStringLiteral("TurnGREEN ON..."));
        postGreenScreen("GSON");
        return QStringLiteral("Turning GreenScreen ON...");
    }
    if (requestText.contains(QLatin1String("GET /GSOFF"), Qt::CaseInsensitive)) {
        kivoLog(QStringLiteral("TurnGREEN OFF..."));
        postGreenScreen("GSOFF");
        return QStringLiteral("Turning GreenScreen OFF...");
    }
    kivoLog(QStringLiteral("UNKNOWN Command ..."));
    // The echoed request is escaped later by the response handler before it is sent.
    return QStringLiteral("BAD Command Received:\n\n%1....").arg(requestText);
}

} // namespace RemoteCommands
