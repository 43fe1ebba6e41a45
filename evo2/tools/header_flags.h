// What the three header flag dialogs show and compute: the named bits of a
// section's Characteristics and of the file header's Characteristics, the
// section alignment list, and the subsystem list. The dialogs only tick
// boxes from these tables and show the captions made here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace evo2 {

// One check box: it owns the bit 1 << Tag.
struct FlagBox {
    const char* Control;
    int Tag;
    const char* Caption;
};

// Section flags, in the order the dialog lists them.
extern const std::array<FlagBox, 15> kSectionFlagBoxes;
// File header characteristics, in the order the dialog lists them.
extern const std::array<FlagBox, 16> kCharacteristicBoxes;
// The alignment list: index 0 "default", then 1 to 8192 bytes.
extern const std::array<const char*, 15> kSectionAlignments;
// The subsystem list: the item index is the subsystem value.
extern const std::array<const char*, 15> kSubsystems;

// The value with the box's bit set or cleared.
constexpr uint32_t WithFlag(uint32_t value, int tag, bool checked) {
    const uint32_t bit = uint32_t{1} << tag;
    return checked ? value | bit : value & ~bit;
}
constexpr bool HasFlag(uint32_t value, int tag) {
    return (value >> tag) & 1;
}

// Bits 20-23 of section flags: the index into kSectionAlignments (values
// above 14 select no item).
constexpr int SectionAlignmentIndex(uint32_t flags) {
    return static_cast<int>((flags >> 20) & 0xF);
}
constexpr uint32_t WithSectionAlignment(uint32_t flags, int index) {
    return (flags & 0xFF0FFFFF) + static_cast<uint32_t>(index) * 0x100000;
}

// The list item a subsystem value selects; -1 for none.
constexpr int SubsystemItem(int value) {
    return value >= 0 && value < static_cast<int>(kSubsystems.size()) ? value : -1;
}

// The dialogs' captions with the current value.
std::string SectionFlagsCaption(uint32_t flags);
std::string CharacteristicsCaption(uint16_t characteristics);

// What a dialog gives back when the user made no choice: the caller keeps
// its value.
constexpr int kNoChoice = -1;

}  // namespace evo2
