/*
 * Holds the data behind the three header flag dialogs: each check box's bit number and caption,
 * the alignment and subsystem list texts, and the two caption formatters. The dialogs tick a box
 * when HasFlag finds its Tag set, and show these captions in their titles.
 */
#include "evo2/tools/header_flags.h"

#include <cstdio>

namespace evo2 {

// Tags skip bits 20 to 23, which the alignment combo owns through SectionAlignmentIndex. For the
// new-file default 0xE0000020, the ticked boxes are bits 5, 29, 30 and 31, and the alignment index
// is 0, "default".
const std::array<FlagBox, 15> kSectionFlagBoxes = {{
    {"CheckBox1", 3, "Shouldn't be padded to boundary (o)*"},
    {"CheckBox12", 5, "Contains executable code"},
    {"CheckBox13", 6, "Contains initialised data"},
    {"CheckBox14", 7, "Contains uninitialised data"},
    {"CheckBox10", 9, "Contains comments/other info *"},
    {"CheckBox11", 11, "Will not become part of the image *"},
    {"CheckBox9", 12, "Contains COMDAT data *"},
    {"CheckBox5", 24, "Contains extended relocations"},
    {"CheckBox6", 25, "Discardable"},
    {"CheckBox7", 26, "Can't be cached"},
    {"CheckBox8", 27, "Not pageable"},
    {"CheckBox15", 28, "Shareable in memory"},
    {"CheckBox2", 29, "Executable as code"},
    {"CheckBox3", 30, "Readable"},
    {"CheckBox4", 31, "Writeable"},
}};

// For the default 0x010F, bits 0, 1, 2, 3 and 8 are set, so the first four boxes and "32-bit
// machine" are ticked.
const std::array<FlagBox, 16> kCharacteristicBoxes = {{
    {"CheckBox1", 0, "Relocations stripped *"},
    {"CheckBox2", 1, "Executable image *"},
    {"CheckBox3", 2, "COFF line numbers removed"},
    {"CheckBox4", 3, "COFF symbol table removed"},
    {"CheckBox5", 4, "Aggressively trim working set"},
    {"CheckBox6", 5, "Can handle > 2gb addresses"},
    {"CheckBox7", 6, "16-bit machine (RESERVED)"},
    {"CheckBox8", 7, "Little endian"},
    {"CheckBox9", 8, "32-bit machine"},
    {"CheckBox10", 9, "Debug information stripped"},
    {"CheckBox11", 10, "Run from swap file (removable media)"},
    {"CheckBox16", 11, "Run from swap file (network media)"},
    {"CheckBox12", 12, "System file (file system)"},
    {"CheckBox13", 13, "Dynamic-link library"},
    {"CheckBox14", 14, "Run only on a single-cpu machine"},
    {"CheckBox15", 15, "Big endian"},
}};

// Index n above 0 reads as 1 << (n - 1) bytes: index 13 is 4096, which is stored in the flags as
// 0x00D00000.
const std::array<const char*, 15> kSectionAlignments = {"default", "1",    "2",    "4",    "8",
                                                        "16",      "32",   "64",   "128",  "256",
                                                        "512",     "1024", "2048", "4096", "8192"};

const std::array<const char*, 15> kSubsystems = {"00: Unknown",
                                                 "01: Native",
                                                 "02: Windows GUI",
                                                 "03: Windows Console",
                                                 "04: Unknown",
                                                 "05: OS/2 Console",
                                                 "06: Unknown",
                                                 "07: Posix Console",
                                                 "08: Win9X Driver",
                                                 "09: Windows CE GUI",
                                                 "0A: EFI Application",
                                                 "0B: EFI Boot Service Device",
                                                 "0C: EFI Runtime driver",
                                                 "0D: EFI Rom",
                                                 "0E: X-Box"};

std::string SectionFlagsCaption(uint32_t flags) {
    char text[48];
    // The widest result, with eight digits, is 38 characters plus the terminator, which fits the
    // 48-byte buffer.
    std::snprintf(text, sizeof text, "Section Flags (Current Value=%08X)", flags);
    return text;
}

std::string CharacteristicsCaption(uint16_t characteristics) {
    char text[48];
    // The promoted uint16_t never takes more than four digits, so the text stays at 36 characters.
    std::snprintf(text, sizeof text, "Characteristics (Current Value=%04X)", characteristics);
    return text;
}

}  // namespace evo2
