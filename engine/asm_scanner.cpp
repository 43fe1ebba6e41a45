#include "asm_scanner.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace x86 {
namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsIdentStart(char c) {
    return IsLetter(c) || c == '_' || c == '@';
}
constexpr bool IsIdentChar(char c) {
    return IsIdentStart(c) || IsDigit(c);
}
constexpr char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Keywords are at most eight characters, packed into one integer so the
// lookup is a binary search over numbers.
constexpr uint64_t Pack(std::string_view word) {
    uint64_t key = 0;
    for (char c : word) key = key << 8 | uint8_t(c);
    return key << (8 * (8 - word.size()));
}

// Words whose meaning needs a look-ahead.
enum class Special : uint8_t { None, St, Local, Arg };

struct Keyword {
    uint64_t key;
    TokenKind kind;
    uint8_t value;
    Special special;
};

constexpr Keyword K(std::string_view word, TokenKind kind, uint8_t value,
                    Special special = Special::None) {
    return {Pack(word), kind, value, special};
}

using T = TokenKind;

// The same names as the engine's name tables (a test keeps them in step).
// clang-format off
constexpr Keyword kKeywordList[] = {
        K("AL", T::Reg8, 0), K("CL", T::Reg8, 1), K("DL", T::Reg8, 2), K("BL", T::Reg8, 3),
        K("AH", T::Reg8, 4), K("CH", T::Reg8, 5), K("DH", T::Reg8, 6), K("BH", T::Reg8, 7),
        K("R8", T::Reg8, 8),
        K("AX", T::Reg16, 0), K("CX", T::Reg16, 1), K("DX", T::Reg16, 2), K("BX", T::Reg16, 3),
        K("SP", T::Reg16, 4), K("BP", T::Reg16, 5), K("SI", T::Reg16, 6), K("DI", T::Reg16, 7),
        K("R16", T::Reg16, 8),
        K("EAX", T::Reg32, 0), K("ECX", T::Reg32, 1), K("EDX", T::Reg32, 2),
        K("EBX", T::Reg32, 3), K("ESP", T::Reg32, 4), K("EBP", T::Reg32, 5),
        K("ESI", T::Reg32, 6), K("EDI", T::Reg32, 7), K("R32", T::Reg32, 8),
        K("ES", T::SegReg, 0), K("CS", T::SegReg, 1), K("SS", T::SegReg, 2),
        K("DS", T::SegReg, 3), K("FS", T::SegReg, 4), K("GS", T::SegReg, 5),
        K("ST", T::FpuReg, 0, Special::St),
        K("ST0", T::FpuReg, 0), K("ST1", T::FpuReg, 1), K("ST2", T::FpuReg, 2),
        K("ST3", T::FpuReg, 3), K("ST4", T::FpuReg, 4), K("ST5", T::FpuReg, 5),
        K("ST6", T::FpuReg, 6), K("ST7", T::FpuReg, 7), K("FPU", T::FpuReg, 8),
        K("MM0", T::MmxReg, 0), K("MM1", T::MmxReg, 1), K("MM2", T::MmxReg, 2),
        K("MM3", T::MmxReg, 3), K("MM4", T::MmxReg, 4), K("MM5", T::MmxReg, 5),
        K("MM6", T::MmxReg, 6), K("MM7", T::MmxReg, 7), K("MMX", T::MmxReg, 8),
        K("CR0", T::CtrlReg, 0), K("CR1", T::CtrlReg, 1), K("CR2", T::CtrlReg, 2),
        K("CR3", T::CtrlReg, 3), K("CR4", T::CtrlReg, 4), K("CR5", T::CtrlReg, 5),
        K("CR6", T::CtrlReg, 6), K("CR7", T::CtrlReg, 7), K("CRX", T::CtrlReg, 8),
        K("DR0", T::DebugReg, 0), K("DR1", T::DebugReg, 1), K("DR2", T::DebugReg, 2),
        K("DR3", T::DebugReg, 3), K("DR4", T::DebugReg, 4), K("DR5", T::DebugReg, 5),
        K("DR6", T::DebugReg, 6), K("DR7", T::DebugReg, 7), K("DRX", T::DebugReg, 8),
        K("BYTE", T::SizeKeyword, 1), K("WORD", T::SizeKeyword, 2),
        K("DWORD", T::SizeKeyword, 4), K("FWORD", T::SizeKeyword, 6),
        K("QWORD", T::SizeKeyword, 8), K("TBYTE", T::SizeKeyword, 10),
        K("EIP", T::Eip, 0),
        K("SHORT", T::JumpModifier, 1), K("LONG", T::JumpModifier, 2),
        K("NEAR", T::JumpModifier, 4), K("FAR", T::JumpModifier, 8),
        K("LOCAL", T::LocalSlot, 0, Special::Local), K("ARG", T::ArgSlot, 0, Special::Arg),
        K("REP", T::Rep, 0), K("REPE", T::Repe, 0), K("REPZ", T::Repe, 0),
        K("REPNE", T::Repne, 0), K("REPNZ", T::Repne, 0), K("LOCK", T::Lock, 0),
        K("PTR", T::PtrKeyword, 0), K("CONST", T::AnyConstant, 0),
        K("OFFSET", T::AnyConstant, 0), K("SIGNED", T::SignedKeyword, 0),
        K("UNSIGNED", T::UnsignedKeyword, 0), K("CHAR", T::CharKeyword, 0),
        K("FLOAT", T::FloatKeyword, 0), K("DOUBLE", T::DoubleKeyword, 0),
        K("FLOAT10", T::Float10Keyword, 0), K("STRING", T::StringKeyword, 0),
        K("UNICODE", T::UnicodeKeyword, 0), K("MSG", T::MsgKeyword, 0),
};
// clang-format on

