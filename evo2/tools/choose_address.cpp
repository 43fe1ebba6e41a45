/*
 * Builds the text rows for the section and export chooser and judges a typed address. Every number
 * is formatted by Hex as zero-padded uppercase hexadecimal. JudgeAddress reads the box through
 * ReadHexBox, treats values below the image base as RVAs, and picks one of the three label texts.
 */
#include "evo2/tools/choose_address.h"

#include <algorithm>
#include <cstdio>

#include "evo2/tools/new_file.h"

namespace evo2 {

namespace {

// Hex(0x1000, 8) gives "00001000"; 12 bytes hold eight digits and the terminator.
std::string Hex(uint32_t value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The ordinal index of the export view counts 16 bits.
constexpr uint32_t kMaxExportFunctions = 0x10000;

}  // namespace

std::vector<SectionRow> SectionRows(const PE::CPortableExecutable& image) {
    std::vector<SectionRow> rows;
    // The loop ends at the first index SectionAt returns null for.
    for (size_t i = 0; const PE::CSection* section = image.SectionAt(i); ++i) {
        const PE::ImageSectionHeader& h = section->Header();
        rows.push_back({section->Name(), Hex(h.VirtualAddress, 8), Hex(h.VirtualSize, 8),
                        Hex(h.PointerToRawData, 8), Hex(h.SizeOfRawData, 8),
                        Hex(h.Characteristics, 8)});
    }
    return rows;
}

std::vector<ExportRow> ExportRows(const PE::CPortableExecutable& image) {
    std::vector<ExportRow> rows;
    const PE::CDD_Export& exports = image.Export();
    PE::ImageExportDirectory directory;
    exports.GetExportDirectory(directory);
    // An invalid directory or one with no functions table gives no rows.
    if (!exports.IsValid() || directory.AddressOfFunctions == 0) return rows;
    const uint32_t count = std::min(directory.NumberOfFunctions, kMaxExportFunctions);
    for (uint32_t index = 0; index < count; ++index) {
        int32_t name = exports.NameIndexOfFunction(index);
        // A negative name index marks an ordinal without a name; such entries are left out.
        if (name < 0) continue;
        std::string text = exports.NameByIndex(static_cast<uint32_t>(name));
        if (text.empty()) continue;
        rows.push_back({std::move(text), Hex(exports.FunctionAddress(index), 8),
                        Hex(directory.Base + index, 4)});
    }
    return rows;
}

AddressVerdict JudgeAddress(const PE::CPortableExecutable& image, std::string_view text) {
    AddressVerdict verdict;
    // Unreadable text counts as 0, which the next step turns into the image base itself.
    uint32_t address = ReadHexBox(text).value_or(0);
    // With base 0x400000, "1000" becomes 0x401000, while "401000" stays as typed.
    if (address < image.ImageBase()) address += image.ImageBase();
    verdict.Va = address;
    // An address with no bytes in the image is invalid and HasBytes stays false.
    if (!image.PointerOfVa(address)) {
        verdict.Text = kAddressInvalid;
        return verdict;
    }
    verdict.HasBytes = true;
    if (const PE::CSection* section = image.SectionOfVa(address)) {
        std::string label = kAddressValid;
        // The "%s" in the valid text is replaced by the section's name.
        label.replace(label.find("%s"), 2, section->Name());
        verdict.Text = std::move(label);
    } else {
        verdict.Text = kAddressNoSection;
    }
    return verdict;
}

}  // namespace evo2
