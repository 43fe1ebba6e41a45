// The read-only views of the open file: ASCII strings, the import tree and
// twelve header fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "evo1/pe_file.h"

namespace evo1 {

// First column of the string list, by the header's tag.
enum StringColumnTag { kFilePos = 1, kVirtAddr = 2, kRva = 3 };
int NextStringColumn(int tag);  // VirtAddr -> RVA -> File Pos -> VirtAddr
const char* StringColumnCaption(int tag);

struct FoundString {
    uint32_t address;  // per the column tag
    std::string text;
    bool operator==(const FoundString&) const = default;
};

// Runs of at least `minimum` bytes 0x20..0x7E closed by another byte inside
// the section's raw data, containing `search` (case-sensitive) when given.
std::vector<FoundString> ScanStrings(const PeFile& file, int minimum, std::string_view search,
                                     int columnTag);

struct ImportOptions {
    bool merge = true;
    bool useOriginalFirstThunk = true;
    bool showThunkVa = false;
};

struct ImportNode {
    std::string text;
    std::vector<std::string> children;
};

struct ImportTree {
    std::string status;  // importtext
    bool statusRed = false;
    std::vector<ImportNode> nodes;  // top level
};

// `file` null: no file open.
ImportTree BuildImportTree(const PeFile* file, const ImportOptions& options);

// Edit8..Edit19: header fields as upper-case hex.
std::array<std::string, 12> HeaderFields(const PeFile& file);

}  // namespace evo1
