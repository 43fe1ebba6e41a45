/*
 * Parses typed integers and bare hexadecimal digits into 32-bit values, and formats 32-bit values
 * and byte runs as upper-case hexadecimal text. Both parsers accumulate in 64 bits and check the
 * 32-bit limit after every digit. The fixed-width formatters rely on WriteHex from the header;
 * Hex, Hex8 and Prefixed rely on snprintf.
 */
#include "base/hex.h"

#include <cstdio>

namespace base {

std::optional<uint32_t> ParseHexDigits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return std::nullopt;
        // The value is checked after each digit, so overflow is caught before it can wrap: nine
        // digits "100000000" reach 0x100000000 and give nothing, while leading zeros
        // ("00000000FF") stay small and pass.
        value = value << 4 | static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<uint32_t> ParseInteger(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    // "$" is tested before "0x", after the sign, so "-$10" is 16 negated and gives FFFFFFF0.
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // A lone sign, "$" or "0x" with no digits after it gives nothing.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        // The value is at most FFFFFFFF before this step, so times 16 plus 15 still fits in 64
        // bits.
        value = value * base + digit;
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (negative) {
        // Magnitudes up to 0x80000000 are accepted: "-1" gives 0x100000000 - 1 = FFFFFFFF. "-0"
        // gives 0x100000000, which the cast truncates to 0.
        if (value > 0x80000000ull) return std::nullopt;
        return static_cast<uint32_t>(0x100000000ull - value);
    }
    return static_cast<uint32_t>(value);
}

std::string Hex(uint32_t value) {
    // Eight hex digits and the terminator fit.
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string Hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string HexBytes(const uint8_t* bytes, size_t length) {
    // Each byte takes two characters, written in place; the string's own size ends it.
    std::string text(2 * length, '\0');
    for (size_t i = 0; i < length; ++i) WriteHex(&text[2 * i], bytes[i], 2);
    return text;
}

void AppendHex(std::string& text, uint32_t value, int digits) {
    // Holds eight characters, so `digits` must be between 0 and 8.
    char buffer[8];
    WriteHex(buffer, value, digits);
    text.append(buffer, static_cast<size_t>(digits));
}

std::string Prefixed(uint32_t value) {
    return "0x" + Hex(value);
}

}  // namespace base
