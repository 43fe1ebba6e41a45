// The modern instruction set against Zydis: lengths over the sample programs
// and over real 32-bit DLLs (a directory named by EVO_ZYDIS_DLLS, filled by
// scripts/fetch_test_dlls.sh from Debian packages), and the operands of the
// commands beyond the classic table compared structurally: mnemonic,
// registers, memory base/index/scale/displacement/segment/size, immediates
// and branch targets from Zydis's decoded operands against the engine's text.
#include <Zydis/Zydis.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "engine/tests/asm_roundtrip.h"
#include "tests/support/sample_code.h"

namespace {

// Accumulates results across the Walk calls of one test; Report prints them. compared ⊆
// lengthAgreed ⊆ total, and operandsAgreed ⊆ compared.
struct Stats {
    size_t total = 0, lengthAgreed = 0, compared = 0, operandsAgreed = 0;
    // roundTrips counts positions where CheckRoundTrip found a command; roundTripsSame counts
    // those whose round trip held.
    size_t roundTrips[2] = {}, roundTripsSame[2] = {};  // classic, modern
    // `excused` is keyed by the reason text from ExcusedLength; roundTripExceptions is keyed by
    // the exception's name.
    std::map<std::string, size_t> excused, roundTripExceptions;
    std::vector<std::string> failures;
    // Keeps at most 30 entries. Once full, each further failure overwrites the last with "... and
    // more", so the 30th message itself is replaced and the list stays 30 long.
    void Fail(std::string what) {
        if (failures.size() < 30)
            failures.push_back(std::move(what));
        else
            failures.back() = "... and more";
    }
};

// The unsigned char cast keeps std::toupper away from negative values, which it does not accept.
std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string HexBytes(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) snprintf(b, sizeof b, "%02X ", p[i]), s += b;
    return s;
}

// Commands the modern set adds: the comparison of operands looks at these.
bool ModernExtension(const ZydisDecodedInstruction& z) {
    // Multi-byte NOPs are kept out even when Zydis files them under one of these extensions.
    switch (z.meta.isa_ext) {
        case ZYDIS_ISA_EXT_SSE:
        case ZYDIS_ISA_EXT_SSE2:
        case ZYDIS_ISA_EXT_SSE3:
        case ZYDIS_ISA_EXT_SSSE3:
        case ZYDIS_ISA_EXT_SSE4:
        case ZYDIS_ISA_EXT_AVX:
        case ZYDIS_ISA_EXT_AVX2:
        case ZYDIS_ISA_EXT_AVX2GATHER:
        case ZYDIS_ISA_EXT_FMA:
        case ZYDIS_ISA_EXT_F16C:
        case ZYDIS_ISA_EXT_BMI1:
        case ZYDIS_ISA_EXT_BMI2:
        case ZYDIS_ISA_EXT_AES:
        case ZYDIS_ISA_EXT_PCLMULQDQ:
        case ZYDIS_ISA_EXT_SHA:
        case ZYDIS_ISA_EXT_MOVBE:
            return z.meta.category != ZYDIS_CATEGORY_WIDENOP;
        default:
            return false;
    }
}

// Length classes that differ for a reason, by what Zydis says of the bytes.
const char* ExcusedLength(const ZydisDecodedInstruction& z, bool zydisOk,
                          const x86::DecodedInstruction& ours) {
    // A length difference is excused only when Zydis rejects the bytes. When Zydis accepts them
    // with another length, nullptr makes it a failure; `z` is not consulted.
    if (!zydisOk && ours.errorCode == x86::ErrorNone)
        return "bytes Zydis rejects that the engine reads (LOCK on a command that cannot "
               "take it, register forms of memory-only commands, segment 6/7): data in code";
    if (!zydisOk) return "rejected by both: data in code";
    (void)z;
    return nullptr;
}

