// The minimal one-section image the new-file dialog and `evo new` build:
// the values of the dialog's boxes in, a complete image out. Nothing here
// touches a document; the caller swaps the image in only once it exists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pe/pe_image.h"

namespace evo2 {

// One field per box of the dialog, with the dialog's start values.
struct NewFileValues {
    uint32_t ImageBase = 0x00400000;
    uint32_t BaseOfCode = 0x00001000;
    uint32_t BaseOfData = 0x00001000;
    uint32_t EntryPoint = 0x00001000;
    uint32_t SectionAlignment = 0x00001000;
    uint32_t FileAlignment = 0x00000200;
    uint16_t Subsystem = 0x0002;
    uint16_t Characteristics = 0x010F;
    uint32_t SizeOfHeaders = 0x00000200;
    uint16_t OptionalHeaderSize = 0x00E0;
    std::string SectionName = ".text";
    uint32_t VirtualOffset = 0x00001000;
    uint32_t VirtualSize = 0x00001000;
    uint32_t RawOffset = 0x00000200;
    uint32_t RawSize = 0x00001000;
    uint32_t SectionFlags = 0xE0000020;
    uint8_t FillByte = 0x90;
    // SOHFix: SizeOfHeaders follows from the header layout, not the box.
    bool FixHeaderSize = true;
};

// The box's text as a hexadecimal number: one to eight digits (leading zeros
// beyond that allowed), nothing else. nullopt when it cannot be read.
std::optional<uint32_t> ReadHexBox(std::string_view text);

// Whether a typed character enters a hexadecimal box holding `length`
// characters of which `selected` are selected, with room for `digits`
// digits. Backspace always passes; control characters never do.
bool HexBoxAccepts(char16_t character, int length, int selected, int digits);

// Raw data beyond this is refused: no 32-bit process can map more.
constexpr uint32_t kMaxNewSectionData = 0x7FFFFFFF;

// The image as the dialog's OK builds it. nullopt when its section data
// cannot be allocated (or could not be laid out in a file); no other value
// is checked.
std::unique_ptr<PE::CPortableExecutable> BuildNewImage(const NewFileValues& values);

// The message for every value the builder cannot use.
inline constexpr const char* kInvalidNewFileData = "Invalid data, check and try again.";

}  // namespace evo2
