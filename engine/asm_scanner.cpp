/*
 * Turns one assembler source line into tokens on demand. Scan skips blanks and picks identifier,
 * number, character or punctuation scanning by the first character, then leaves kind, value and
 * text set, or the error state with a message. Keywords are the engine's register, segment and
 * size names plus a fixed list. They are packed into integers, sorted and checked for duplicates
 * at compile time, then placed in a 256-slot open-addressing table that identifier scanning probes
 * without regard to letter case. Look-ahead merges a size word and a following PTR, ST(n), LOCAL.n
 * and ARG.n into single tokens. Plain numbers are hexadecimal; a trailing dot makes them decimal
 * or floating.
 */
#include "asm_scanner.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "instruction_table.h"

namespace x86 {
namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Besides letters, '_' and '@' may start an identifier; digits may only follow.
constexpr bool IsIdentStart(char c) {
    return IsLetter(c) || c == '_' || c == '@';
}
constexpr bool IsIdentChar(char c) {
    return IsIdentStart(c) || IsDigit(c);
}
// Only ASCII a to z change, so keyword matching ignores case for letters alone.
constexpr char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Keywords are at most eight characters, packed into one integer so the
// lookup is a binary search over numbers.
constexpr uint64_t Pack(std::string_view word) {
    // Characters enter at the low end and the result is shifted left, so shorter words are
    // zero-padded on the right and numeric order follows string order: "ST" becomes 0x5354 shifted
    // left by 48 bits. Callers keep the length between one and eight, since the shift count is
    // derived from it.
    uint64_t key = 0;
    for (char c : word) key = key << 8 | uint8_t(c);
    return key << (8 * (8 - word.size()));
}

// Words whose meaning needs a look-ahead.
enum class Special : uint8_t { None, St, Local, Arg };

// value is the register number, the size in bytes or a jump-modifier bit, depending on kind;
// special selects the look-ahead ScanIdentifier applies.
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

// Keywords beyond the engine's register, segment and size names.
// clang-format off
constexpr Keyword kOtherKeywords[] = {
        K("ST", T::FpuReg, 0, Special::St),
        K("EIP", T::Eip, 0),
        K("SHORT", T::JumpModifier, JumpShortBit), K("LONG", T::JumpModifier, JumpLongBit),
        K("NEAR", T::JumpModifier, JumpNearBit), K("FAR", T::JumpModifier, JumpFarBit),
        K("LOCAL", T::LocalSlot, 0, Special::Local), K("ARG", T::ArgSlot, 0, Special::Arg),
        K("REP", T::Rep, 0), K("REPE", T::Repe, 0), K("REPZ", T::Repe, 0),
        K("REPNE", T::Repne, 0), K("REPNZ", T::Repne, 0), K("LOCK", T::Lock, 0),
        K("PTR", T::PtrKeyword, 0), K("CONST", T::AnyConstant, 0),
        K("OFFSET", T::AnyConstant, 0), K("SIGNED", T::SignedKeyword, 0),
        K("UNSIGNED", T::UnsignedKeyword, 0), K("CHAR", T::CharKeyword, 0),
        K("FLOAT", T::FloatKeyword, 0), K("DOUBLE", T::DoubleKeyword, 0),
        K("FLOAT10", T::Float10Keyword, 0), K("STRING", T::StringKeyword, 0),
        K("UNICODE", T::UnicodeKeyword, 0), K("MSG", T::MsgKeyword, 0),
        K("XMMWORD", T::SizeKeyword, 16), K("YMMWORD", T::SizeKeyword, 32),
        K("BND", T::Bnd, 0),
};
// clang-format on

constexpr uint8_t kSizeKeywordBytes[] = {1, 2, 4, 6, 8, 10};

// The register names are the engine's name tables (the ninth entry of each
// group is its wildcard); the undefined segment numbers have no name.
constexpr size_t kKeywordCount =
    9 * 9 + 6 + std::size(kSizeKeywordBytes) + std::size(kOtherKeywords);

// Nine register groups of nine names each, six segment names, six size words and the list above
// make 122 entries, which is kKeywordCount. Each register entry's value is its position in its
// table, so the token value is the register number. Sorting puts equal keys side by side for the
// duplicate check below.
constexpr auto kKeywords = [] {
    std::array<Keyword, kKeywordCount> words{};
    size_t n = 0;
    auto group = [&](const char* const* names, size_t count, TokenKind kind) {
        for (size_t i = 0; i < count; ++i) words[n++] = K(names[i], kind, uint8_t(i));
    };
    group(Reg8Names, 9, T::Reg8);
    group(Reg16Names, 9, T::Reg16);
    group(Reg32Names, 9, T::Reg32);
    group(FpuNames, 9, T::FpuReg);
    group(MmxNames, 9, T::MmxReg);
    group(XmmNames, 9, T::XmmReg);
    group(YmmNames, 9, T::YmmReg);
    group(ControlNames, 9, T::CtrlReg);
    group(DebugNames, 9, T::DebugReg);
    group(SegmentNames, 6, T::SegReg);
    // SizeNames is indexed by byte count, so each size word's value is its size in bytes: for 4,
    // the name SizeNames[4] with value 4.
    for (uint8_t bytes : kSizeKeywordBytes) words[n++] = K(SizeNames[bytes], T::SizeKeyword, bytes);
    for (const Keyword& word : kOtherKeywords) words[n++] = word;
    std::sort(words.begin(), words.end(),
              [](const Keyword& a, const Keyword& b) { return a.key < b.key; });
    return words;
}();

// Compares sorted neighbours, so a name listed twice fails the build rather than leaving one
// meaning unreachable through the hash table.
static_assert(
    [] {
        for (size_t i = 1; i < kKeywords.size(); ++i)
            if (kKeywords[i].key == kKeywords[i - 1].key) return false;
        return true;
    }(),
    "duplicate keyword");

// Open-addressing table over the packed words, filled at compile time.
constexpr size_t kSlots = 256;
// Multiplies the key and keeps the top eight bits, giving a starting slot from 0 to 255.
constexpr size_t Slot(uint64_t key) {
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 56);
}