// The operands of the engine's text, split at the commas outside brackets,
// after the prefix words.
std::vector<std::string> SplitOperands(std::string text, std::string& mnemonic) {
    // Each prefix word is stripped at most once, in this order. "LOCK ADD [EAX],1" gives mnemonic
    // "ADD" and operands "[EAX]" and "1". "REP " does not match "REPNE", because the fourth
    // character differs.
    for (const char* word : {"LOCK ", "REP ", "REPNE ", "BND "})
        if (text.rfind(word, 0) == 0) text = text.substr(std::strlen(word));
    size_t space = text.find(' ');
    mnemonic = text.substr(0, space);
    std::vector<std::string> ops;
    // A bare mnemonic has no space; substr(0, npos) then took the whole text, and no operands are
    // returned.
    if (space == std::string::npos) return ops;
    std::string cur;
    int depth = 0;
    // Bracket depth keeps commas inside a memory operand from splitting it, while spaces stay, so
    // "DWORD PTR [ESI+8]" stays one operand.
    for (char c : text.substr(space + 1)) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) {
            ops.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    ops.push_back(cur);
    return ops;
}

// strtoull reads base 16, and any character left over rejects the text. Register names like EAX
// fail at 'X'. The result is truncated to 32 bits.
bool ParseHex(const std::string& s, uint32_t& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    unsigned long long x = std::strtoull(s.c_str(), &end, 16);
    if (*end) return false;
    v = uint32_t(x);
    return true;
}

// Maps an operand size in bytes to its Intel size word. Sizes not listed give "?".
const char* SizeWord(uint32_t bytes) {
    switch (bytes) {
        case 1:
            return "BYTE";
        case 2:
            return "WORD";
        case 4:
            return "DWORD";
        case 6:
            return "FWORD";
        case 8:
            return "QWORD";
        case 10:
            return "TBYTE";
        case 16:
            return "XMMWORD";
        case 32:
            return "YMMWORD";
        default:
            return "?";
    }
}

