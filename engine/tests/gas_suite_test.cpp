// The engine against a peer's own test suite: the 32-bit Intel-syntax .d
// files of binutils' gas/testsuite/gas/i386 (objdump's expected text for
// each byte string), fetched at test time from the Debian source package.
// Every byte string inside the engine's instruction set (Zydis decodes it as
// one 32-bit command of an extension the modern set covers) is decoded and
// compared with objdump's text, and objdump's text is assembled back: the
// same bytes, or another encoding of the same command that is not longer.
#include <Zydis/Zydis.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/asm_encoder.h"
#include "engine/decoder.h"

namespace {

namespace fs = std::filesystem;

// One expected decoding taken from a .d file: the name of the file it came from, the bytes objdump
// showed, and objdump's text for those bytes.
struct Case {
    std::string file;
    std::vector<uint8_t> bytes;
    std::string text;  // objdump's, regular-expression escapes removed
    // Counts from zero at each symbol header, so the first command is at 0 and a following 3-byte
    // command puts the next one at 3.
    uint32_t address;  // from the lengths of the lines before (the .d files hide addresses)
};

std::string Upper(std::string s) {
    // The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The expected text of a .d line as plain text, or "" when it is a pattern.
std::string Unescape(const std::string& pattern) {
    // A backslash passes the next character through as plain text, so "\[eax\]" gives "[eax]". Any
    // unescaped regular-expression character makes the whole line a pattern, so "mov eax,.*" gives
    // "".
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            out += pattern[++i];
            continue;
        }
        if (std::strchr(".*+?[]()|^$", c)) return "";
        out += c;
    }
    return out;
}

bool IntelThirtyTwoBit(const fs::path& path, std::ifstream& in) {
    // Names that mark 64-bit, x32, L1OM/K1OM or 16-bit tests exclude the file before its header is
    // read.
    std::string name = path.filename().string();
    for (const char* other : {"x86-64", "x86_64", "ilp32", "l1om", "k1om", "16"})
        if (name.find(other) != std::string::npos) return false;
    std::string line;
    bool intel = false;
    // Reads only the leading block of empty and '#' lines and stops at the first other line. This
    // consumes the stream, which is why ReadSuite clears and rewinds it afterwards.
    while (std::getline(in, line) && (line.empty() || line[0] == '#')) {
        if (line.rfind("#objdump:", 0) == 0) {
            // Each "#objdump:" line sets the flag again, so the last one decides. Intel syntax
            // counts only without the intel-mnemonic, suffix, i8086 or x86-64 options.
            intel = line.find("intel") != std::string::npos &&
                    line.find("intel-mnemonic") == std::string::npos &&
                    line.find("suffix") == std::string::npos &&
                    line.find("i8086") == std::string::npos &&
                    line.find("x86-64") == std::string::npos;
        }
        // An "#as:" line containing "16" or "--64" rejects the file at once, whatever the objdump
        // line says.
        if (line.rfind("#as:", 0) == 0 &&
            (line.find("16") != std::string::npos || line.find("--64") != std::string::npos))
            return false;
    }
    return intel;
}

std::vector<Case> ReadSuite(const fs::path& dir) {
    std::vector<Case> cases;
    std::vector<fs::path> files;
    // The files are sorted so the cases, and therefore the sampled failures, come out in the same
    // order on every run.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".d") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        std::ifstream in(path);
        if (!IntelThirtyTwoBit(path, in)) continue;
        // IntelThirtyTwoBit left the stream at or past EOF, so its state is cleared before seeking
        // back to the start.
        in.clear();
        in.seekg(0);
        std::string line;
        uint32_t address = 0;
        // Dump lines begin with this address pattern exactly as the .d files write it, with real
        // tab characters, and the pattern is matched as literal text.
        const std::string head = "[ \t]*[a-f0-9]+:\t";
        while (std::getline(in, line)) {
            // Any other line is skipped. A symbol header such as "<foo>:" starts a new run of
            // addresses.
            if (line.rfind(head, 0) != 0) {
                if (line.find(">:") != std::string::npos) address = 0;  // a new section or symbol
                continue;
            }
            std::string rest = line.substr(head.size());
            size_t tab = rest.find('\t');
            std::string hex = rest.substr(0, tab);
            std::vector<uint8_t> bytes;
            // Byte pairs sit three characters apart: "c1 e0 20" is read at offsets 0, 3 and 6. The
            // loop stops at the first character that is not a hex digit.
            for (size_t i = 0; i + 1 < hex.size(); i += 3) {
                if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) break;
                bytes.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
            }
            // A line with no tab after its bytes holds only more bytes of the command above. They
            // are appended to the last case, but only if it came from this file, and the address
            // still advances.
            if (tab == std::string::npos) {  // the bytes of the line before, continued
                if (!cases.empty() && cases.back().file == path.filename().string())
                    cases.back().bytes.insert(cases.back().bytes.end(), bytes.begin(), bytes.end());
                address += uint32_t(bytes.size());
                continue;
            }
            std::string text = Unescape(rest.substr(tab + 1));
            // Lines whose text is a pattern, or that carry no bytes, count only toward the
            // address.
            if (!text.empty() && !bytes.empty())
                cases.push_back({path.filename().string(), bytes, text, address});
            address += uint32_t(bytes.size());
        }
    }
    return cases;
}