// Linear probing: a taken slot passes the entry on to the next, wrapping at 256; empty slots hold
// -1. With 122 keywords in 256 slots an empty slot always remains, which both this loop and
// FindKeyword rely on to stop.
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

// Words of zero or more than eight characters are refused before packing. The word is upper-cased
// while packed, so "st" and "ST" give the same key; the probe follows the fill's sequence and ends
// at the first empty slot.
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
    // Binary exponentiation: exponent 5 is 101 in binary, so result takes base 10 and later base
    // 10^4, giving 10^5 after three rounds. A negative exponent returns the reciprocal.
    long double result = 1, base = 10;
    while (exponent) {
        if (exponent & 1) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return negative ? 1 / result : result;
}

}  // namespace

// An ST, LOCAL or ARG entry reports its table kind and value here, without the look-ahead Scan
// applies.
bool LookupKeyword(std::string_view upperWord, KeywordHit& hit) {
    const Keyword* k = FindKeyword(upperWord.data(), upperWord.size());
    if (!k) return false;
    hit = {k->kind, k->value};
    return true;
}

// Resets the fields so a token never shows the text, value or message of the one before;
// floatValue is left as it was and means something only for Float.
void AsmScanner::Scan(bool allowNames) {
    text = {};
    value = 0;
    error = nullptr;
    cursor = SkipBlanks(cursor);
    char c = Peek();
    // A semicolon ends the line's tokens exactly as the NUL or the end pointer does.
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
    while (IsIdentChar(Peek())) ++cursor;
    size_t length = size_t(cursor - start);
    text = {start, length};
    // text is set before this check, so the failing token still shows the identifier.
    if (length >= 256) return Fail("Too long identifier");
    // Blanks are skipped before the lookup so the look-ahead for PTR, '(' and '.' sees the next
    // significant character.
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
                    // The character after PTR must not continue an identifier; text keeps only the
                    // size word.
                    if (Upper(At(p)) == 'P' && Upper(At(p + 1)) == 'T' && Upper(At(p + 2)) == 'R' &&
                        !IsIdentChar(At(p + 3)))
                        cursor = SkipBlanks(p + 3);
                }
                return;
            case Special::St: {
                if (Peek() != '(') {
                    kind = TokenKind::FpuReg;
                    value = 0;
                    return;
                }
                cursor = SkipBlanks(cursor + 1);
                // The index goes through ScanNumber, so "ST(7)" is an Integer and "ST(7.)" a
                // DecimalInteger; a floating index or one above 7 fails.
                if (!IsDigit(Peek())) return Fail("FPU registers have indexes 0 to 7");
                ScanNumber();
                if (kind == TokenKind::Error) return;
                if ((kind != TokenKind::Integer && kind != TokenKind::DecimalInteger) || value > 7)
                    return Fail("FPU registers have indexes 0 to 7");
                uint32_t index = value;
                cursor = SkipBlanks(cursor);
                if (Peek() != ')') return Fail("Closing parenthesis expected");
                ++cursor;
                // ScanNumber replaced text with the digits, so it is set again to cover the whole
                // "ST(n)".
                text = {start, size_t(cursor - start)};
                kind = TokenKind::FpuReg;
                value = index;
                return;
            }
            case Special::Local:
            case Special::Arg: {
                // Without a dot, LOCAL and ARG fall through to the name handling below.
                if (Peek() != '.') break;  // an ordinary identifier
                cursor = SkipBlanks(cursor + 1);
                if (!IsDigit(Peek())) return Fail("Integer number expected");
                uint32_t number = 0;
                while (IsDigit(Peek())) number = number * 10 + uint32_t(Next() - '0');
                cursor = SkipBlanks(cursor);
                kind = k->kind;
                value = number;
                return;
            }
        }
    }
    // A Name's value is its length.
    if (!allowNames) return Fail("Unknown identifier");
    kind = TokenKind::Name;
    value = uint32_t(length);
}

