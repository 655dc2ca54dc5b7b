#pragma once
// The commands a remote client can send: "GET /GSON" and "GET /GSOFF" switch the green screen on and
// off. The request text is searched, ignoring case, for either command; the first wins.
#include <QString>

namespace RemoteCommands {
// Carries out the command named in the request text (posting "GreenScreenNotification") and returns
// the text to send back; an unknown request gets "BAD Command Received:" with the request echoed.
QString perform(const QString& requestText);
} // namespace RemoteCommands