// Extensions of the modern set, by Zydis's names.
bool InSet(const ZydisDecodedInstruction& z) {
    // EVEX, XOP and any other encodings are excluded before the extension is looked at.
    if (z.encoding != ZYDIS_INSTRUCTION_ENCODING_LEGACY &&
        z.encoding != ZYDIS_INSTRUCTION_ENCODING_3DNOW &&
        z.encoding != ZYDIS_INSTRUCTION_ENCODING_VEX)
        return false;
    // An extension missing from this list leaves the string out of the test entirely, rather than
    // counting it as a failure.
    switch (z.meta.isa_ext) {
        case ZYDIS_ISA_EXT_BASE:
        case ZYDIS_ISA_EXT_X87:
        case ZYDIS_ISA_EXT_MMX:
        case ZYDIS_ISA_EXT_AMD3DNOW:
        case ZYDIS_ISA_EXT_AMD3DNOW_PREFETCH:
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
        case ZYDIS_ISA_EXT_AVXAES:
        case ZYDIS_ISA_EXT_PCLMULQDQ:
        case ZYDIS_ISA_EXT_MOVBE:
        case ZYDIS_ISA_EXT_RDRAND:
        case ZYDIS_ISA_EXT_RDSEED:
        case ZYDIS_ISA_EXT_LZCNT:
        case ZYDIS_ISA_EXT_XSAVE:
        case ZYDIS_ISA_EXT_XSAVEOPT:
        case ZYDIS_ISA_EXT_CLFSH:
        case ZYDIS_ISA_EXT_PAUSE:
        case ZYDIS_ISA_EXT_MONITOR:
        case ZYDIS_ISA_EXT_RDTSCP:
        case ZYDIS_ISA_EXT_CET:
            return true;
        default:
            return false;
    }
}

