// The assembler against the decoder and against Zydis: the sample programs'
// code read back through its own text, a generated table of lines over every
// row, and the shortest search against the plain call-by-call protocol.
#include "engine/tests/asm_roundtrip.h"

#include <Zydis/Zydis.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/asm_encoder.h"
#include "engine/asm_scanner.h"
#include "engine/decoder.h"
#include "engine/tests/asm_generated.h"
#include "engine/tests/asm_plain_search.h"
#include "tests/support/sample_code.h"

namespace {

using x86::Dialect;
using x86::EncodedInstruction;

using Sample = evotest::SampleCode;

// Loads the named sample's code. An empty result is reported but still returned, so the caller's
// walk over it reads nothing.
Sample LoadSample(const std::string& name) {
    Sample s = evotest::LoadSampleCode(name);
    EXPECT_FALSE(s.bytes.empty()) << "no code for " << name << " (build the fixtures target)";
    return s;
}

// Walks each sample from its first byte to its end, one read at a time, and checks each command
// against its own text. Each sample gets four runs: run 0 is Evo1 with the classic set, 1 is Evo2
// classic, 2 is Evo1 modern and 3 is Evo2 modern.
TEST(AsmRoundTrip, SampleCode) {
    for (const char* name : {"console.exe", "sample.dll"}) {
        Sample s = LoadSample(name);
        for (int run = 0; run < 4; ++run) {
            Dialect dialect = run % 2 ? Dialect::Evo2 : Dialect::Evo1;
            x86::InstructionSet isa =
                run < 2 ? x86::InstructionSet::Classic : x86::InstructionSet::Modern;
            // Only reads that decode as a command are counted. Mismatches that CheckRoundTrip
            // names as an exception are tallied by class name and printed, and only unexplained
            // mismatches fail the test.
            int commands = 0, same = 0;
            std::map<std::string, int> exceptions;
            // Each step passes what is left of the sample together with the true address of that
            // byte, so address-relative operands decode as they would in the loaded image.
            for (uint32_t off = 0; off < s.bytes.size();) {
                asmtest::RoundTripResult r =
                    asmtest::CheckRoundTrip(s.bytes.data() + off, uint32_t(s.bytes.size() - off),
                                            s.address + off, dialect, isa);
                if (r.command) {
                    ++commands;
                    if (r.same) {
                        ++same;
                    } else if (r.exception) {
                        ++exceptions[r.exception->name];
                    } else {
                        ADD_FAILURE() << name << " at " << std::hex << s.address + off << ": "
                                      << r.text << " -> " << r.detail;
                    }
                }
                // Advances by the length read whether or not it was a command, so bytes that are
                // not commands are stepped over too.
                off += r.length;
            }
            std::printf("%s (%s, %s): %d of %d commands round-trip (%.2f%%)\n", name,
                        dialect == Dialect::Evo1 ? "evo1" : "evo2",
                        isa == x86::InstructionSet::Modern ? "modern" : "classic", same, commands,
                        100.0 * same / commands);
            for (const auto& [cls, count] : exceptions)
                std::printf("  %d x %s\n", count, cls.c_str());
            EXPECT_GT(commands, 1000);
            // At least 99 percent must round-trip, computed by integer division: with 1500
            // commands the bound is 1485, so 1486 or more must match.
            EXPECT_GT(same, commands * 99 / 100);
        }
    }
}

// Every modern row, in register and memory forms: the decoded text assembles
// back to the same text, never longer.
TEST(AsmRoundTrip, ModernRows) {
    // Each entry is a count followed by that many bytes. The first byte after the count is the
    // ModRM byte and the rest follow it, so {2, 0x45, 0x08} adds two bytes to the command.
    const uint8_t kModrmForms[][7] = {{1, 0xC1},       {1, 0x00},
                                      {2, 0x45, 0x08}, {6, 0x04, 0x85, 0x00, 0x20, 0x40, 0x00},
                                      {2, 0x44, 0x24}, {5, 0x0D, 0x00, 0x20, 0x40, 0x00}};
    int commands = 0, same = 0;
    std::map<std::string, int> exceptions;
    // Goes over ModernTable row by row. A row passes the check at the end only if at least one of
    // its forms decodes as a command.
    for (size_t row = 0; row < x86::ModernTable.size(); ++row) {
        const x86::ModernTemplate& m = x86::ModernTable[row];
        int decodedForms = 0;
        for (const uint8_t* form : kModrmForms) {
            uint8_t bytes[16];
            size_t n = 0;
            // Only these three prefix values are written as a byte before the opcode; any other
            // value in the row's prefix field adds nothing.
            if (m.prefix == x86::Prefix66 || m.prefix == x86::PrefixF2 || m.prefix == x86::PrefixF3)
                bytes[n++] = m.prefix;
            // The opcode bytes sit in matchCode low byte first, so byte i is matchCode shifted
            // right by 8*i.
            for (int i = 0; i < m.row.opcodeLength; ++i)
                bytes[n++] = uint8_t(m.row.matchCode >> (8 * i));
            // The matchMask and matchCode bytes just past the opcode constrain the ModRM byte:
            // bits set in fixed come from the row, the rest from the form. With fixed 0x38 and
            // code 0x10, the form 0xC1 gives (0xC1 & 0xC7) | 0x10 = 0xD1.
            uint8_t fixed = uint8_t(m.row.matchMask >> (8 * m.row.opcodeLength));
            uint8_t code = uint8_t(m.row.matchCode >> (8 * m.row.opcodeLength));
            bytes[n++] = uint8_t((form[1] & ~fixed) | (code & fixed));
            for (int i = 2; i <= form[0]; ++i) bytes[n++] = form[i];
            bytes[n++] = 0x1B;  // an immediate, when the command has one
            while (n < sizeof bytes) bytes[n++] = 0x90;
            asmtest::RoundTripResult r = asmtest::CheckRoundTrip(
                bytes, sizeof bytes, 0x401000, Dialect::Evo2, x86::InstructionSet::Modern);
            // Forms that the decoder does not read as a command are skipped without being counted.
            if (!r.command) continue;
            ++decodedForms;
            ++commands;
            if (r.same) {
                ++same;
            } else if (r.exception) {
                ++exceptions[r.exception->name];
            } else {
                ADD_FAILURE() << "row " << row << " (" << m.row.mnemonic << "): " << r.text
                              << " -> " << r.detail;
            }
        }
        EXPECT_GT(decodedForms, 0) << "row " << row << " (" << m.row.mnemonic << ")";
    }
    // The totals are only reported: unlike the sample test, no share of matches is required here,
    // and listed exceptions do not fail.
    std::printf("modern rows: %d of %d forms round-trip\n", same, commands);
    for (const auto& [cls, count] : exceptions) std::printf("  %d x %s\n", count, cls.c_str());
}

// Every VEX row at each VEX.L and VEX.W, in the 3-byte form and, for map 0F,
// the 2-byte one, with register, memory and VSIB forms and two vvvv
// registers: the decoded text assembles back to the same text, never longer.
TEST(AsmRoundTrip, VexRows) {
    // Uses the same layout as in ModernRows: a count, then the ModRM byte, then the bytes after
    // it.
    const uint8_t kModrmForms[][7] = {{1, 0xC1},       {1, 0x3F},
                                      {2, 0x45, 0x08}, {6, 0x04, 0x85, 0x00, 0x20, 0x40, 0x00},
                                      {2, 0x04, 0x88}, {6, 0x14, 0xE5, 0x00, 0x01, 0x00, 0x00}};
    // A prefix's position in this array is the two-bit pp value written into the VEX byte.
    static constexpr uint8_t kPp[4] = {x86::PrefixNone, x86::Prefix66, x86::PrefixF3,
                                       x86::PrefixF2};
    int commands = 0, same = 0;
    for (const x86::VexTemplate& v : x86::VexTable) {
        // pp becomes the index of the row's prefix in kPp.
        uint8_t pp = uint8_t(std::find(kPp, kPp + 4, v.prefix) - kPp);
        int decodedForms = 0;
        // Form 0 is the three-byte VEX encoding and form 1 the two-byte one. The two-byte form is
        // tried only for map 1 and only with W=0, hence the two skips.
        for (int form = 0; form < 2; ++form) {
            if (form == 1 && v.map != 1) continue;
            for (int w = 0; w < 2; ++w)
                for (int l = 0; l < 2; ++l)
                    for (int vvvv : {2, 6})
                        for (const uint8_t* modrm : kModrmForms) {
                            if (form == 1 && w == 1) continue;
                            uint8_t bytes[16];
                            size_t n = 0;
                            // The last VEX byte holds vvvv inverted in bits 3 to 6, L in bit 2 and
                            // pp in bits 0 and 1. For example, vvvv 2, L 1 and pp 1 give (0xD <<
                            // 3) | 4 | 1 = 0x6D.
                            uint8_t last = uint8_t((~vvvv & 0xF) << 3 | l << 2 | pp);
                            if (form == 1) {
                                bytes[n++] = 0xC5;
                                // The top bit set here is the inverted register-extension bit, so
                                // no extension is requested.
                                bytes[n++] = uint8_t(0x80 | last);
                            } else {
                                bytes[n++] = 0xC4;
                                // 0xE0 sets the three inverted extension bits and leaves the map
                                // number in the low bits; W goes in the top bit of the following
                                // byte.
                                bytes[n++] = uint8_t(0xE0 | v.map);
                                bytes[n++] = uint8_t(w << 7 | last);
                            }
                            bytes[n++] = v.opcode;
                            // ModRM bits fixed by the row come from modrmCode and the rest from
                            // the form, as in ModernRows.
                            bytes[n++] = uint8_t((modrm[1] & ~v.modrmMask) | v.modrmCode);
                            for (int i = 2; i <= modrm[0]; ++i) bytes[n++] = modrm[i];
                            bytes[n++] = 0x35;  // an immediate (an is4 register: XMM3)
                            while (n < sizeof bytes) bytes[n++] = 0x90;
                            asmtest::RoundTripResult r =
                                asmtest::CheckRoundTrip(bytes, sizeof bytes, 0x401000,
                                                        Dialect::Evo2, x86::InstructionSet::Modern);
                            if (!r.command) continue;
                            ++decodedForms;
                            ++commands;
                            // Unlike the other table tests, every mismatch here fails; no
                            // exception classes are allowed.
                            if (r.same)
                                ++same;
                            else
                                ADD_FAILURE() << v.mnemonic << ": " << r.text << " -> " << r.detail;
                        }
        }
        // Each VEX row needs at least one decodable combination among all those tried.
        EXPECT_GT(decodedForms, 0) << v.mnemonic;
    }
    std::printf("VEX rows: %d of %d forms round-trip\n", same, commands);
}

// Commands whose text once read back longer or as another command: each comes
// back as the same text, never longer, in both dialects (and both sets unless
// the command is modern).
TEST(AsmRoundTrip, MendedForms) {
    // Each case holds one command's bytes; modernOnly keeps the case out of the classic set.
    struct Case {
        std::vector<uint8_t> bytes;
        bool modernOnly;
    } cases[] = {
        {{0x66, 0x6A, 0xFF}, false},                          // PUSH WORD 0FFFF
        {{0x66, 0x6A, 0x80}, false},                          // PUSH WORD 0FF80
        {{0x66, 0x68, 0x34, 0x12}, false},                    // PUSH WORD 1234
        {{0x66, 0x83, 0xF9, 0xFF}, false},                    // CMP CX,0FFFF
        {{0xEA, 0x01, 0x03, 0x50, 0x0B, 0x00, 0x00}, false},  // JMP FAR 0000 0B500301
        {{0x66, 0x9A, 0x01, 0x03, 0x1B, 0x00}, false},        // CALL FAR WORD 001B 00000301
        {{0x66, 0xF2, 0x0F, 0x38, 0xF1, 0xC1}, true},         // CRC32 EAX,CX
        {{0x66, 0xF2, 0x0F, 0x38, 0xF1, 0x45, 0xFC}, true},   // CRC32 EAX,WORD PTR [EBP-4]
    };
    for (const Case& c : cases) {
        // Runs 0 and 1 use the modern set and runs 2 and 3 the classic one, with Evo2 on even runs
        // and Evo1 on odd runs.
        for (int run = 0; run < 4; ++run) {
            x86::InstructionSet isa =
                run < 2 ? x86::InstructionSet::Modern : x86::InstructionSet::Classic;
            if (isa == x86::InstructionSet::Classic && c.modernOnly) continue;
            asmtest::RoundTripResult r =
                asmtest::CheckRoundTrip(c.bytes.data(), uint32_t(c.bytes.size()), 0x401000,
                                        run % 2 ? Dialect::Evo1 : Dialect::Evo2, isa);
            // A named exception does not excuse a mismatch here: every case must decode and match
            // exactly.
            EXPECT_TRUE(r.command && r.same)
                << r.text << " -> " << r.detail << " (run " << run << ")";
        }
    }
}

// Forms the table allows that a real processor does not define; Zydis may
// refuse or read them differently.
const char* PeerRefuses(const std::string& line) {
    // The rfind at position 0 matches only lines that begin with the text. A null result means the
    // line is held to agreement with Zydis.
    if (line.rfind("MOV CS,", 0) == 0) return "MOV to CS is undefined";
    return nullptr;
}

// Assembles every generated line at one address. It decodes the bytes back with the engine and
// with Zydis in 32-bit legacy mode, checks that both read exactly the assembled length, and then
// runs the round trip on them.
TEST(AsmGenerated, DecodesBackAndAgreesWithZydis) {
    ZydisDecoder zydis;
    ASSERT_TRUE(
        ZYAN_SUCCESS(ZydisDecoderInit(&zydis, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32)));
    const uint32_t address = 0x401000;
    int assembled = 0, refused = 0;
    std::map<std::string, int> exceptions;
    for (const std::string& line : asmtest::GeneratedLines()) {
        // CD 20 decodes as INT 20 by design; the service number follows.
        if (line.rfind("VxDCall", 0) == 0) continue;
        EncodedInstruction e;
        char error[x86::kAsmErrorTextSize];
        // Passing true rejects wildcard lines. Any line that fails to assemble, for whatever
        // reason, is skipped and not counted.
        if (x86::AssembleShortest(line.c_str(), address, true, e, error)) continue;
        ++assembled;
        // Attaches the line to every failure reported below.
        SCOPED_TRACE(line);
        // FSTSW waits first: WAIT, then the no-wait command the table row is.
        if (e.length > 1 && e.bytes[0] == 0x9B && line.rfind("FSTSW", 0) == 0) {
            // Shifts the bytes down one place over the wait byte, so both decoders see only the
            // table row's command.
            std::copy(e.bytes + 1, e.bytes + e.length, e.bytes);
            --e.length;
        }
        x86::DecodedInstruction d;
        uint32_t n = x86::DecodeInstruction(e.bytes, uint32_t(e.length), address, d, x86::FullText);
        // The engine must decode without error and consume every assembled byte, so no encoding
        // leaves trailing bytes behind.
        EXPECT_EQ(d.errorCode, x86::ErrorNone);
        EXPECT_EQ(n, uint32_t(e.length)) << d.text;
        ZydisDecodedInstruction zi;
        bool zok = ZYAN_SUCCESS(
            ZydisDecoderDecodeInstruction(&zydis, nullptr, e.bytes, uint32_t(e.length), &zi));
        // For refused lines the Zydis result is ignored; every other line must decode in Zydis to
        // the same length.
        if (PeerRefuses(line)) {
            ++refused;  // the table allows what the processor does not
        } else {
            ASSERT_TRUE(zok);
            EXPECT_EQ(zi.length, e.length);
        }
        // This round trip uses Evo2 with CheckRoundTrip's default instruction set. Named
        // exceptions are tallied and any other mismatch fails.
        asmtest::RoundTripResult r =
            asmtest::CheckRoundTrip(e.bytes, uint32_t(e.length), address, Dialect::Evo2);
        if (r.command && !r.same) {
            if (r.exception) {
                ++exceptions[r.exception->name];
            } else {
                ADD_FAILURE() << r.text << " -> " << r.detail;
            }
        }
    }
    std::printf("generated: %d lines assembled, %d left to the table (not checked against Zydis)\n",
                assembled, refused);
    for (const auto& [cls, count] : exceptions) std::printf("  %d x %s\n", count, cls.c_str());
    // The lower bound catches a generator or assembler that quietly yields only a few lines.
    EXPECT_GT(assembled, 30000);
}

// Assembles one line with the fast AssembleShortest and with the plain search, allowing wildcards.
// It demands identical status, error text, length, bytes, byte mask and jump field, so wildcard
// masks are compared too.
void ExpectSameSearch(const std::string& line, uint32_t address, Dialect dialect) {
    EncodedInstruction plain, fast;
    char plainError[x86::kAsmErrorTextSize], fastError[x86::kAsmErrorTextSize];
    int32_t plainStatus =
        x86::testing::PlainShortest(line.c_str(), address, plain, plainError, dialect);
    int32_t fastStatus;
    x86::AssembleShortest(line.c_str(), address, false, fast, fastError, dialect, {}, &fastStatus);
    ASSERT_EQ(fastStatus, plainStatus) << line;
    ASSERT_STREQ(fastError, plainError) << line;
    ASSERT_EQ(fast.length, plain.length) << line;
    // A zero length ends the checks after status, text and length, since there are no bytes to
    // compare.
    if (plain.length == 0) return;
    ASSERT_EQ(0, std::memcmp(fast.bytes, plain.bytes, size_t(plain.length))) << line;
    ASSERT_EQ(0, std::memcmp(fast.byteMask, plain.byteMask, size_t(plain.length))) << line;
    ASSERT_EQ(fast.jumpFieldSize, plain.jumpFieldSize) << line;
    ASSERT_EQ(fast.jumpFieldPosition, plain.jumpFieldPosition) << line;
    // The displacement is compared only when a jump field exists.
    if (plain.jumpFieldSize) {
        ASSERT_EQ(fast.jumpDisplacement, plain.jumpDisplacement) << line;
    }
}

// The value form gives what the record form gives.
void ExpectSameAsRecord(const std::string& line, uint32_t address, Dialect dialect) {
    EncodedInstruction e;
    char error[x86::kAsmErrorTextSize];
    int32_t status;
    // Both calls allow wildcards and use default display options, so any difference between them
    // comes from the form of the call alone.
    x86::AssembleShortest(line.c_str(), address, false, e, error, dialect, {}, &status);
    x86::AsmResult r = x86::AssembleShortest(line, address, {.dialect = dialect});
    ASSERT_EQ(r.status, status) << line;
    // ok must be true exactly when the status is positive.
    ASSERT_EQ(r.ok, status > 0) << line;
    ASSERT_EQ(r.error, error) << line;
    ASSERT_EQ(r.length, uint32_t(e.length)) << line;
    if (!r.ok) return;
    ASSERT_EQ(0, std::memcmp(r.bytes, e.bytes, r.length)) << line;
    ASSERT_EQ(0, std::memcmp(r.mask, e.byteMask, r.length)) << line;
    ASSERT_EQ(r.jumpFieldSize, e.jumpFieldSize) << line;
    ASSERT_EQ(r.jumpFieldPosition, e.jumpFieldPosition) << line;
    // Unlike in ExpectSameSearch, the displacement is compared even when there is no jump field.
    ASSERT_EQ(r.jumpDisplacement, e.jumpDisplacement) << line;
}

TEST(AsmShortest, SameAsPlainSearchOnGeneratedTable) {
    std::vector<std::string> lines = asmtest::GeneratedLines();
    // Wildcards, jumps from an unknown address and lines that fail early.
    for (const char* extra :
         {"MOV R32,CONST", "ADD R32,CONST", "JCC CONST", "MOV EAX,[R32+CONST]", "", "; x", "123",
          "REP NOP", "LOOP 402000", "JMP SHORT 402000", "POP CS", "INC [EAX]"})
        lines.push_back(extra);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    const size_t stride = 7;  // the plain search is 64 calls a line
#else
    const size_t stride = 1;
#endif
#else
    const size_t stride = 1;
#endif
    // Under AddressSanitizer only every seventh line is compared. The Evo1 check at address 0 runs
    // only when the index is also a multiple of 5, which with stride 7 means indices 0, 35, 70 and
    // so on.
    for (size_t i = 0; i < lines.size(); i += stride) {
        ExpectSameSearch(lines[i], 0x401000, Dialect::Evo2);
        if (i % 5 == 0) ExpectSameSearch(lines[i], 0, Dialect::Evo1);
    }
    // The value-form comparison runs on every line, whatever the stride.
    for (size_t i = 0; i < lines.size(); ++i) ExpectSameAsRecord(lines[i], 0x401000, Dialect::Evo2);
}

// A line handed over as a view ends where the view ends, with or without a
// terminator behind it (the buffers below have none, so reading past the
// view is an out-of-bounds read under the sanitizers).
TEST(AsmShortest, ValueFormReadsOnlyTheView) {
    struct Case {
        std::string buffer;
        size_t viewLength;
        const char* bytes;  // "" when the view must fail
        const char* error;
    } cases[] = {
        {"NOP EAX", 3, "90", ""},
        {"JMP 4010100", 10, "EB0E", ""},  // the view stops the number
        {"MOV EAX,1", 9, "B801000000", ""},
        {"MOV EAX,", 8, "", "Too few operands"},
        {"MOV EAX,'A'", 10, "", "Unterminated character constant"},
        {"MOV AL,[EAX]", 11, "", "Syntax error"},  // no closing bracket in view
        {"DWORD PTR", 7, "", "Command mnemonic expected"},
        {"   ", 3, "", ""},
        {"", 0, "", ""},
        {std::string("NOP\0EAX", 7), 7, "90", ""},  // a NUL ends the line too
    };
    for (const Case& c : cases) {
        // Copies only the view's characters into a heap block with nothing after them, so "NOP
        // EAX" with view 3 becomes just the three characters of NOP.
        std::vector<char> heap(c.buffer.begin(), c.buffer.begin() + ptrdiff_t(c.viewLength));
        x86::AsmResult r =
            x86::AssembleShortest(std::string_view(heap.data(), heap.size()), 0x401000);
        // Renders the result bytes as uppercase hex without spaces, to match the table, so 0xEB,
        // 0x0E becomes "EB0E".
        std::string hex;
        for (uint32_t i = 0; i < r.length; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", r.bytes[i]);
            hex += two;
        }
        EXPECT_EQ(hex, c.bytes) << c.buffer;
        // An empty expected string means the view must fail, so ok must equal whether any bytes
        // are expected. The blank and empty views also expect an empty error.
        EXPECT_EQ(r.ok, *c.bytes != 0) << c.buffer;
        EXPECT_EQ(r.error, c.error) << c.buffer;
    }
}

// Feeds every line the engine decodes from the sample, each with its own address, through both
// searches in Evo2.
TEST(AsmShortest, SameAsPlainSearchOnSampleText) {
    Sample s = LoadSample("console.exe");
    for (const auto& [text, address] : evotest::DecodedLines(s, Dialect::Evo2))
        ExpectSameSearch(text, address, Dialect::Evo2);
}

TEST(AsmShortest, RejectsWildcardsOnRequest) {
    // With default options wildcards are accepted, and the result reports that it has them.
    x86::AsmResult pattern = x86::AssembleShortest("MOV R32,CONST", 0x401000);
    EXPECT_TRUE(pattern.ok && pattern.HasWildcards());
    x86::AsmResult refused =
        x86::AssembleShortest("MOV R32,CONST", 0x401000, {.rejectWildcards = true});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Wildcards not supported here");
    EXPECT_LT(refused.status, 0);
    EXPECT_FALSE(x86::AssembleShortest("MOV EAX,1", 0x401000).HasWildcards());
    EncodedInstruction e;
    char error[x86::kAsmErrorTextSize];
    // With rejection off, the record form returns null on success and yields five bytes.
    EXPECT_EQ(x86::AssembleShortest("MOV R32,CONST", 0x401000, false, e, error), nullptr);
    EXPECT_EQ(e.length, 5);
    int32_t status;
    // With rejection on, the call returns the error text itself, clears the length and reports a
    // negative status.
    const char* failed = x86::AssembleShortest("MOV R32,CONST", 0x401000, true, e, error,
                                               Dialect::Evo2, {}, &status);
    ASSERT_NE(failed, nullptr);
    EXPECT_STREQ(failed, "Wildcards not supported here");
    EXPECT_EQ(e.length, 0);
    EXPECT_LT(status, 0);
    // Bits the command leaves open by its nature are no wildcard.
    EXPECT_EQ(x86::AssembleShortest("SETE AL", 0x401000, true, e, error), nullptr);
    // JCC leaves the condition open as a wildcard, so it is refused. Comparing through string_view
    // compares the text, not the pointer.
    EXPECT_EQ(x86::AssembleShortest("JCC 401000", 0x401000, true, e, error),
              std::string_view("Wildcards not supported here"));
}

// Each missing argument makes AssembleInstruction return 0. When the error buffer is missing there
// is nowhere for a message to go, so only the cleared length is checked.
TEST(AsmEncoder, AbsentArguments) {
    EncodedInstruction e;
    char error[x86::kAsmErrorTextSize];
    EXPECT_EQ(x86::AssembleInstruction(nullptr, 0, &e, 0, 0, error), 0);
    EXPECT_STREQ(error, "Internal QUIVLEX error");
    EXPECT_EQ(x86::AssembleInstruction("NOP", 0, nullptr, 0, 0, error), 0);
    EXPECT_STREQ(error, "Internal QUIVLEX error");
    EXPECT_EQ(x86::AssembleInstruction("NOP", 0, &e, 0, 0, nullptr), 0);
    EXPECT_EQ(e.length, 0);
}

// No state outlives a call: threads assembling different lines at once get
// what one thread alone gets.
TEST(AsmEncoder, Reentrant) {
    // The lines mix memory forms, jumps, prefixes, a segment override and an unknown mnemonic, so
    // failing calls are compared as well as successful ones.
    const std::vector<std::string> lines = {"MOV EAX,[EBP+ESI*4+10]",
                                            "JMP 402000",
                                            "ADD WORD PTR FS:[EAX],1",
                                            "FOO EAX",
                                            "PUSH 500",
                                            "REP STOSD",
                                            "LOOP 401000",
                                            "JMP SHORT 402000"};
    std::vector<std::vector<uint8_t>> expected;
    for (const auto& line : lines) {
        EncodedInstruction e;
        char error[x86::kAsmErrorTextSize];
        x86::AssembleShortest(line.c_str(), 0x401000, false, e, error);
        // A line's expected value is its bytes followed by its error text, so one vector
        // comparison covers both results.
        expected.emplace_back(e.bytes, e.bytes + e.length);
        expected.back().insert(expected.back().end(), error, error + std::strlen(error));
    }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                size_t i = size_t(round + t) % lines.size();
                EncodedInstruction e;
                char error[x86::kAsmErrorTextSize];
                x86::AssembleShortest(lines[i].c_str(), 0x401000, false, e, error);
                std::vector<uint8_t> got(e.bytes, e.bytes + e.length);
                got.insert(got.end(), error, error + std::strlen(error));
                // Each thread counts into its own slot, so no counter is written by two threads.
                if (got != expected[i]) ++mismatches[size_t(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

// The scanner's keywords are the engine's name tables.
TEST(AsmScanner, KeywordsAreTheNameTables) {
    using x86::TokenKind;
    auto expect = [](const char* name, TokenKind kind, uint32_t value) {
        x86::KeywordHit hit{};
        ASSERT_TRUE(x86::LookupKeyword(name, hit)) << name;
        EXPECT_EQ(hit.kind, kind) << name;
        EXPECT_EQ(hit.value, value) << name;
    };
    // Nine names are checked in each register table, and the table index is the value the scanner
    // must return.
    for (uint32_t i = 0; i < 9; ++i) {
        expect(x86::Reg8Names[i], TokenKind::Reg8, i);
        expect(x86::Reg16Names[i], TokenKind::Reg16, i);
        expect(x86::Reg32Names[i], TokenKind::Reg32, i);
        expect(x86::FpuNames[i], TokenKind::FpuReg, i);
        expect(x86::MmxNames[i], TokenKind::MmxReg, i);
        expect(x86::ControlNames[i], TokenKind::CtrlReg, i);
        expect(x86::DebugNames[i], TokenKind::DebugReg, i);
    }
    for (uint32_t i = 0; i < 6; ++i) expect(x86::SegmentNames[i], TokenKind::SegReg, i);
    // SizeNames is indexed by byte size, so SizeNames[4] must scan as a size keyword with value 4.
    for (uint32_t size : {1u, 2u, 4u, 6u, 8u, 10u})
        expect(x86::SizeNames[size], TokenKind::SizeKeyword, size);
}

}  // namespace
