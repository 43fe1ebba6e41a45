// Where the program and its per-user settings live.
#pragma once

#include <QString>

namespace platform {

// Folder of the running binary; files shipped with the program sit there.
QString ProgramFolder();

// The running binary itself.
QString ProgramPath();

// Per-user data folder of the desktop: $XDG_DATA_HOME, else ~/.local/share.
QString DataHome();

// Per-user settings folder: $EVO_CONFIG_DIR, else $XDG_CONFIG_HOME/EVO
// (~/.config/EVO when XDG_CONFIG_HOME is unset).
QString ConfigDir();

}  // namespace platform