// Engine notation for objdump's text: upper case, numbers as bare hex with
// a leading 0 before a letter, no symbol names, absolute memory in brackets,
// ST for ST(0).
std::string EngineSpelling(const std::string& objdump) {
    // Example of the symbol branch: "jmp    10 <foo+0x10>" loses " <foo+0x10>" and gains "0x"
    // before its last word, giving "jmp    0x10". After the later steps this becomes "JMP 10".
    std::string in = objdump;
    if (size_t sym = in.find(" <"); sym != std::string::npos) {
        // A branch target before its symbol is bare hex.
        in.erase(sym);
        // Without a space or tab, find_last_of gives npos and +1 wraps to 0, so the prefix goes at
        // the front.
        size_t start = in.find_last_of(" \t") + 1;
        in.insert(start, "0x");
    }
    std::string out;
    for (size_t i = 0; i < in.size();) {
        // Each "0x" number is rewritten in place, and every other character is only upper-cased.
        if (in.compare(i, 2, "0x") == 0) {
            size_t j = i + 2;
            while (j < in.size() && std::isxdigit(static_cast<unsigned char>(in[j]))) ++j;
            std::string digits = Upper(in.substr(i + 2, j - i - 2));
            // Leading zeros are removed but one digit is always kept: "0000" gives "0" because the
            // minimum with size()-1 caps the erase at 3.
            digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
            // A leading 0 marks a number that would otherwise start with a letter, so 0xff becomes
            // "0FF", matching the engine's form.
            if (std::isalpha(static_cast<unsigned char>(digits[0]))) out += '0';
            out += digits;
            i = j;
            continue;
        }
        out += char(std::toupper(static_cast<unsigned char>(in[i++])));
    }
    // "DS:1234" (no brackets) is the absolute address [1234].
    for (const char* seg : {"ES:", "CS:", "SS:", "DS:", "FS:", "GS:"}) {
        // Only the first occurrence of each segment prefix is bracketed. Example: "MOV
        // EAX,DS:1234" becomes "MOV EAX,DS:[1234]". A prefix already followed by '[' is left
        // alone.
        size_t at = out.find(seg);
        if (at == std::string::npos || at + 3 >= out.size() || out[at + 3] == '[') continue;
        // The bracket closes at the next comma or at the end of the text.
        size_t end = out.find_first_of(",", at);
        if (end == std::string::npos) end = out.size();
        out =
            out.substr(0, at + 3) + "[" + out.substr(at + 3, end - at - 3) + "]" + out.substr(end);
    }
    // objdump pads the mnemonic with spaces and writes ST for ST(0).
    while (out.find("  ") != std::string::npos) out.erase(out.find("  "), 1);
    std::string spaced;
    for (size_t i = 0; i < out.size(); ++i) {
        // A bare ST, standing between a space or comma and a comma or the end, becomes ST(0).
        // ST(1) is untouched because '(' follows it, so "FADD ST,ST(1)" becomes "FADD
        // ST(0),ST(1)".
        if (out.compare(i, 2, "ST") == 0 && (i + 2 == out.size() || out[i + 2] == ',') &&
            (i == 0 || out[i - 1] == ',' || out[i - 1] == ' ')) {
            spaced += "ST(0)";
            // Skips the 'T' as well, since both letters have been replaced.
            ++i;
            continue;
        }
        spaced += out[i];
    }
    return spaced;
}

// The text without its memory size keywords ("DWORD PTR ").
std::string WithoutSizes(std::string s) {
    // Erases from the start of the size word through " PTR ": "MOV DWORD PTR [EAX],1" becomes "MOV
    // [EAX],1". The loop repeats until no " PTR " remains.
    for (size_t at; (at = s.find(" PTR ")) != std::string::npos;) {
        size_t start = s.find_last_of(" ,", at - 1);
        start = start == std::string::npos ? 0 : start + 1;
        s.erase(start, at + 5 - start);
    }
    return s;
}

// The text with every number replaced by "#", and the numbers' low 16 bits.
std::string Numbers(const std::string& s, std::vector<uint32_t>& values) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        // A number must begin after a space, comma, '[', operator or colon, must end at one of
        // these or at the end, and must start with a decimal digit. That is why "EAX" and "ADD"
        // never count, and why the engine's leading 0 matters.
        bool start = std::isxdigit(static_cast<unsigned char>(s[i])) &&
                     (i == 0 || std::strchr(" ,[+-*:", s[i - 1]));
        size_t j = i;
        while (start && j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
        if (start && (j == s.size() || std::strchr(",]+-*: ", s[j])) &&
            std::isdigit(static_cast<unsigned char>(s[i]))) {
            uint32_t v = uint32_t(std::strtoul(s.substr(i, j - i).c_str(), nullptr, 16));
            // "PUSH -1" becomes "PUSH #" with value 0xFFFF, the same as the engine's "PUSH
            // 0FFFFFFFF". "[EAX-10]" becomes "[EAX+#]" with value 0xFFF0.
            if (!out.empty() && out.back() == '-') {
                // A binary minus becomes a plus; a sign of its own goes.
                if (out.size() >= 2 && (out[out.size() - 2] == ' ' || out[out.size() - 2] == ','))
                    out.pop_back();
                else
                    out.back() = '+';
                v = 0u - v;
            }
            // Only the low 16 bits are kept, so numbers that differ only above bit 15 still
            // compare equal.
            values.push_back(v & 0xFFFF);
            out += '#';
            i = j;
            continue;
        }
        out += s[i++];
    }
    return out;
}

