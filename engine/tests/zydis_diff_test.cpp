// Instruction lengths of the classic set against Zydis over the code of the
// sample programs, and the same code decoded on several threads at once.
// (zydis_modern_test.cpp compares the modern set.)
#include <Zydis/Zydis.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/decoder.h"
#include "tests/support/sample_code.h"

namespace {

// Sample code with the program name it was loaded from.
struct CodeSection : evotest::SampleCode {
    std::string name;
};

CodeSection LoadCode(const std::string& program) {
    CodeSection code;
    // Assigning through the base reference fills only the SampleCode part of `code`; `name` is set
    // on the next line.
    static_cast<evotest::SampleCode&>(code) = evotest::LoadSampleCode(program);
    code.name = program;
    return code;
}

// Programs whose code the length comparison walks; each must have code in the fixture directory or
// the test stops at the ASSERT below.
const char* const kPrograms[] = {"console.exe", "sample.dll"};

// Instruction classes the engine does not know. It reports them as unknown
// commands (length prefixes + 1, or + 2 after 0F), so their lengths differ.
struct UnknownClass {
    const char* name;
    const char* why;
    // Decides from Zydis's decoding whether the instruction belongs to the class. It is only
    // consulted when Zydis accepts the bytes and the engine reports UnknownCommand.
    bool (*matches)(const ZydisDecodedInstruction&);
};

const UnknownClass kUnknownClasses[] = {
    {"SSE/SSE2/SSE3/SSSE3/SSE4 (XMM registers, F2/F3/66 mandatory prefixes: MOVSD, "
     "CVTSI2SD, MOVAPS, PXOR XMM ..., LFENCE/MFENCE)",
     "the table stops at the MMX additions of the first SSE processors",
     [](const ZydisDecodedInstruction& z) {
         switch (z.meta.isa_ext) {
             case ZYDIS_ISA_EXT_SSE:
             case ZYDIS_ISA_EXT_SSE2:
             case ZYDIS_ISA_EXT_SSE3:
             case ZYDIS_ISA_EXT_SSSE3:
             case ZYDIS_ISA_EXT_SSE4:
             case ZYDIS_ISA_EXT_SSE4A:
                 return true;
             default:
                 return false;
         }
     }},
    {"multi-byte NOP and hint NOP (0F 18..0F 1F outside PREFETCH)",
     "later processors' padding; the table has only 90",
     [](const ZydisDecodedInstruction& z) { return z.meta.category == ZYDIS_CATEGORY_WIDENOP; }},
    {"CET (ENDBR32 F3 0F 1E FB)", "a later extension; F3 before 0F is not a REP form",
     [](const ZydisDecodedInstruction& z) { return z.meta.isa_set == ZYDIS_ISA_SET_CET; }},
    {"F3-prefixed integer extensions (POPCNT, LZCNT, TZCNT)",
     "later extensions; F3 before 0F is not a REP form",
     [](const ZydisDecodedInstruction& z) {
         // TZCNT belongs to the BMI1 set, so the third listed command is matched through
         // ZYDIS_ISA_SET_BMI1.
         return z.meta.isa_set == ZYDIS_ISA_SET_POPCNT || z.meta.isa_set == ZYDIS_ISA_SET_LZCNT ||
                z.meta.isa_set == ZYDIS_ISA_SET_BMI1;
     }},
    {"cache-line flush (CLFLUSH, CLFLUSHOPT)", "a later extension of 0F AE",
     [](const ZydisDecodedInstruction& z) {
         return z.meta.isa_set == ZYDIS_ISA_SET_CLFSH || z.meta.isa_set == ZYDIS_ISA_SET_CLFLUSHOPT;
     }},
};

// Each byte becomes two uppercase hex digits and a space, so {0x0F, 0xAE} gives "0F AE ". `b`
// holds those three characters plus the terminator.
std::string HexBytes(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) snprintf(b, sizeof b, "%02X ", p[i]), s += b;
    return s;
}

