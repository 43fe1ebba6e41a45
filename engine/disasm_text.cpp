/*
 * Turns bytes and values into upper-case hex text and spells size-dependent table mnemonics; each
 * writer NUL-terminates its output and returns its length.
 */
#include "disasm_text.h"

#include <array>
#include <cstring>

namespace x86 {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

size_t FormatHexBytes(const uint8_t* bytes, size_t length, char* out) {
    // Both digits of a byte from one table entry.
    static constexpr auto kPairs = [] {
        std::array<char, 512> pairs{};
        for (int b = 0; b < 256; ++b) {
            pairs[size_t(2 * b)] = kDigits[b >> 4];
            pairs[size_t(2 * b + 1)] = kDigits[b & 0xF];
        }
        return pairs;
    }();
    // Each byte takes its two digits from offset 2 * byte: 0x3C copies pairs[120] and pairs[121],
    // giving "3C". out needs 2 * length + 1 bytes.
    for (size_t i = 0; i < length; ++i) std::memcpy(out + 2 * i, &kPairs[2 * size_t(bytes[i])], 2);
    out[2 * length] = 0;
    return 2 * length;
}

int FormatHex(uint32_t value, char* out) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value);
    int len = 0;
    // 0xAB becomes "0AB". Eight digits plus that 0 plus the NUL is why out needs 10 bytes.
    if (digits[n - 1] > '9') out[len++] = '0';
    while (n) out[len++] = digits[--n];
    out[len] = 0;
    return len;
}

int MnemonicSpelling(const char* pattern, int size, int sizeSuffixMode, char* out) {
    int len = 0;
    if (pattern[0] != '&' && pattern[0] != '$') {
        while (*pattern && *pattern != ',' && len < 31) out[len++] = *pattern++;
        out[len] = 0;
        return len;
    }
    const char* begin = pattern + 1;
    const char* end = begin + std::strlen(begin);
    // "&CBW:CWDE" gives "CBW" for size 2 and "CWDE" for any other size.
    if (const char* colon = std::strchr(begin, ':')) {
        if (size == 2)
            end = colon;
        else
            begin = colon + 1;
    }
    // '*' becomes D or W only for the matching size and suffix mode, and is dropped otherwise.
    // "&PUSHA*" gives "PUSHAD" at size 4, mode 0, and "PUSHA" at size 2, mode 0.
    for (const char* p = begin; p < end && len < 31; ++p) {
        if (*p != '*') {
            out[len++] = *p;
        } else if (size == 4 && (sizeSuffixMode == 0 || sizeSuffixMode == 1)) {
            out[len++] = 'D';
        } else if (size == 2 && (sizeSuffixMode == 1 || sizeSuffixMode == 2)) {
            out[len++] = 'W';
        }
    }
    out[len] = 0;
    return len;
}

}  // namespace x86