// Empty when the operand agrees, else what differs.
std::string CompareOperand(const std::string& ours, const ZydisDecodedOperand& z,
                           const ZydisDecodedInstruction& zi, uint32_t address) {
    // Operand types other than register, memory and immediate count as agreeing.
    switch (z.type) {
        case ZYDIS_OPERAND_TYPE_REGISTER: {
            std::string name = Upper(ZydisRegisterGetString(z.reg.value));
            std::string plain = ours;
            // Parentheses are removed before comparing, so ST(1) compares as ST1.
            plain.erase(std::remove(plain.begin(), plain.end(), '('), plain.end());
            plain.erase(std::remove(plain.begin(), plain.end(), ')'), plain.end());
            return plain == name ? "" : "register " + ours + " vs " + name;
        }
        case ZYDIS_OPERAND_TYPE_MEMORY: {
            // `head` holds the size word and any segment before '['; `inner` is the address
            // without its brackets. pop_back assumes the operand ends in ']'.
            size_t open = ours.find('[');
            if (open == std::string::npos) return "memory expected: " + ours;
            std::string head = ours.substr(0, open), inner = ours.substr(open + 1);
            inner.pop_back();
            std::string segment;
            if (size_t colon = head.find(':'); colon != std::string::npos) {
                // The segment is the two characters before the colon. "DWORD PTR FS:[EAX]" gives
                // segment "FS" and head "DWORD PTR ", whose size word is then "DWORD".
                segment = head.substr(colon - 2, 2);
                head = head.substr(0, colon - 2);
            }
            if (size_t ptr = head.find(" PTR "); ptr != std::string::npos) {
                std::string size = head.substr(0, ptr);
                // z.size is in bits: 32 / 8 = 4 gives "DWORD". The size is only checked when the
                // text carries a PTR word.
                if (size != SizeWord(z.size / 8))
                    return "size " + size + " vs " + SizeWord(z.size / 8);
            }
            std::string base, index;
            int scale = 0;
            uint32_t disp = 0;
            size_t i = 0;
            // Splits `inner` at '+' and '-'. "EBP+EDI*8+10" gives base EBP, index EDI with scale 8
            // and displacement 0x10. "ESP+XMM4" gives base ESP and index XMM4 with scale 1.
            // "EAX-4" gives displacement 0 - 4 = 0xFFFFFFFC, the same as Zydis's displacement cast
            // to 32 bits.
            while (i < inner.size()) {
                bool minus = inner[i] == '-';
                if (inner[i] == '+' || inner[i] == '-') ++i;
                size_t j = inner.find_first_of("+-", i);
                std::string part = inner.substr(i, j == std::string::npos ? j : j - i);
                i = j == std::string::npos ? inner.size() : j;
                if (part.empty()) continue;
                size_t star = part.find('*');
                uint32_t value;
                if (star != std::string::npos) {
                    index = part.substr(0, star);
                    // The scale is the single digit after '*'.
                    scale = part[star + 1] - '0';
                } else if (part.size() == 3 && part[0] == 'E' && !ParseHex(part, value)) {
                    (base.empty() ? base : index) = part;
                    if (!index.empty() && !scale) scale = 1;
                } else if (ParseHex(part, value)) {
                    disp = minus ? 0u - value : value;
                } else {
                    (base.empty() ? base : index) = part;
                    if (!index.empty() && !scale) scale = 1;
                }
            }
            // ZYDIS_REGISTER_NONE becomes an empty name, matching a base or index the text does
            // not have.
            std::string zb =
                z.mem.base == ZYDIS_REGISTER_NONE ? "" : Upper(ZydisRegisterGetString(z.mem.base));
            std::string zx = z.mem.index == ZYDIS_REGISTER_NONE
                                 ? ""
                                 : Upper(ZydisRegisterGetString(z.mem.index));
            // A scale counts only with an index, since the parse above leaves scale 0 without one.
            int zs = zx.empty() ? 0 : z.mem.scale;
            uint32_t zd = uint32_t(z.mem.disp.value);
            // For 16-bit address forms only the size word above is checked.
            if (zi.address_width == 16) return "";  // 16-bit forms print BX+SI
            if (base != zb || index != zx || scale != zs || disp != zd)
                return "address [" + inner + "] vs base " + zb + " index " + zx + "*" +
                       std::to_string(zs) + " disp " + std::to_string(zd);
            std::string zseg = Upper(ZydisRegisterGetString(z.mem.segment));
            // The default segment is SS for an ESP or EBP base and DS otherwise. "[EBP+10]"
            // without an override must therefore come with SS from Zydis, and an explicit override
            // naming the default compares equally.
            std::string defaultSeg = base == "ESP" || base == "EBP" ? "SS" : "DS";
            if ((segment.empty() ? defaultSeg : segment) != zseg)
                return "segment " + segment + " vs " + zseg;
            return "";
        }
        case ZYDIS_OPERAND_TYPE_IMMEDIATE: {
            ZyanU64 target;
            std::string text = ours;
            // A "SHORT " marker on a jump target is ignored.
            if (text.rfind("SHORT ", 0) == 0) text = text.substr(6);
            if (z.imm.is_relative) {
                // A relative operand's absolute target is computed from the instruction's address;
                // the text must be that address in hex.
                ZydisCalcAbsoluteAddress(&zi, &z, address, &target);
                uint32_t v;
                return ParseHex(text, v) && v == uint32_t(target) ? "" : "target " + ours;
            }
            bool minus = !text.empty() && text[0] == '-';
            uint32_t v;
            if (!ParseHex(minus ? text.substr(1) : text, v)) return "immediate " + ours;
            if (minus) v = 0u - v;
            // Both sides are cut to the operand's width. An 8-bit "-1" gives v = 0xFFFFFFFF, and
            // masked with 0xFF it agrees with Zydis whether or not Zydis sign-extended the value.
            uint32_t mask = z.size >= 32 ? 0xFFFFFFFFu : (1u << z.size) - 1;
            return (v & mask) == (uint32_t(z.imm.value.u) & mask) ? "" : "immediate " + ours;
        }
        default:
            return "";
    }
}

