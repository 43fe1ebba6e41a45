// The desktop's file types: the shared MIME database, and the cache of
// which application opens which type.
#pragma once

#include <string>
#include <vector>

namespace platform {

// MIME types whose file-name patterns match a file ending in ".`suffix`"
// (any case), from the system's shared MIME database; empty when it knows
// none.
std::vector<std::string> MimeTypesOfSuffix(const std::string& suffix);

// Runs update-desktop-database on `folder` when the program is present, so
// file managers see a changed desktop entry; does not wait for it.
void UpdateDesktopDatabase(const std::string& folder);

}  // namespace platform