TEST(ZydisDifferential, LengthsAgreeOverSampleCode) {
    ZydisDecoder zydis;
    // Zydis decodes as 32-bit legacy-mode code with a 32-bit stack; a failed init stops the test
    // before any comparison.
    ASSERT_EQ(ZydisDecoderInit(&zydis, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32),
              ZYAN_STATUS_SUCCESS);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);

    // Every decoding position adds one to `total` and to exactly one other bucket, so total =
    // agreed + bothRejected + the sum of `excused` + failures.
    size_t total = 0, agreed = 0, bothRejected = 0, failures = 0;
    // Keyed by pointers into kUnknownClasses, which std::map orders by their place in the array,
    // so the summary lists classes in table order.
    std::map<const UnknownClass*, size_t> excused;
    for (const char* program : kPrograms) {
        CodeSection code = LoadCode(program);
        ASSERT_FALSE(code.bytes.empty()) << "no code for " << program << " in " << EVO_FIXTURE_DIR;
        size_t offset = 0;
        while (offset < code.bytes.size()) {
            const uint8_t* at = code.bytes.data() + offset;
            // All remaining bytes are offered, so near the section's end both decoders see a
            // possibly truncated instruction.
            uint32_t available = static_cast<uint32_t>(code.bytes.size() - offset);
            uint32_t address = code.address + static_cast<uint32_t>(offset);
            x86::DecodedInstruction ours;
            x86::DisplayOptions classic;
            classic.isa = x86::InstructionSet::Classic;
            // Classic set in the Evo2 dialect; FullText is asked for because the text and remark
            // go into the failure report.
            uint32_t length = x86::DecodeInstruction(at, available, address, ours, x86::FullText,
                                                     x86::Dialect::Evo2, classic);
            ZydisDecodedInstruction z;
            ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
            bool zydisOk =
                ZYAN_SUCCESS(ZydisDecoderDecodeFull(&zydis, at, available, &z, operands));
            // Zero stands for Zydis's rejection in the report.
            uint32_t zydisLength = zydisOk ? z.length : 0;
            ++total;
            if (zydisOk && zydisLength == length) {
                ++agreed;
            } else if (!zydisOk && ours.errorCode != x86::ErrorNone) {
                // Data in the code section (the constructor and destructor
                // lists at its end): neither decoder takes it for code.
                ++bothRejected;
            } else {
                const UnknownClass* known = nullptr;
                // An excuse is sought only when Zydis decoded the bytes and the engine said
                // UnknownCommand. The loop does not stop, so when several classes match, the last
                // one in the table is credited.
                if (zydisOk && ours.errorCode == x86::UnknownCommand)
                    for (const UnknownClass& c : kUnknownClasses)
                        if (c.matches(z)) known = &c;
                if (known) {
                    ++excused[known];
                } else if (++failures <= 40) {
                    // Stays "(invalid)" when Zydis rejected the bytes.
                    char zydisText[256] = "(invalid)";
                    if (zydisOk)
                        ZydisFormatterFormatInstruction(&formatter, &z, operands,
                                                        z.operand_count_visible, zydisText,
                                                        sizeof zydisText, address, nullptr);
                    ADD_FAILURE() << program << " at " << std::hex << address << std::dec << ": "
                                  << HexBytes(at, std::min<size_t>(available, 16))
                                  << "\n  ours:  length " << length << " \"" << ours.text << "\" ("
                                  << ours.remark << ")"
                                  << "\n  Zydis: length " << zydisLength << " \"" << zydisText
                                  << "\"";
                }
            }
            // When Zydis accepted the bytes, its length is used, so the walk follows Zydis's
            // instruction boundaries even after a disagreement. Otherwise the engine's length
            // decides.
            offset += zydisOk ? zydisLength : length;
        }
    }
    // The percentage is guarded against a zero total.
    std::printf(
        "Zydis agreement: %zu of %zu instructions (%.2f%%); %zu rejected by both as data; "
        "%zu failures\n",
        agreed, total, total ? 100.0 * agreed / total : 0.0, bothRejected, failures);
    for (const auto& [c, count] : excused)
        std::printf("  unknown to the engine: %zu x %s -- %s\n", count, c->name, c->why);
    // Only unexcused mismatches fail the test; the excused classes and positions rejected by both
    // are just reported.
    EXPECT_EQ(failures, 0u);
}

// Decoding keeps its state per call: threads decoding the same code with
// different switches get what a single thread gets.
TEST(Reentrancy, ParallelDecodingMatchesSequential) {
    // One program's code is decoded by all threads.
    CodeSection code = LoadCode("console.exe");
    ASSERT_FALSE(code.bytes.empty());
    // Decodes the whole section from its start, writing one "text|remark" line per instruction. It
    // steps by the engine's own length, so the listing depends only on the bytes, the switches and
    // the dialect.
    auto listing = [&code](const x86::DisplayOptions& options, x86::Dialect dialect) {
        std::string out;
        for (size_t offset = 0; offset < code.bytes.size();) {
            x86::DecodedInstruction r;
            uint32_t length = x86::DecodeInstruction(
                code.bytes.data() + offset, static_cast<uint32_t>(code.bytes.size() - offset),
                code.address + static_cast<uint32_t>(offset), r, x86::FullText, dialect, options);
            out += r.text;
            out += '|';
            out += r.remark;
            out += '\n';
            offset += length;
        }
        return out;
    };
    x86::DisplayOptions plain, fancy;
    // With these six switches and the other dialect, the fancy listing differs from the plain one.
    // The ASSERT_NE below checks this, so a thread that picked up the other configuration's state
    // would be caught.
    fancy.LowerCase = fancy.ShowMemorySize = fancy.SpaceAfterComma = 1;
    fancy.ShowDefaultSegment = fancy.IdealBrackets = fancy.SizeSuffixMode = 1;
    const std::string expectedPlain = listing(plain, x86::Dialect::Evo2);
    const std::string expectedFancy = listing(fancy, x86::Dialect::Evo1);
    ASSERT_NE(expectedPlain, expectedFancy);
    // Each thread writes only its own slot, and all are joined before any is read, so the strings
    // need no lock.
    std::string results[4];
    std::vector<std::thread> threads;
    // Even threads produce the plain listing and odd threads the fancy one, so both configurations
    // run twice, side by side.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            results[i] =
                i % 2 ? listing(fancy, x86::Dialect::Evo1) : listing(plain, x86::Dialect::Evo2);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(results[i] == (i % 2 ? expectedFancy : expectedPlain)) << "thread " << i;
}

}  // namespace
