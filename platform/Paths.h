#pragma once
// Per-user folders of the program on this desktop.
#include <QString>

namespace Paths {
// The log folder: $XDG_STATE_HOME/Kivo/Logs, by default ~/.local/state/Kivo/Logs.
QString logsFolder();
// Application data: $XDG_DATA_HOME/Kivo-Video, by default ~/.local/share/Kivo-Video.
QString applicationDataFolder();
// Preferences and the single-instance socket: $KIVO_CONFIG_DIR when it is an absolute path, else
// $XDG_CONFIG_HOME/Kivo-Video.
QString configFolder();
} // namespace Paths