// Hexadecimal and decimal values are accumulated side by side over the same digits, and letters
// records any A to F digit, so the suffix decides which value applies without a second pass: "10"
// and "10h" give Integer 16, "10." gives DecimalInteger 10.
void AsmScanner::ScanNumber() {
    const char* start = cursor;
    bool hexPrefix = false;
    if (Peek() == '0' && (At(cursor + 1) == 'x' || At(cursor + 1) == 'X')) {
        hexPrefix = true;
        cursor += 2;
    }
    uint32_t hex = 0, decimal = 0;
    bool letters = false;
    int digits = 0;
    for (;; ++cursor, ++digits) {
        char c = Peek();
        if (IsDigit(c)) {
            uint32_t d = uint32_t(c - '0');
            hex = hex * 16 + d;
            decimal = decimal * 10 + d;
        } else if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
            hex = hex * 16 + uint32_t(Upper(c) - 'A' + 10);
            letters = true;
        } else {
            break;
        }
    }
    // Only possible after "0x", since ScanNumber is entered on a digit.
    if (digits == 0) return Fail("Hexadecimal digits after 0x... expected");
    if (Peek() == 'h' || Peek() == 'H') {
        ++cursor;
        if (hexPrefix) return Fail("Please don't mix 0xXXXX and XXXXh forms");
    } else if (Peek() == '.') {
        ++cursor;
        // "1A." fails; an E written before the dot counts as a hex letter too.
        if (hexPrefix || letters) return Fail("Not a decimal number");
        char c = Peek();
        if (!IsDigit(c) && c != 'E' && c != 'e') {
            kind = TokenKind::DecimalInteger;
            value = decimal;
            text = {start, size_t(cursor - start)};
            cursor = SkipBlanks(cursor);
            return;
        }
        // The floating value is worked out only for the rare constant that
        // is one: the integer digits again, then the fraction.
        long double floating = 0;
        // Trace of "2.5e-1": integer part 2, the fraction adds 5 * 0.1 for 2.5, and exponent 1
        // with the minus multiplies by 1/10, giving 0.25.
        for (const char* p = start; IsDigit(At(p)); ++p) floating = floating * 10 + (At(p) - '0');
        long double scale = 0.1L;
        while (IsDigit(Peek())) {
            floating += (Next() - '0') * scale;
            scale /= 10;
        }
        if (Peek() == 'E' || Peek() == 'e') {
            ++cursor;
            bool negative = false;
            if (Peek() == '-') {
                negative = true;
                ++cursor;
            }
            if (!IsDigit(Peek())) return Fail("Invalid exponent");
            uint32_t exponent = 0;
            // Digits past the limit are read but no longer accumulate.
            for (; IsDigit(Peek()); ++cursor)
                if (exponent <= 65535) exponent = exponent * 10 + uint32_t(Peek() - '0');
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

// One character between quotes becomes an Integer with its byte value, so 'A' is the same token as
// 41h. A backslash makes the next character literal so a quote or backslash can be written; escape
// letters are not translated, and '\n' gives the code of n.
void AsmScanner::ScanCharacter() {
    const char* start = cursor++;
    if (Peek() == '\0') return Fail("Unterminated character constant");
    if (Peek() == '\'') {
        ++cursor;
        return Fail("Empty character constant");
    }
    if (Peek() == '\\') {
        ++cursor;
        if (Peek() == '\0') return Fail("Unterminated character constant");
    }
    uint8_t code = uint8_t(Next());
    if (Peek() != '\'') return Fail("Unterminated character constant");
    ++cursor;
    kind = TokenKind::Integer;
    value = code;
    text = {start, size_t(cursor - start)};
    cursor = SkipBlanks(cursor);
}

// Eight two-character operators are consumed whole, but value holds only the first character, so
// "<=" and "<" both satisfy IsPunct('<') and differ only in text. Punctuation does not skip
// trailing blanks.
void AsmScanner::ScanPunct() {
    const char* start = cursor;
    char c = Next();
    char next = Peek();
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
        if (At(p) == '[') {
            // text then spans from ']' to '[' including any blanks between.
            cursor = p + 1;
            value = '+';
        }
    }
    text = {start, size_t(cursor - start)};
}

}  // namespace x86