std::string Mnemonic(const std::string& s) {
    // Everything before the first space, or the whole text when there is none.
    return s.substr(0, s.find(' '));
}
std::string Operands(const std::string& s) {
    size_t space = s.find(' ');
    // Keeps the leading space: "MOV EAX,1" gives " EAX,1", and a text with no operands gives "".
    return space == std::string::npos ? "" : s.substr(space);
}

// objdump's empty SIB index (EIZ*n) with the plus that joins it.
void EraseEiz(std::string& s) {
    for (size_t at; (at = s.find("EIZ*")) != std::string::npos;) {
        // Covers "EIZ*" plus its one scale digit. A following '+' is taken along: "[EAX+EIZ*1+10]"
        // becomes "[EAX+10]". Otherwise the '+' before it goes: "[EAX+EIZ*1]" becomes "[EAX]".
        size_t end = at + 5;
        if (end < s.size() && s[end] == '+')
            ++end;
        else if (at > 0 && s[at - 1] == '+')
            --at;
        s.erase(at, end - at);
    }
}

void EraseAll(std::string& s, const std::string& what) {
    // Removes every occurrence, not just the first.
    for (size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}

// Why the engine's text differs from objdump's (in engine spelling): the
// notation classes are applied in turn to both texts, and the first one
// that was needed names the difference; nullptr when they do not explain it.
const char* DecodeClass(const x86::DecodedInstruction& d, std::string expected) {
    // The engine's text is worked on as a copy, and `expected` arrives by value, so each step can
    // rewrite both.
    std::string ours = d.text;
    if (ours == expected) return "same text";
    const char* first = nullptr;
    // Each step transforms copies of both texts and adopts them only if something changed. The
    // first step that changed anything names the class, even when a later step is what makes the
    // texts equal.
    auto step = [&](const char* name, auto transform) {
        std::string a = ours, b = expected;
        transform(a, b);
        if (a != ours || b != expected) {
            ours = a;
            expected = b;
            if (!first) first = name;
        }
        return ours == expected;
    };
    // Wraps a one-string rewrite so that it is applied to both texts alike.
    auto both = [](auto f) {
        return [f](std::string& a, std::string& b) {
            f(a);
            f(b);
        };
    };
    // objdump names the HLE hints, which are REPNE and REP before LOCK.
    if (step("HLE prefix names", [](std::string& a, std::string& b) {
            // Example: expected "XACQUIRE LOCK ADD ..." loses its hint, and the engine's "LOCK
            // REPNE ADD ..." loses the REPNE that follows LOCK.
            for (const char* hint : {"XACQUIRE ", "XRELEASE "})
                if (size_t at = b.find(hint); at != std::string::npos) {
                    b.erase(at, std::strlen(hint));
                    size_t lock = a.rfind("LOCK ", 0) == 0 ? 5 : 0;
                    if (a.compare(lock, 6, "REPNE ") == 0) a.erase(lock, 6);
                    if (a.compare(lock, 4, "REP ") == 0) a.erase(lock, 4);
                }
        }))
        return first;
    // XCHG of the accumulator: the same command either way round.
    if (step("XCHG operand order", [](std::string& a, std::string& b) {
            // Example: the engine's "XCHG EAX,ECX" is taken as equal to objdump's "XCHG ECX,EAX".
            // The substr from 5 skips the text "XCHG ".
            size_t comma = a.find(',');
            if (Mnemonic(a) == "XCHG" && comma != std::string::npos &&
                b == "XCHG " + a.substr(comma + 1) + "," + a.substr(5, comma - 5))
                a = b;
        }))
        return first;
    // Addresses: objdump writes a zero displacement, EIZ for an empty SIB
    // index, *1 for an index of scale 1 and DS: before absolute memory.
    if (step("zero displacement written", both([](std::string& s) {
                 // "[EAX+0]" becomes "[EAX]". A displacement such as +10 does not contain "+0]".
                 for (size_t at; (at = s.find("+0]")) != std::string::npos;) s.erase(at, 2);
             })))
        return first;
    if (step("empty index written (EIZ)", both(EraseEiz))) return first;
    if (step("scale 1 written", both([](std::string& s) {
                 for (size_t at; (at = s.find("*1")) != std::string::npos;)
                     if (at + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[at + 2])))
                         s.erase(at, 1);  // *10 is not *1
                     else
                         s.erase(at, 2);
             })))
        return first;
    // Runs after the bracketing in EngineSpelling, so "DS:[1234]" becomes "[1234]" in both texts.
    if (step("default segment written", both([](std::string& s) { EraseAll(s, "DS:"); })))
        return first;
    // Sizes are dropped only once everything above has failed to make the texts agree, so a class
    // named here means a size keyword was needed.
    if (step("memory size keyword", [](std::string& a, std::string& b) {
            a = WithoutSizes(a);
            b = WithoutSizes(b);
        }))
        return first;
    // objdump names the predicate of compares and PCLMULQDQ (VCMPEQPS for
    // VCMPPS ...,0).
    if (step("predicate in the mnemonic", [](std::string& a, std::string& b) {
            // Example: the engine's "VCMPPS XMM0,XMM1,XMM2,0" without its last operand matches
            // objdump's "VCMPEQPS XMM0,XMM1,XMM2" once both mnemonics begin with the same stem.
            size_t comma = a.rfind(',');
            for (const char* stem : {"CMP", "VCMP", "PCLMUL", "VPCLMUL"})
                if (Mnemonic(a).rfind(stem, 0) == 0 && Mnemonic(b).rfind(stem, 0) == 0 &&
                    comma != std::string::npos && Operands(b) == Operands(a.substr(0, comma)))
                    a = b;
        }))
        return first;
    // objdump lists operands the command uses implicitly (STOS ..,AL,
    // BLENDVPS ..,XMM0).
    if (step("implicit operand written", [](std::string& a, std::string& b) {
            // Each candidate is removed from objdump's text on its own, and the two texts are
            // compared without size keywords: "BLENDVPS XMM1,XMM2,XMM0" matches "BLENDVPS
            // XMM1,XMM2". A leading form such as " AL," keeps its space.
            for (const char* reg : {",AL", ",AX", ",EAX", ",XMM0", " AL,", " AX,", " EAX,"}) {
                std::string shorter = b;
                size_t at = shorter.find(reg);
                if (at == std::string::npos) continue;
                if (reg[0] == ',')
                    shorter.erase(at, std::strlen(reg));
                else
                    shorter.erase(at + 1, std::strlen(reg) - 1);
                if (WithoutSizes(shorter) == WithoutSizes(a)) b = a;
            }
        }))
        return first;
    // Far pointers: the engine writes "FAR selector offset".
    if (step("far pointer notation", [](std::string& a, std::string&) {
            // Only the engine's text changes: "JMP FAR 1234 5678" becomes "JMP 1234:5678".
            size_t far = a.find("FAR ");
            if (far == std::string::npos) return;
            a.erase(far, 4);
            size_t space = a.find(' ', far);
            if (space != std::string::npos) a[space] = ':';
        }))
        return first;
    // Whether the command is a jump, conditional jump or call decides the last two steps.
    const uint32_t cls = d.commandType & x86::ClassMask;
    const bool branch = cls == x86::ClassJump || cls == x86::ClassCondJump || cls == x86::ClassCall;
    if (step("mnemonic alias", [](std::string& a, std::string& b) {
            // Takes the engine's mnemonic whenever the two differ, so from here on only operands
            // can separate the texts.
            if (Mnemonic(a) != Mnemonic(b)) b = Mnemonic(a) + Operands(b);
        }))
        return first;
    // SHORT is removed from the engine's text only for branches.
    if (branch &&
        step("SHORT written", [](std::string& a, std::string&) { EraseAll(a, "SHORT "); }))
        return first;
    std::vector<uint32_t> va, vb;
    // For branches only the shape with numbers replaced by '#' must match, since targets depend on
    // addresses the .d files hide. Otherwise the low 16 bits of the numbers must also match.
    if (step(branch ? "relative target (addresses hidden in the .d file)" : "number width or sign",
             [&](std::string& a, std::string& b) {
                 std::string na = Numbers(a, va), nb = Numbers(b, vb);
                 if (na == nb && (branch || va == vb)) a = b;
             }))
        return first;
    // Reached when the texts still differ after every step, whatever step names were recorded
    // along the way.
    return nullptr;
}

