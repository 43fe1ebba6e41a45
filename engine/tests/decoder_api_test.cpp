// What the decoding modes write and keep, the error texts the vectors cannot
// reach, and the number and mnemonic spellings the text is built from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/decoder.h"

namespace {

const uint8_t kShiftOutOfRange[] = {0xC1, 0xE0, 0x20};  // SHL EAX,20

TEST(DecodeModes, OnlyFullTextWritesTextAndHexDump) {
    for (x86::DecodeMode mode : {x86::LengthOnly, x86::Analysis}) {
        x86::DecodedInstruction r{};
        std::strcpy(r.text, "kept");
        std::strcpy(r.hexDump, "kept too");
        std::strcpy(r.remark, "cleared");
        EXPECT_EQ(x86::DecodeInstruction(kShiftOutOfRange, 3, 0, r, mode), 3u);
        EXPECT_STREQ(r.text, "kept");
        EXPECT_STREQ(r.hexDump, "kept too");
        EXPECT_STREQ(r.remark, "");
    }
    x86::DecodedInstruction r{};
    x86::DecodeInstruction(kShiftOutOfRange, 3, 0, r, x86::FullText);
    EXPECT_STREQ(r.text, "SHL EAX,20");
    EXPECT_STREQ(r.hexDump, "C1E020");
    EXPECT_STREQ(r.remark, "Shift constant out of range 1..31");
}

TEST(DecodeModes, AnalysisFillsTheNumbersAndWarnings) {
    x86::DecodedInstruction r{};
    x86::DecodeInstruction(kShiftOutOfRange, 3, 0, r, x86::Analysis);
    EXPECT_EQ(r.warningFlags, uint32_t{x86::WarnShiftRange});
    EXPECT_EQ(r.immediateConstant, 0x20u);
    EXPECT_EQ(r.commandType, 0x09u);
    // Modes 2 and above 3 behave as their neighbours below.
    x86::DecodedInstruction two{}, seven{};
    x86::DecodeInstruction(kShiftOutOfRange, 3, 0, two, static_cast<x86::DecodeMode>(2));
    x86::DecodeInstruction(kShiftOutOfRange, 3, 0, seven, static_cast<x86::DecodeMode>(7));
    EXPECT_EQ(two.warningFlags, r.warningFlags);
    EXPECT_STREQ(two.remark, "");
    EXPECT_STREQ(seven.text, "SHL EAX,20");
}

// The vectors see the texts the decoder reaches; these two it never raises.
TEST(DecodeErrorText, InternalAndUnknownCodes) {
    EXPECT_STREQ(x86::DecodeErrorText(6), "Internal QUIVLEX error");
    EXPECT_STREQ(x86::DecodeErrorText(7), "Unknown error");
    EXPECT_STREQ(x86::DecodeErrorText(0xFFFFFFFF), "Unknown error");
}

TEST(FormatHex, LeadingZeroBeforeALetter) {
    const struct {
        uint32_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {9, "9"},
                 {0xA, "0A"},
                 {0x10, "10"},
                 {0xFF, "0FF"},
                 {0xA000, "0A000"},
                 {0x401000, "401000"},
                 {0xFFFFFFF0, "0FFFFFFF0"},
                 {0x7FFFFFFF, "7FFFFFFF"}};
    for (const auto& c : cases) {
        char out[10];
        int length = x86::FormatHex(c.value, out);
        EXPECT_EQ(std::string(out, length), c.text);
    }
}

TEST(MnemonicSpelling, SizeLettersAndColonForms) {
    const struct {
        const char* pattern;
        int size;
        int mode;
        const char* text;
    } cases[] = {
        {"&PUSHA*", 4, 0, "PUSHAD"},    {"&PUSHA*", 2, 0, "PUSHA"},
        {"&PUSHA*", 4, 1, "PUSHAD"},    {"&PUSHA*", 2, 1, "PUSHAW"},
        {"&PUSHA*", 4, 2, "PUSHA"},     {"&PUSHA*", 2, 2, "PUSHAW"},
        {"&CBW:CWDE", 2, 0, "CBW"},     {"&CBW:CWDE", 4, 0, "CWDE"},
        {"&CWD:CDQ", 4, 2, "CDQ"},      {"$JCXZ:JECXZ", 2, 0, "JCXZ"},
        {"$JCXZ:JECXZ", 4, 1, "JECXZ"}, {"$LOOP*NE", 4, 0, "LOOPDNE"},
        {"$LOOP*E", 2, 1, "LOOPWE"},    {"$LOOP*", 2, 0, "LOOP"},
        {"JE,JZ", 4, 0, "JE"},          {"RETN,RET", 2, 1, "RETN"},
        {"REP MOVS", 4, 0, "REP MOVS"},
    };
    for (const auto& c : cases) {
        char out[32];
        int length = x86::MnemonicSpelling(c.pattern, c.size, c.mode, out);
        EXPECT_EQ(std::string(out, length), c.text)
            << c.pattern << " size " << c.size << " mode " << c.mode;
    }
}

// LengthOnly takes short cuts (no operand text, a lean ModRM walk, rows
// decided by their first bytes): its length and error must stay those of the
// full decode, at every offset of pseudo-random code, in both sets and dialects.
TEST(DecodeModes, AllModesAgreeOnLengthAndError) {
    std::vector<uint8_t> code(1 << 16);
    uint32_t state = 12345;
    for (uint8_t& b : code) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    // Prefixes, escapes and VEX starts more often than chance gives them.
    const uint8_t kCommon[] = {0x0F, 0x66, 0x67, 0xF2, 0xF3, 0xF0, 0xC4, 0xC5, 0x2E, 0xD9};
    for (size_t i = 0; i < code.size(); i += 7) code[i] = kCommon[(i / 7) % std::size(kCommon)];
    for (x86::InstructionSet isa : {x86::InstructionSet::Classic, x86::InstructionSet::Modern})
        for (x86::Dialect dialect : {x86::Dialect::Evo1, x86::Dialect::Evo2}) {
            x86::DisplayOptions options;
            options.isa = isa;
            for (size_t at = 0; at < code.size(); ++at) {
                uint32_t left = uint32_t(std::min<size_t>(code.size() - at, 20));
                x86::DecodedInstruction a, b;
                uint32_t la = x86::DecodeInstruction(&code[at], left, 0x401000, a, x86::LengthOnly,
                                                     dialect, options);
                uint32_t lb = x86::DecodeInstruction(&code[at], left, 0x401000, b, x86::FullText,
                                                     dialect, options);
                ASSERT_EQ(la, lb) << "at " << at << ": " << b.text;
                ASSERT_EQ(a.errorCode, b.errorCode) << "at " << at << ": " << b.text;
            }
        }
}

}  // namespace
