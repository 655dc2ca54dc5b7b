#include "platform/Paths.h"

#include <QDir>

namespace {
QString xdg(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    // XDG base directories must be absolute; a relative value is ignored.
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
}
} // namespace

namespace Paths {
QString logsFolder() {
    return xdg("XDG_STATE_HOME", "/.local/state") + "/Kivo/Logs";
}
QString applicationDataFolder() {
    return xdg("XDG_DATA_HOME", "/.local/share") + "/Kivo-Video";
}
QString configFolder() {
    return xdg("XDG_CONFIG_HOME", "/.config") + "/Kivo-Video";
}
} // namespace Paths