constexpr auto kKeywords = [] {
    std::array<Keyword, std::size(kKeywordList)> words{};
    std::copy(std::begin(kKeywordList), std::end(kKeywordList), words.begin());
    std::sort(words.begin(), words.end(),
              [](const Keyword& a, const Keyword& b) { return a.key < b.key; });
    return words;
}();

static_assert(
    [] {
        for (size_t i = 1; i < kKeywords.size(); ++i)
            if (kKeywords[i].key == kKeywords[i - 1].key) return false;
        return true;
    }(),
    "duplicate keyword");

// Open-addressing table over the packed words, filled at compile time.
constexpr size_t kSlots = 256;
constexpr size_t Slot(uint64_t key) {
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 56);
}

constexpr auto kKeywordSlots = [] {
    std::array<int16_t, kSlots> slots{};
    for (auto& s : slots) s = -1;
    for (size_t i = 0; i < kKeywords.size(); ++i) {
        size_t at = Slot(kKeywords[i].key);
        while (slots[at] >= 0) at = (at + 1) % kSlots;
        slots[at] = int16_t(i);
    }
    return slots;
}();

const Keyword* FindKeyword(const char* word, size_t length) {
    if (length == 0 || length > 8) return nullptr;
    uint64_t key = 0;
    for (size_t i = 0; i < length; ++i) key = key << 8 | uint8_t(Upper(word[i]));
    key <<= 8 * (8 - length);
    for (size_t at = Slot(key);; at = (at + 1) % kSlots) {
        int16_t i = kKeywordSlots[at];
        if (i < 0) return nullptr;
        if (kKeywords[size_t(i)].key == key) return &kKeywords[size_t(i)];
    }
}

// 10^exponent by squaring, so a huge exponent costs a few steps only.
long double PowerOfTen(uint32_t exponent, bool negative) {
    long double result = 1, base = 10;
    while (exponent) {
        if (exponent & 1) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return negative ? 1 / result : result;
}

}  // namespace

bool LookupKeyword(std::string_view upperWord, KeywordHit& hit) {
    const Keyword* k = FindKeyword(upperWord.data(), upperWord.size());
    if (!k) return false;
    hit = {k->kind, k->value};
    return true;
}

void AsmScanner::Scan(bool allowNames) {
    text = {};
    value = 0;
    error = nullptr;
    cursor = SkipBlanks(cursor);
    char c = *cursor;
    if (c == '\0' || c == ';') {
        kind = TokenKind::End;
    } else if (IsIdentStart(c)) {
        ScanIdentifier(allowNames);
    } else if (IsDigit(c)) {
        ScanNumber();
    } else if (c == '\'') {
        ScanCharacter();
    } else {
        ScanPunct();
    }
}

void AsmScanner::ScanIdentifier(bool allowNames) {
    const char* start = cursor;
    while (IsIdentChar(*cursor)) ++cursor;
    size_t length = size_t(cursor - start);
    text = {start, length};
    if (length >= 256) return Fail("Too long identifier");
    cursor = SkipBlanks(cursor);
    const Keyword* k = FindKeyword(start, length);
    if (k) {
        switch (k->special) {
            case Special::None:
                kind = k->kind;
                value = k->value;
                if (kind == TokenKind::SizeKeyword) {
                    // "DWORD PTR" is one token.
                    const char* p = cursor;
                    if (Upper(p[0]) == 'P' && Upper(p[1]) == 'T' && Upper(p[2]) == 'R' &&
                        !IsIdentChar(p[3]))
                        cursor = SkipBlanks(p + 3);
                }
                return;
            case Special::St: {
                if (*cursor != '(') {
                    kind = TokenKind::FpuReg;
                    value = 0;
                    return;
                }
                cursor = SkipBlanks(cursor + 1);
                if (!IsDigit(*cursor)) return Fail("FPU registers have indexes 0 to 7");
                ScanNumber();
                if (kind == TokenKind::Error) return;
                if ((kind != TokenKind::Integer && kind != TokenKind::DecimalInteger) || value > 7)
                    return Fail("FPU registers have indexes 0 to 7");
                uint32_t index = value;
                cursor = SkipBlanks(cursor);
                if (*cursor != ')') return Fail("Closing parenthesis expected");
                ++cursor;
                text = {start, size_t(cursor - start)};
                kind = TokenKind::FpuReg;
                value = index;
                return;
            }
            case Special::Local:
            case Special::Arg: {
                if (*cursor != '.') break;  // an ordinary identifier
                cursor = SkipBlanks(cursor + 1);
                if (!IsDigit(*cursor)) return Fail("Integer number expected");
                uint32_t number = 0;
                while (IsDigit(*cursor)) number = number * 10 + uint32_t(*cursor++ - '0');
                cursor = SkipBlanks(cursor);
                kind = k->kind;
                value = number;
                return;
            }
        }
    }
    if (!allowNames) return Fail("Unknown identifier");
    kind = TokenKind::Name;
    value = uint32_t(length);
}