// For each position: decode with the modern set in the Evo2 dialect, decode with Zydis, compare
// lengths, compare operands of modern commands, run the round trip in both sets, then advance.
// Results go into the caller's `stats`.
void Walk(const std::string& name, const uint8_t* bytes, size_t size, uint32_t base, Stats& stats) {
    ZydisDecoder zydis;
    ZydisDecoderInit(&zydis, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    x86::DisplayOptions modern;
    modern.isa = x86::InstructionSet::Modern;
    for (size_t offset = 0; offset < size;) {
        const uint8_t* at = bytes + offset;
        // The cap of 64 bytes exceeds any x86 instruction's length, so it only shortens the window
        // near the end of `bytes`.
        uint32_t available = uint32_t(std::min<size_t>(size - offset, 64));
        uint32_t address = base + uint32_t(offset);
        x86::DecodedInstruction ours;
        uint32_t length = x86::DecodeInstruction(at, available, address, ours, x86::FullText,
                                                 x86::Dialect::Evo2, modern);
        ZydisDecodedInstruction z;
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        bool zydisOk = ZYAN_SUCCESS(ZydisDecoderDecodeFull(&zydis, at, available, &z, operands));
        ++stats.total;
        char zydisText[256] = "(invalid)";
        if (zydisOk)
            ZydisFormatterFormatInstruction(&formatter, &z, operands, z.operand_count_visible,
                                            zydisText, sizeof zydisText, address, nullptr);
        // Built only when a failure is recorded; the address is printed in decimal.
        auto where = [&] {
            return name + " at " + std::to_string(address) + ": " +
                   HexBytes(at, std::min<uint32_t>(available, 12)) +
                   "\n  ours:  " + std::to_string(length) + " \"" + ours.text +
                   "\"\n  Zydis: " + std::to_string(zydisOk ? z.length : 0) + " \"" + zydisText +
                   "\"";
        };
        if (zydisOk && z.length == length) {
            ++stats.lengthAgreed;
            // Operands are compared only when the lengths agree, Zydis files the command under a
            // modern extension and the engine decoded it without error.
            if (ModernExtension(z) && ours.errorCode == x86::ErrorNone) {
                ++stats.compared;
                std::string mnemonic;
                std::vector<std::string> ops = SplitOperands(ours.text, mnemonic);
                std::string problem;
                if (mnemonic != Upper(ZydisMnemonicGetString(z.mnemonic))) problem = "mnemonic";
                int visible = 0;
                // Only explicit Zydis operands are paired, in order, with the text's operands; the
                // loop stops at the first problem.
                for (int i = 0; i < z.operand_count_visible && problem.empty(); ++i) {
                    if (operands[i].visibility != ZYDIS_OPERAND_VISIBILITY_EXPLICIT) continue;
                    if (size_t(visible) >= ops.size()) {
                        problem = "fewer operands";
                        break;
                    }
                    problem = CompareOperand(ops[size_t(visible++)], operands[i], z, address);
                }
                // Text operands left over after every explicit Zydis operand was matched.
                if (problem.empty() && size_t(visible) != ops.size()) problem = "more operands";
                if (problem.empty())
                    ++stats.operandsAgreed;
                else
                    stats.Fail(problem + ": " + where());
            }
        } else if (const char* why = ExcusedLength(z, zydisOk, ours)) {
            ++stats.excused[why];
        } else {
            stats.Fail("length: " + where());
        }
        // decode -> text -> assemble: the same text, never longer, in both sets.
        for (int set = 0; set < 2; ++set) {
            // The round trip runs at every position, including those that failed above. Positions
            // where it reports no command are not counted.
            asmtest::RoundTripResult rt = asmtest::CheckRoundTrip(
                at, available, address, x86::Dialect::Evo2,
                set ? x86::InstructionSet::Modern : x86::InstructionSet::Classic);
            if (!rt.command) continue;
            ++stats.roundTrips[set];
            if (rt.same)
                ++stats.roundTripsSame[set];
            else if (rt.exception)
                ++stats.roundTripExceptions[rt.exception->name];
            else
                stats.Fail("round trip (" + std::string(set ? "modern" : "classic") +
                           "): " + rt.text + " -> " + rt.detail + " at " + name + " " +
                           std::to_string(address));
        }
        // Without Zydis's length, the engine's length is used, but at least 1, so a zero length
        // cannot stall the walk.
        offset += zydisOk ? z.length : std::max<uint32_t>(length, 1);
    }
}

// Prints the summary and the counts per reason, then turns every stored failure into ADD_FAILURE.
// The calling test fails exactly when Fail was called.
void Report(const char* title, const Stats& s) {
    std::printf(
        "%s: lengths agree on %zu of %zu instructions (%.3f%%); operands of %zu of %zu "
        "modern commands agree\n",
        title, s.lengthAgreed, s.total, s.total ? 100.0 * s.lengthAgreed / s.total : 0.0,
        s.operandsAgreed, s.compared);
    for (const auto& [why, count] : s.excused) std::printf("  %zu x %s\n", count, why.c_str());
    std::printf("round trip: classic %zu of %zu, modern %zu of %zu the same text, not longer\n",
                s.roundTripsSame[0], s.roundTrips[0], s.roundTripsSame[1], s.roundTrips[1]);
    for (const auto& [why, count] : s.roundTripExceptions)
        std::printf("  %zu x %s\n", count, why.c_str());
    for (const std::string& f : s.failures) ADD_FAILURE() << f;
}

TEST(ZydisModern, SampleCode) {
    Stats stats;
    // Both programs add into one Stats, so the report covers their combined code.
    for (const char* program : {"console.exe", "sample.dll"}) {
        evotest::SampleCode code = evotest::LoadSampleCode(program);
        ASSERT_FALSE(code.bytes.empty()) << program;
        Walk(program, code.bytes.data(), code.bytes.size(), code.address, stats);
    }
    Report("sample programs (modern)", stats);
}

// Every gather form (opcode x VEX.W x VEX.L) with each kind of VSIB address:
// the vector index, index 100 as XMM4/YMM4, no base, a segment override.
TEST(ZydisModern, Gathers) {
    // Each entry is the ModRM and SIB bytes plus any displacement that follow the opcode.
    const std::vector<std::vector<uint8_t>> addresses = {
        {0x04, 0x88},                          // [EAX+reg1*4]
        {0x0C, 0x24},                          // [ESP+reg4]
        {0x04, 0xA5, 0x00, 0x01, 0x00, 0x00},  // [reg4*4+100]
        {0x5C, 0xFD, 0x10},                    // [EBP+reg7*8+10]
    };
    std::vector<uint8_t> code;
    size_t gathers = 0;
    // 4 opcodes × 4 variants of the third VEX byte × 4 addresses × with and without a prefix gives
    // 128 instructions laid end to end.
    for (uint8_t opcode = 0x90; opcode <= 0x93; ++opcode)
        for (uint8_t wl : {0x69, 0x6D, 0xE9, 0xED})
            for (const auto& address : addresses)
                for (bool segment : {false, true}) {
                    // 0x64 is the FS segment override.
                    if (segment) code.push_back(0x64);
                    code.insert(code.end(), {0xC4, 0xE2, wl, opcode});
                    code.insert(code.end(), address.begin(), address.end());
                    ++gathers;
                }
    Stats stats;
    Walk("gathers", code.data(), code.size(), 0x401000, stats);
    // Equal counts show that the walk stepped exactly from one built instruction to the next. The
    // second check shows that each one agreed in length, counted as modern and decoded without an
    // engine error, so its operands were compared.
    EXPECT_EQ(stats.total, gathers);
    EXPECT_EQ(stats.compared, gathers);
    Report("gathers (modern)", stats);
}

TEST(ZydisModern, DebianDlls) {
    const char* dir = std::getenv("EVO_ZYDIS_DLLS");
    // Unset variable: the test is skipped rather than failed.
    if (!dir) GTEST_SKIP() << "EVO_ZYDIS_DLLS names no directory (scripts/fetch_test_dlls.sh)";
    Stats stats;
    size_t files = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto& entry = *it;
        // The fetch script keeps its downloaded packages in hidden folders.
        if (entry.path().filename().string().starts_with(".")) {
            // Stops the iterator from descending into a hidden directory; a hidden file is simply
            // skipped.
            it.disable_recursion_pending();
            continue;
        }
        // The extension is compared case-insensitively through Upper.
        std::string ext = Upper(entry.path().extension().string());
        if (!entry.is_regular_file() || (ext != ".DLL" && ext != ".EXE")) continue;
        auto sections = evotest::LoadPeCode(entry.path().string());
        // Files yielding no code sections are skipped and not counted in `files`.
        if (sections.empty()) continue;
        ++files;
        for (const evotest::SampleCode& code : sections)
            Walk(entry.path().filename().string(), code.bytes.data(), code.bytes.size(),
                 code.address, stats);
    }
    std::printf("%zu 32-bit files\n", files);
    Report("Debian DLLs (modern)", stats);
}

}  // namespace
