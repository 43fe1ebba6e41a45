// The ASCII strings of an image's sections, and the addresses its code
// refers to, for the string list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace PE {
class CPortableExecutable;
}

namespace evo2 {

// One string: where it starts and how long it is, in a section's raw data.
// Its text is read from the image when shown, so millions of them stay cheap.
struct AsciiString {
    uint32_t va = 0;
    uint32_t section = 0;  // index in the image
    uint32_t offset = 0;   // in the section's raw data
    uint32_t length = 0;
    bool operator==(const AsciiString&) const = default;
};

// Runs of at least `minLength` printable bytes (0x20..0x7E) in every
// section's raw data, in section and address order. With `references`
// (sorted addresses, see CodeReferences) only the strings an address points
// into are kept, each from the address on, when that tail is long enough.
std::vector<AsciiString> FindAsciiStrings(const PE::CPortableExecutable& image, uint32_t minLength,
                                          const std::vector<uint32_t>* references = nullptr);

// Every address an instruction of a code section (code or execute flag)
// names as a constant — memory operand or immediate — decoded from the
// section's start on; sorted, each once.
std::vector<uint32_t> CodeReferences(const PE::CPortableExecutable& image);

// The string's text (empty when its section went away).
std::string_view AsciiText(const PE::CPortableExecutable& image, const AsciiString& string);

}  // namespace evo2