void AsmScanner::ScanNumber() {
    const char* start = cursor;
    bool hexPrefix = false;
    if (cursor[0] == '0' && (cursor[1] == 'x' || cursor[1] == 'X')) {
        hexPrefix = true;
        cursor += 2;
    }
    uint32_t hex = 0, decimal = 0;
    long double floating = 0;
    bool letters = false;
    int digits = 0;
    for (;; ++cursor, ++digits) {
        char c = *cursor;
        if (IsDigit(c)) {
            uint32_t d = uint32_t(c - '0');
            hex = hex * 16 + d;
            decimal = decimal * 10 + d;
            floating = floating * 10 + d;
        } else if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
            hex = hex * 16 + uint32_t(Upper(c) - 'A' + 10);
            letters = true;
        } else {
            break;
        }
    }
    if (digits == 0) return Fail("Hexadecimal digits after 0x... expected");
    if (*cursor == 'h' || *cursor == 'H') {
        ++cursor;
        if (hexPrefix) return Fail("Please don't mix 0xXXXX and XXXXh forms");
    } else if (*cursor == '.') {
        ++cursor;
        if (hexPrefix || letters) return Fail("Not a decimal number");
        char c = *cursor;
        if (!IsDigit(c) && c != 'E' && c != 'e') {
            kind = TokenKind::DecimalInteger;
            value = decimal;
            text = {start, size_t(cursor - start)};
            cursor = SkipBlanks(cursor);
            return;
        }
        long double scale = 0.1L;
        while (IsDigit(*cursor)) {
            floating += (*cursor++ - '0') * scale;
            scale /= 10;
        }
        if (*cursor == 'E' || *cursor == 'e') {
            ++cursor;
            bool negative = false;
            if (*cursor == '-') {
                negative = true;
                ++cursor;
            }
            if (!IsDigit(*cursor)) return Fail("Invalid exponent");
            uint32_t exponent = 0;
            // Digits past the limit are read but no longer accumulate.
            for (; IsDigit(*cursor); ++cursor)
                if (exponent <= 65535) exponent = exponent * 10 + uint32_t(*cursor - '0');
            floating *= PowerOfTen(exponent, negative);
        }
        kind = TokenKind::Float;
        floatValue = floating;
        text = {start, size_t(cursor - start)};
        return;
    }
    kind = TokenKind::Integer;
    value = hex;
    text = {start, size_t(cursor - start)};
    cursor = SkipBlanks(cursor);
}

void AsmScanner::ScanCharacter() {
    const char* start = cursor++;
    if (*cursor == '\0') return Fail("Unterminated character constant");
    if (*cursor == '\'') {
        ++cursor;
        return Fail("Empty character constant");
    }
    if (*cursor == '\\') {
        ++cursor;
        if (*cursor == '\0') return Fail("Unterminated character constant");
    }
    uint8_t code = uint8_t(*cursor++);
    if (*cursor != '\'') return Fail("Unterminated character constant");
    ++cursor;
    kind = TokenKind::Integer;
    value = code;
    text = {start, size_t(cursor - start)};
    cursor = SkipBlanks(cursor);
}

void AsmScanner::ScanPunct() {
    const char* start = cursor;
    char c = *cursor++;
    char next = *cursor;
    kind = TokenKind::Punct;
    value = uint8_t(c);
    if ((c == '|' && next == '|') || (c == '&' && next == '&') || (c == '=' && next == '=') ||
        (c == '!' && next == '=') || (c == '<' && next == '=') || (c == '>' && next == '=') ||
        (c == '<' && next == '<') || (c == '>' && next == '>')) {
        ++cursor;
    } else if (c == '<' && next == '&') {
        return Fail("Syntax error");
    } else if (c == ']') {
        // "][" joins two bracketed parts: [EAX][EBX] is [EAX+EBX].
        const char* p = SkipBlanks(cursor);
        if (*p == '[') {
            cursor = p + 1;
            value = '+';
        }
    }
    text = {start, size_t(cursor - start)};
}

}  // namespace x86