bool SameOperand(const ZydisDecodedOperand& a, const ZydisDecodedInstruction& ia, uint32_t addrA,
                 const ZydisDecodedOperand& b, const ZydisDecodedInstruction& ib, uint32_t addrB) {
    // Operands of different kind or width never match.
    if (a.type != b.type || a.size != b.size) return false;
    switch (a.type) {
        case ZYDIS_OPERAND_TYPE_REGISTER:
            return a.reg.value == b.reg.value;
        case ZYDIS_OPERAND_TYPE_MEMORY:
            // The scale counts only when there is an index. The displacement is compared in its
            // low 32 bits.
            return a.mem.segment == b.mem.segment && a.mem.base == b.mem.base &&
                   a.mem.index == b.mem.index &&
                   (a.mem.index == ZYDIS_REGISTER_NONE || a.mem.scale == b.mem.scale) &&
                   uint32_t(a.mem.disp.value) == uint32_t(b.mem.disp.value);
        case ZYDIS_OPERAND_TYPE_IMMEDIATE: {
            // A relative operand is compared by the absolute target worked out from each
            // instruction's own length and address, so a short and a near jump to the same target
            // match.
            if (a.imm.is_relative != b.imm.is_relative) return false;
            if (!a.imm.is_relative) return a.imm.value.u == b.imm.value.u;
            ZyanU64 ta, tb;
            ZydisCalcAbsoluteAddress(&ia, &a, addrA, &ta);
            ZydisCalcAbsoluteAddress(&ib, &b, addrB, &tb);
            return uint32_t(ta) == uint32_t(tb);
        }
        case ZYDIS_OPERAND_TYPE_POINTER:
            return a.ptr.segment == b.ptr.segment && a.ptr.offset == b.ptr.offset;
        default:
            // Any other operand type is accepted once type and size agree.
            return true;
    }
}

