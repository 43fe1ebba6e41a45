// Typed numbers and hexadecimal texts as the programs show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// A typed integer: decimal, or hexadecimal after "0x", "0X" or "$", with an
// optional sign and surrounding blanks. Values up to FFFFFFFF are taken as
// unsigned; a negative value wraps to its 32-bit two's complement.
std::optional<uint32_t> ParseInteger(std::string_view text);

// Hexadecimal digits of either case and nothing else; empty text or a value
// above FFFFFFFF gives nothing.
std::optional<uint32_t> ParseHexDigits(std::string_view digits);

// The one table of hexadecimal digits above the engine (which keeps its own
// in its decode path): the upper-case digit of the low four bits.
constexpr char HexDigitChar(unsigned value) {
    return "0123456789ABCDEF"[value & 15];
}

// `digits` upper-case digits of `value`, most significant first, into `out`
// (no terminator) or appended to `text`.
constexpr void WriteHex(char* out, uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = HexDigitChar(value);
}
void AppendHex(std::string& text, uint32_t value, int digits);

std::string Hex(uint32_t value);                            // "4010A0"
std::string Hex8(uint32_t value);                           // "004010A0"
std::string Prefixed(uint32_t value);                       // "0x4010A0"
std::string HexBytes(const uint8_t* bytes, size_t length);  // "B801000000"

}  // namespace base
