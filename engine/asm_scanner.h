// The assembler's scanner: one token at a time from one source line, in the
// engine's vocabulary and its hexadecimal-first number syntax.
#pragma once

#include <cstdint>
#include <string_view>

namespace x86 {

enum class TokenKind : uint8_t {
    End = 0,
    Reg8 = 1,
    Reg16 = 2,
    Reg32 = 3,
    SegReg = 4,
    FpuReg = 5,
    MmxReg = 6,
    CtrlReg = 7,
    DebugReg = 8,
    XmmReg = 13,
    YmmReg = 14,
    SizeKeyword = 9,
    JumpModifier = 10,
    LocalSlot = 11,
    ArgSlot = 12,
    PtrKeyword = 20,
    Rep = 21,
    Repe = 22,
    Repne = 23,
    Lock = 24,
    Name = 25,
    Integer = 26,
    DecimalInteger = 27,
    AnyConstant = 28,
    Float = 29,
    Eip = 30,
    SignedKeyword = 31,
    UnsignedKeyword = 32,
    CharKeyword = 33,
    FloatKeyword = 34,
    DoubleKeyword = 35,
    Float10Keyword = 36,
    StringKeyword = 37,
    UnicodeKeyword = 38,
    MsgKeyword = 39,
    Bnd = 40,
    Punct = 64,
    Error = 255,
};

// Jump-modifier bits carried by TokenKind::JumpModifier.
constexpr uint32_t JumpShortBit = 1, JumpLongBit = 2, JumpNearBit = 4, JumpFarBit = 8;

// Scanner state for one line; lives on the caller's stack. The line ends at
// its first NUL, or at `end` when that is given.
struct AsmScanner {
    const char* line = nullptr;    // start of the line (positions count from here)
    const char* cursor = nullptr;  // next character to read
    const char* end = nullptr;     // nullptr: up to the NUL
    TokenKind kind = TokenKind::End;
    uint32_t value = 0;     // register number, size, bits, integer, length or character
    std::string_view text;  // identifier as typed, or the punctuation read
    long double floatValue = 0;
    const char* error = nullptr;  // message when kind is Error

    void Start(const char* source, const char* sourceEnd = nullptr) {
        line = cursor = source;
        end = sourceEnd;
    }
    // Reads the next token. Without allowNames an identifier that is no
    // keyword is the error "Unknown identifier".
    void Scan(bool allowNames);
    // Characters read so far.
    int Position() const { return static_cast<int>(cursor - line); }
    // Puts the scanner into the error state with a message of the engine.
    void Fail(const char* message) {
        kind = TokenKind::Error;
        error = message;
    }
    bool IsPunct(char c) const { return kind == TokenKind::Punct && value == uint8_t(c); }

  private:
    // The character at p, NUL at the end. The cursor never passes a NUL, so
    // it meets `end` before it could pass it.
    char At(const char* p) const { return p != end ? *p : '\0'; }
    char Peek() const { return At(cursor); }
    char Next() { return At(cursor++); }
    const char* SkipBlanks(const char* p) const {
        for (char c = At(p); c == ' ' || c == '\t'; c = At(++p)) {
        }
        return p;
    }
    void ScanIdentifier(bool allowNames);
    void ScanNumber();
    void ScanCharacter();
    void ScanPunct();
};

// Keyword recognised for an upper-case identifier, for tests that compare the
// scanner's vocabulary with the engine's name tables.
struct KeywordHit {
    TokenKind kind;
    uint32_t value;
};
// Returns false when the word is no keyword (ST, LOCAL and ARG count as
// keywords here: FpuReg 0, LocalSlot, ArgSlot).
bool LookupKeyword(std::string_view upperWord, KeywordHit& hit);

}  // namespace x86