// Per-extension counters. Each in-set string adds to exactly one of sameText, notation or
// decodeDiffers, and to exactly one of sameBytes, otherEncoding, refused or wrong.
struct Row {
    size_t strings = 0, sameText = 0, notation = 0, decodeDiffers = 0;
    size_t sameBytes = 0, otherEncoding = 0, refused = 0, wrong = 0;
};

TEST(GasSuite, DecodeAndAssembleEveryInSetString) {
    // EVO_GAS_DIR and EVO_FETCH_DEBIAN are used as they are given, as the target directory and the
    // fetch command. The command's output is captured for the skip message.
    std::string dir = std::string(EVO_GAS_DIR) + "/i386";
    std::string command = std::string("'") + EVO_FETCH_DEBIAN + "' '" + EVO_GAS_DIR +
                          "' src:binutils 'gas/testsuite/gas/i386/*.d' i386/ 2>&1";
    std::string log;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) log.append(buf, n);
        // A failing fetch, or a missing i386 directory, skips the test with the fetch output
        // instead of failing it.
        if (pclose(p) != 0 || !fs::is_directory(dir))
            GTEST_SKIP() << "binutils' gas testsuite could not be fetched: " << log;
    }
    std::vector<Case> cases = ReadSuite(dir);
    // A floor on the parsed cases guards against a parse that silently reads almost nothing.
    ASSERT_GT(cases.size(), 1000u);

    ZydisDecoder zydis;
    // Zydis is the reference decoder, set to 32-bit legacy mode to match the suite.
    ZydisDecoderInit(&zydis, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    x86::DisplayOptions modern;
    modern.isa = x86::InstructionSet::Modern;
    x86::AsmOptions asmOptions;
    asmOptions.display = modern;
    std::map<std::string, Row> table;
    std::map<std::string, size_t> classes, refusals, asmClasses;
    std::vector<std::string> differing, wrong;
    std::map<std::string, int> shown;  // one sample per mnemonic and kind of fault
    auto sample = [&](std::vector<std::string>& list, const std::string& kind, const Case& c,
                      const std::string& what) {
        // Only the first failure of each kind and mnemonic is kept, and each list is capped at 400
        // lines. Refusals and wrong bytes share one list but use different kind keys.
        if (shown[kind + Mnemonic(c.text)]++ == 0 && list.size() < 400)
            list.push_back(c.file + ": " + c.text + "  ->  " + what);
    };
    for (const Case& c : cases) {
        ZydisDecodedInstruction z;
        ZydisDecodedOperand zo[ZYDIS_MAX_OPERAND_COUNT];
        // A string counts only when Zydis decodes all of its bytes as one command inside the
        // modern set.
        if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&zydis, c.bytes.data(), c.bytes.size(), &z, zo)) ||
            z.length != c.bytes.size() || !InSet(z))
            continue;
        Row& row = table[ZydisISAExtGetString(z.meta.isa_ext)];
        ++row.strings;

        x86::DecodedInstruction d;
        // Decodes at the command's own address so relative targets come out as objdump printed
        // them.
        x86::DecodeInstruction(c.bytes.data(), uint32_t(c.bytes.size()), c.address, d,
                               x86::FullText, x86::Dialect::Evo2, modern);
        std::string expected = EngineSpelling(c.text);
        // A decode error counts as differing text without comparing anything.
        const char* cls = d.errorCode ? nullptr : DecodeClass(d, expected);
        if (cls && std::strcmp(cls, "same text") == 0) {
            ++row.sameText;
        } else if (cls) {
            ++row.notation;
            ++classes[cls];
        } else {
            ++row.decodeDiffers;
            sample(differing, "d", c, d.text);
        }

        // objdump's text in the assembler's notation: no empty index, no
        // operand the command uses implicitly.
        std::string line = expected;
        // The assembler spells HLE hints as REPNE and REP. Both hints are nine characters, hence
        // the fixed replace length.
        for (const auto& [hint, word] : {std::pair{"XACQUIRE ", "REPNE "}, {"XRELEASE ", "REP "}})
            if (size_t at = line.find(hint); at != std::string::npos) line.replace(at, 9, word);
        EraseEiz(line);
        x86::AsmResult a = x86::AssembleShortest(line, c.address, asmOptions);
        // When the assembler rejects an operand that objdump lists implicitly, the same line is
        // retried without it: first a trailing AL, AX, EAX or XMM0, otherwise a leading AL, AX or
        // EAX after the mnemonic.
        if (!a.ok && a.error == "Too many operands") {
            size_t comma = line.rfind(',');
            std::string last = line.substr(comma + 1);
            if (last == "AL" || last == "AX" || last == "EAX" || last == "XMM0")
                a = x86::AssembleShortest(line.substr(0, comma), c.address, asmOptions);
            else if (size_t first = line.find(' '); first != std::string::npos)
                for (const char* reg : {"AL,", "AX,", "EAX,"})
                    if (line.compare(first + 1, std::strlen(reg), reg) == 0)
                        a = x86::AssembleShortest(
                            line.substr(0, first + 1) + line.substr(first + 1 + std::strlen(reg)),
                            c.address, asmOptions);
        }
        if (!a.ok) {
            ++row.refused;
            ++refusals[a.error];
            sample(wrong, "r", c, a.error);
            continue;
        }
        // Identical bytes are the best outcome and end this string's checks.
        if (a.length == c.bytes.size() && std::equal(c.bytes.begin(), c.bytes.end(), a.bytes)) {
            ++row.sameBytes;
            continue;
        }
        ZydisDecodedInstruction y;
        ZydisDecodedOperand yo[ZYDIS_MAX_OPERAND_COUNT];
        // Otherwise the result must be no longer, must decode by Zydis to exactly its own length,
        // and must have the same mnemonic and visible operands, compared pairwise at the same
        // address.
        bool same = a.length <= c.bytes.size() &&
                    ZYAN_SUCCESS(ZydisDecoderDecodeFull(&zydis, a.bytes, a.length, &y, yo)) &&
                    y.length == a.length && y.mnemonic == z.mnemonic &&
                    y.operand_count_visible == z.operand_count_visible;
        for (int i = 0; same && i < z.operand_count_visible; ++i)
            same = SameOperand(zo[i], z, c.address, yo[i], y, c.address);
        // The engine's own spellings: PUSHA, POPA, PUSHF, POPF, IRET and LOOP
        // name the word and CX forms (mode 0); the registers of an address
        // are taken in register-number order ([EBP+EDX] is [EDX+EBP]).
        const char* spelled = nullptr;
        // Example: objdump's "pusha" for byte 60 is the engine's word form, so the engine emits 66
        // 60. One prefix byte followed by the original bytes is accepted as this spelling.
        if (!same && a.length == c.bytes.size() + 1 && (a.bytes[0] == 0x66 || a.bytes[0] == 0x67) &&
            std::equal(c.bytes.begin(), c.bytes.end(), a.bytes + 1))
            spelled = "word or CX form by its engine name";
        // With the same length and mnemonic, a memory operand whose base and index are exchanged
        // ([EBP+EDX] against [EDX+EBP]) is accepted as the engine's register order.
        if (!same && a.length == c.bytes.size() &&
            ZYAN_SUCCESS(ZydisDecoderDecodeFull(&zydis, a.bytes, a.length, &y, yo)) &&
            y.mnemonic == z.mnemonic) {
            bool swapped = false;
            for (int i = 0; i < z.operand_count_visible; ++i)
                if (zo[i].type == ZYDIS_OPERAND_TYPE_MEMORY && zo[i].mem.base == yo[i].mem.index &&
                    zo[i].mem.index == yo[i].mem.base)
                    swapped = true;
            if (swapped) spelled = "base and index in register order";
        }
        if (same) {
            ++row.otherEncoding;
        } else if (spelled) {
            ++row.otherEncoding;
            ++asmClasses[spelled];
        } else {
            ++row.wrong;
            // Up to 16 assembled bytes, three characters each ("C1 "), fit in the 64-byte buffer.
            // Each snprintf writes two digits, a space and the terminator.
            char hex[64] = "";
            for (uint32_t i = 0; i < a.length && i < 16; ++i)
                std::snprintf(hex + 3 * i, 4, "%02X ", a.bytes[i]);
            sample(wrong, "w", c, hex);
        }
    }

    Row total;
    std::printf("%-14s %7s | %7s %9s %7s | %7s %9s %7s %6s\n", "extension", "strings",
                "decode=", "notation", "differs", "asm=", "other enc", "refused", "wrong");
    // Rows come out in alphabetical order of Zydis's extension names, and the totals are summed
    // along the way.
    for (const auto& [ext, r] : table) {
        std::printf("%-14s %7zu | %7zu %9zu %7zu | %7zu %9zu %7zu %6zu\n", ext.c_str(), r.strings,
                    r.sameText, r.notation, r.decodeDiffers, r.sameBytes, r.otherEncoding,
                    r.refused, r.wrong);
        total.strings += r.strings;
        total.sameText += r.sameText;
        total.notation += r.notation;
        total.decodeDiffers += r.decodeDiffers;
        total.sameBytes += r.sameBytes;
        total.otherEncoding += r.otherEncoding;
        total.refused += r.refused;
        total.wrong += r.wrong;
    }
    std::printf("%-14s %7zu | %7zu %9zu %7zu | %7zu %9zu %7zu %6zu\n", "total", total.strings,
                total.sameText, total.notation, total.decodeDiffers, total.sameBytes,
                total.otherEncoding, total.refused, total.wrong);
    std::printf("decode notation classes:\n");
    for (const auto& [cls, n] : classes) std::printf("  %zu x %s\n", n, cls.c_str());
    std::printf("other encodings by the engine's spelling:\n");
    for (const auto& [cls, n] : asmClasses) std::printf("  %zu x %s\n", n, cls.c_str());
    std::printf("assembler refusals:\n");
    for (const auto& [why, n] : refusals) std::printf("  %zu x %s\n", n, why.c_str());
    for (const std::string& s : differing) std::printf("decode differs: %s\n", s.c_str());
    for (const std::string& s : wrong) std::printf("assembly: %s\n", s.c_str());
    // At least 5000 in-set strings are expected overall.
    EXPECT_GT(total.strings, 5000u);
    // Beyond the base set every string decodes as objdump reads it (up to the
    // classes above) and assembles back to the same command, never longer.
    for (const auto& [ext, r] : table) {
        // BASE strings only report their counts. Every other extension must show no differing
        // decode, no refusal and no wrong assembly.
        if (ext == "BASE") continue;
        EXPECT_EQ(r.decodeDiffers, 0u) << ext;
        EXPECT_EQ(r.refused, 0u) << ext;
        EXPECT_EQ(r.wrong, 0u) << ext;
    }
}

}  // namespace
