// "Open in EVO" in the file manager: one desktop entry whose MimeType list
// holds the types of the executable extensions the user chose, and whose
// Exec line starts this evo2 with the clicked file.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace evo2 {

// The extensions offered, in the order they are applied.
inline constexpr std::array<const char*, 4> kShellExtensions = {"EXE", "DLL", "SCR", "OCX"};

// MIME types of one extension; empty when the system knows none for it.
using MimeTypesOf = std::function<std::vector<std::string>(const std::string& extension)>;

// <dataHome>/applications/evo2-open-in-evo.desktop
std::string ShellEntryPath(const std::string& dataHome);

// The Exec value: `program` quoted (as the desktop entry format quotes an
// argument, then escaped as a string value), then the file's field code.
std::string ShellExecValue(const std::string& program);

// The whole entry for `program` offering itself for `types`.
std::string ShellEntryText(const std::string& program, const std::vector<std::string>& types);

// The MimeType list of an entry's text, in its order.
std::vector<std::string> ShellEntryTypes(const std::string& text);

struct ShellApplyResult {
    bool ok = true;
    bool changed = false;  // the entry was written or removed
};

// Adds the types of the checked extensions to the entry and removes those of
// the unchecked ones (a type another checked extension shares stays);
// removes the entry when no type is left. One atomic write, so a failure
// leaves the entry as it was.
ShellApplyResult ApplyShellRegistration(const std::string& dataHome, const std::string& program,
                                        const std::array<bool, kShellExtensions.size()>& checked,
                                        const MimeTypesOf& typesOf);

}  // namespace evo2
