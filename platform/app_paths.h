// Where the program and its per-user settings live.
#pragma once

#include <QString>

namespace platform {

// Folder of the running binary; files shipped with the program sit there.
QString ProgramFolder();

// Per-user settings folder: $EVO_CONFIG_DIR, else $XDG_CONFIG_HOME/EVO
// (~/.config/EVO when XDG_CONFIG_HOME is unset).
QString ConfigDir();

}  // namespace platform
