// Decode -> text -> AssembleShortest -> decode, and the named classes of
// commands whose text does not come back unchanged. Shared by the round-trip
// tests and the re-encoding fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/asm_encoder.h"
#include "engine/decoder.h"

namespace asmtest {

// Why a decoded command may legitimately not come back as the same text.
struct ExceptionClass {
    const char* name;
    const char* reason;
};

inline constexpr ExceptionClass kSwappedBaseIndex = {
    "swapped base and index",
    "the operand parser takes the registers of an address in register-number order, so "
    "[EDX+EAX] is encoded with base EAX and index EDX: the same address, printed the other way"};
inline constexpr ExceptionClass kShortJump = {
    "near jump within short range",
    "the shortest search picks the 2-byte form for a destination a long jump could reach "
    "either way; the decoder prints it with SHORT"};
inline constexpr ExceptionClass kPrefixOnly = {
    "prefix shown alone",
    "a prefix the decoder reports on its own decodes as \"PREFIX name:\", no command text"};
inline constexpr ExceptionClass kAddress16 = {
    "16-bit addressing",
    "the assembler accepts 32-bit addressing only (address-size prefix with a memory operand)"};
inline constexpr ExceptionClass kJump16 = {
    "16-bit relative jump",
    "an operand-size prefix cuts the destination of a relative jump to 16 bits; the assembler "
    "has no 16-bit jump form"};
inline constexpr ExceptionClass kJumpPrefix = {
    "prefix before a relative jump",
    "a prefix the jump ignores is not printed, so the assembled jump is shorter and its field "
    "starts earlier: a destination at the edge of the short range then needs the long form or "
    "is out of reach"};
inline constexpr ExceptionClass kFarPointer16 = {
    "16-bit far pointer",
    "far-pointer memory operands are taken as 6 bytes (LDS..LSS force a 32-bit operand size), "
    "so LES AX,[..] and CALL FAR DWORD PTR [..] cannot be assembled"};
inline constexpr ExceptionClass kXchgNop = {
    "XCHG of the accumulator with itself",
    "the one-byte XCHG row takes XCHG EAX,EAX (AX,AX) first, and 90 decodes as NOP"};
inline constexpr ExceptionClass kDoubledRegister = {
    "same register as base and index",
    "[EAX+EAX+d] counts EAX twice and is the index with scale 2, and an index with scale 2 "
    "and a small displacement is encoded as base plus index: [EAX*2+d] and [EAX+EAX+d] are "
    "the same address, printed either way"};

inline constexpr ExceptionClass kXchgOrder = {
    "XCHG with the accumulator either way round",
    "XCHG r,EAX takes the one-byte form, which the decoder prints accumulator first: the "
    "same exchange, shorter"};

// "XCHG CX,AX" printed back as "XCHG AX,CX".
inline bool SameExchange(const std::string& a, const std::string& b) {
    // Swaps the two operands after "XCHG ". For "XCHG CX,AX", at=0 and comma=7, which rebuilds
    // "XCHG " + "AX" + "," + "CX". Any prefix words before XCHG are kept in front.
    size_t at = a.find("XCHG "), comma = a.find(',');  // after any prefix words
    // Returns false when there is no XCHG, no comma, or the comma comes before XCHG.
    if (at == std::string::npos || comma == std::string::npos || comma < at) return false;
    return b == a.substr(0, at + 5) + a.substr(comma + 1) + "," + a.substr(at + 5, comma - at - 5);
}

inline constexpr ExceptionClass kIndexAsBase = {
    "index without base read as base",
    "[EAX*1+d] is the same address as [EAX+d] (both default to DS); the assembler takes the "
    "shorter base form, and keeps EBP*1 an index so its segment stays DS"};

// The text with every "*1" removed.
inline std::string WithoutScaleOne(std::string text) {
    // Erases every occurrence, so "[EAX*1+10]" becomes "[EAX+10]".
    for (size_t at; (at = text.find("*1")) != std::string::npos;) text.erase(at, 2);
    return text;
}

// Filled in by CheckRoundTrip. same and exception are never both set: exception stays null when
// same is true.
struct RoundTripResult {
    bool command = false;  // the bytes decode to a command (else nothing to check)
    bool same = false;     // text came back unchanged, encoding not longer
    const ExceptionClass* exception = nullptr;  // named reason when !same
    uint32_t length = 0;                        // bytes the decoder consumed
    std::string text, detail;                   // decoded text; what came back
};

// The text without its first "SS:" or "DS:".
inline std::string WithoutSegment(std::string_view text) {
    // SS is searched before DS, and only the first match is removed. Skipping 3 characters drops
    // "SS:" but keeps the "[".
    size_t at = text.find("SS:[");
    if (at == std::string_view::npos) at = text.find("DS:[");
    if (at == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, at)) + std::string(text.substr(at + 3));
}

