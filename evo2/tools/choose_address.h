// What the section and export chooser lists and says: one row per section,
// one per named export, and the verdict on a typed VA or RVA.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pe/pe_image.h"

namespace evo2 {

// Name, VO, VS, RO, RS, Characteristics.
using SectionRow = std::array<std::string, 6>;
// Name, Address (an RVA), Ordinal.
using ExportRow = std::array<std::string, 3>;

std::vector<SectionRow> SectionRows(const PE::CPortableExecutable& image);
// Exports in ordinal order; ordinals without a name are left out. One pass
// over the functions table with the image's name index, so a library with
// tens of thousands of exports lists at once.
std::vector<ExportRow> ExportRows(const PE::CPortableExecutable& image);

struct AddressVerdict {
    uint32_t Va = 0;
    bool HasBytes = false;  // the editor can go there
    std::string Text;       // what the label says
};

// The box's text read as hexadecimal (0 when nothing can be read); below
// the image base it is an RVA.
AddressVerdict JudgeAddress(const PE::CPortableExecutable& image, std::string_view text);

inline constexpr const char* kAddressValid = "is valid (in section '%s')";
inline constexpr const char* kAddressNoSection = "seems valid, but can't get section header.";
inline constexpr const char* kAddressInvalid = "is not valid (out of range)";

}  // namespace evo2
