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
    // Several stations on one machine each keep preferences of their own (the rehearsal of a whole
    // event runs three); an absolute KIVO_CONFIG_DIR names the folder for this one.
    const QString own = qEnvironmentVariable("KIVO_CONFIG_DIR");
    if (!own.isEmpty() && QDir::isAbsolutePath(own))
        return QDir::cleanPath(own);
    return xdg("XDG_CONFIG_HOME", "/.config") + "/Kivo-Video";
}
} // namespace Paths