inline bool SameExceptSwappedRegisters(std::string_view a, std::string_view b) {
    // DS:[EBP+EDX] needs its prefix, [EDX+EBP] does not (SS likewise with
    // the registers the other way): the same address.
    if (a.size() == b.size() + 3) {
        std::string plain = WithoutSegment(a);
        if (plain.size() == b.size()) return SameExceptSwappedRegisters(plain, b);
    }
    if (a.size() != b.size()) return false;
    // Find the first difference and try swapping "R1+R2" at that bracket.
    size_t at = 0;
    while (at < a.size() && a[at] == b[at]) ++at;
    size_t open = a.rfind('[', at);
    if (open == std::string_view::npos) return false;
    // close is the first '+', '-' or ']' after the second register. For "[EDX+EAX+8]" the swap
    // gives "[EAX+EDX+8]". For "[EBP+ESI*4+10]" it gives "[ESI*4+EBP+10]".
    size_t plus = a.find('+', open), close = a.find_first_of("+-]", plus + 1);
    if (plus == std::string_view::npos || close == std::string_view::npos) return false;
    std::string swapped(a.substr(0, open + 1));
    swapped += a.substr(plus + 1, close - plus - 1);
    swapped += '+';
    swapped += a.substr(open + 1, plus - open - 1);
    swapped += a.substr(close);
    return swapped == b;
}

// "[EAX+EAX+d]" printed back as "[EAX*2+d]".
inline bool SameButDoubled(std::string_view a, std::string_view b) {
    size_t open = a.find('[');
    // Needs a three-letter register right after '[' followed by '+'. For example, "[EAX+EAX+8]" is
    // rebuilt as "[EAX*2+8]".
    if (open == std::string_view::npos || a.size() < open + 8 || a[open + 4] != '+') return false;
    std::string_view reg = a.substr(open + 1, 3);
    if (a.substr(open + 5, 3) != reg) return false;
    std::string doubled(a.substr(0, open + 1));
    doubled += reg;
    doubled += "*2";
    doubled += a.substr(open + 8);
    return doubled == b;
}

// "JE 401DF5" printed back as "JE SHORT 401DF5".
inline bool IsShortForm(const x86::DecodedInstruction& d, const std::string& a,
                        const std::string& b) {
    // Calls are not included; only jumps and conditional jumps count.
    uint32_t cls = d.commandType & x86::ClassMask;
    if (cls != x86::ClassJump && cls != x86::ClassCondJump) return false;
    size_t space = a.find(' ');
    if (space == std::string::npos) return false;
    std::string withShort = a;
    withShort.insert(space + 1, "SHORT ");
    return withShort == b;
}

// `longer`: the command came back with the same meaning but more bytes.
inline const ExceptionClass* Classify(const uint8_t* bytes, const x86::DecodedInstruction& d,
                                      const char* failed, const x86::EncodedInstruction& e,
                                      bool longer = false) {
    // The checks below run in order and the first match wins. For example, a PREFIX-only text is
    // classified before any error text is looked at.
    std::string_view text = d.text;
    // The prefix words the decoder prints before the command (a superfluous
    // REP as well) do not change its class.
    for (std::string_view word : {"LOCK ", "REP ", "REPE ", "REPNE "})
        if (text.rfind(word, 0) == 0) text.remove_prefix(word.size());
    std::string_view error = failed ? failed : "";
    bool op16 = false, addr16 = false, otherPrefix = false;
    // Takes the first prefixCount bytes as the prefixes. 0x66 sets op16 and any other byte sets
    // otherPrefix; 0x67 also sets addr16.
    for (uint32_t i = 0; i < d.prefixCount; ++i) {
        if (bytes[i] == 0x66)
            op16 = true;
        else
            otherPrefix = true;
        if (bytes[i] == 0x67) addr16 = true;
    }
    uint32_t cls = d.commandType & x86::ClassMask;
    bool relativeJump =
        (cls == x86::ClassJump || cls == x86::ClassCondJump || cls == x86::ClassCall) &&
        text.find('[') == std::string_view::npos && text.find("FAR") == std::string_view::npos;
    if (text.rfind("PREFIX ", 0) == 0) return &kPrefixOnly;
    if (error == "Sorry, 16-bit addressing is not supported") return &kAddress16;
    if (relativeJump && op16) return &kJump16;
    // A prefixed jump counts here if it failed as out of range, or if it assembled to 2 bytes or
    // more.
    if (relativeJump && otherPrefix &&
        (error.rfind("Relative jump out of range", 0) == 0 || (!failed && e.length >= 2)))
        return &kJumpPrefix;
    // Matches LDS, LES, LFS, LGS and LSS by letter position ("L?S ") when the error is a size
    // mismatch, and also any FAR DWORD PTR operand.
    if (op16 && ((error == "Different size of operands" && text.size() > 4 && text[0] == 'L' &&
                  text[2] == 'S' && text[3] == ' ') ||
                 text.find("FAR DWORD PTR") != std::string_view::npos))
        return &kFarPointer16;
    // longer is true only when CheckRoundTrip found the same meaning but more bytes.
    if (longer && addr16 && text.find('[') != std::string_view::npos) return &kAddress16;
    if (text == "XCHG EAX,EAX" || text == "XCHG AX,AX") return &kXchgNop;
    return nullptr;
}

// Decodes one command, assembles its text with the shortest search, and decodes the result. The
// two texts are then compared, and any difference is given a named reason where one applies.
inline RoundTripResult CheckRoundTrip(const uint8_t* bytes, uint32_t available, uint32_t address,
                                      x86::Dialect dialect,
                                      x86::InstructionSet isa = x86::InstructionSet::Modern) {
    RoundTripResult r;
    x86::DecodedInstruction d;
    x86::DisplayOptions options;
    options.isa = isa;
    r.length =
        x86::DecodeInstruction(bytes, available, address, d, x86::FullText, dialect, options);
    // When decoding fails, only length is set and command stays false.
    if (d.errorCode != x86::ErrorNone) return r;
    r.command = true;
    r.text = d.text;
    x86::EncodedInstruction e;
    char error[x86::kAsmErrorTextSize];
    // A non-null return is taken as the error text. In that case the command is classified by that
    // error and there is no second decode.
    const char* failed = x86::AssembleShortest(d.text, address, true, e, error, dialect, options);
    if (failed) {
        r.detail = failed;
        r.exception = Classify(bytes, d, failed, e);
        return r;
    }
    x86::DecodedInstruction back;
    x86::DecodeInstruction(e.bytes, uint32_t(e.length), address, back, x86::FullText, dialect,
                           options);
    r.detail = back.text;
    // Texts that differ only in how an address or a jump is written.
    const ExceptionClass* spelling = nullptr;
    // The spelling checks run in order and the first match names the difference. With no match,
    // sameMeaning stays false.
    bool sameMeaning = r.detail == r.text;
    if (!sameMeaning) {
        if (SameExceptSwappedRegisters(r.text, r.detail)) {
            spelling = &kSwappedBaseIndex;
        } else if (SameButDoubled(r.text, r.detail) || SameButDoubled(r.detail, r.text) ||
                   SameButDoubled(r.detail, WithoutSegment(r.text)) ||
                   SameButDoubled(WithoutSegment(r.text), r.detail)) {
            spelling = &kDoubledRegister;
        } else if (SameExchange(r.text, r.detail)) {
            spelling = &kXchgOrder;
        } else if (IsShortForm(d, r.text, r.detail)) {
            spelling = &kShortJump;
        } else if (r.text.find("EBP*1") == std::string::npos &&
                   WithoutScaleOne(r.text) == r.detail) {
            spelling = &kIndexAsBase;
        }
        sameMeaning = spelling != nullptr;
    }
    // Compares the new encoding with the number of bytes the decoder consumed from the original.
    bool notLonger = uint32_t(e.length) <= r.length;
    if (sameMeaning && notLonger) {
        r.same = spelling == nullptr;
        r.exception = spelling;
    } else {
        // Reached when the meaning differs or the encoding grew. A null result from Classify means
        // no known reason explains the difference.
        r.exception = Classify(bytes, d, nullptr, e, sameMeaning);
    }
    return r;
}

}  // namespace asmtest
