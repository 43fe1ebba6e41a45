// Runs the assembler vectors in vectors/asm_*.cases, one case per line:
//
//   asm_scanner.cases   TEXT => TOKEN ...           [nonames] kinds, Kind=value,
//                                                   Error="message", @position last
//   asm_operands.cases  TEXT => KIND key=value ...   or  Error="message"
//   asm_encoder.cases   LINE => BYTES [mask BYTES] [jump SIZE POS DISP] [len N]
//                       LINE => "message" RESULT
//
// In every file "[[X*N]]" in the text stands for X repeated N times. Encoder
// cases run in both dialects through AssembleShortest at the address given
// by the last "@at ADDR" line (default 401000); "@dialect evo1|evo2|both",
// "@isa classic|modern|both" (default classic),
// "@call ATTEMPT SELECTOR" (one AssembleInstruction call), "@shortest" and
// "@option NAME N" (SizeSuffixMode, IdealBrackets) change the defaults for
// the lines that follow. "#" starts a comment line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/asm_encoder.h"
#include "engine/asm_operands.h"
#include "engine/asm_scanner.h"

namespace {

using x86::AsmOperand;
using x86::AsmScanner;
using x86::TokenKind;

// Holds one line of a vector file: its number in the file for messages, the text left of the arrow
// after expansion (or a whole "@" directive), and the text right of the arrow (empty for
// directives).
struct Case {
    int lineNumber;
    std::string input;
    std::string expect;
};

// Replaces each "[[X*N]]" with X repeated N times, leftmost first, until none is left:
// "A[[BC*3]]D" becomes "ABCBCBCD". An opening "[[" with no later "*" or "]]" stops expansion and
// leaves the rest as written.
std::string Expand(std::string text) {
    for (size_t at; (at = text.find("[[")) != std::string::npos;) {
        size_t star = text.find('*', at), close = text.find("]]", at);
        if (star == std::string::npos || close == std::string::npos) break;
        std::string unit = text.substr(at + 2, star - at - 2);
        // atoi reads the digits after the star and stops at the "]]". A count of zero or less
        // yields an empty replacement.
        int count = std::atoi(text.c_str() + star + 1);
        std::string repeated;
        for (int i = 0; i < count; ++i) repeated += unit;
        text.replace(at, close + 2 - at, repeated);
    }
    return text;
}

// Lines are numbered from 1, counting comment and blank lines, so the numbers in messages match
// the file.
std::vector<Case> ReadCases(const char* name) {
    std::ifstream in(std::string(EVO_ASM_VECTOR_DIR) + "/" + name);
    EXPECT_TRUE(in) << "cannot read " << name;
    std::vector<Case> cases;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        // Directives are kept in order among the cases, because the encoder test applies each one
        // to the lines that follow it.
        if (line[0] == '@') {
            cases.push_back({n, line, ""});
            continue;
        }
        // The last " => " on the line splits it, so the input may itself contain " => ".
        size_t arrow = line.rfind(" => ");
        if (arrow == std::string::npos) {
            ADD_FAILURE() << name << ":" << n << ": no \" => \"";
            continue;
        }
        // Only the input is expanded; the expectation is used as written.
        cases.push_back({n, Expand(line.substr(0, arrow)), line.substr(arrow + 4)});
    }
    return cases;
}

// Splits an expectation into words; "quoted text" with \" escapes is one word.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        bool quoted = false;
        // Inside quotes a space does not end the word. The quote marks stay in the word for
        // Unquote to strip.
        for (; i < text.size() && (quoted || text[i] != ' '); ++i) {
            // A backslash inside quotes keeps the next character as it is, so \" adds a quote
            // without closing the text. Outside quotes a backslash is an ordinary character.
            if (text[i] == '\\' && quoted && i + 1 < text.size()) {
                word += text[++i];
                continue;
            }
            if (text[i] == '"') quoted = !quoted;
            word += text[i];
        }
        words.push_back(word);
    }
    return words;
}

// Returns what lies between the first and last quote of a word, or the word unchanged when it has
// no quote, so "\"Syntax error\"" gives Syntax error.
std::string Unquote(const std::string& word) {
    std::string s = word;
    size_t q = s.find('"');
    if (q != std::string::npos) s = s.substr(q + 1, s.rfind('"') - q - 1);
    return s;
}

// Spells each kind as the scanner vectors write it; "?" covers any value outside the enumeration.
const char* KindName(TokenKind kind) {
    switch (kind) {
        case TokenKind::End:
            return "End";
        case TokenKind::Reg8:
            return "Reg8";
        case TokenKind::Reg16:
            return "Reg16";
        case TokenKind::Reg32:
            return "Reg32";
        case TokenKind::SegReg:
            return "SegReg";
        case TokenKind::FpuReg:
            return "FpuReg";
        case TokenKind::MmxReg:
            return "MmxReg";
        case TokenKind::CtrlReg:
            return "CtrlReg";
        case TokenKind::DebugReg:
            return "DebugReg";
        case TokenKind::XmmReg:
            return "XmmReg";
        case TokenKind::YmmReg:
            return "YmmReg";
        case TokenKind::Bnd:
            return "Bnd";
        case TokenKind::SizeKeyword:
            return "SizeKeyword";
        case TokenKind::JumpModifier:
            return "JumpModifier";
        case TokenKind::LocalSlot:
            return "LocalSlot";
        case TokenKind::ArgSlot:
            return "ArgSlot";
        case TokenKind::PtrKeyword:
            return "PtrKeyword";
        case TokenKind::Rep:
            return "Rep";
        case TokenKind::Repe:
            return "Repe";
        case TokenKind::Repne:
            return "Repne";
        case TokenKind::Lock:
            return "Lock";
        case TokenKind::Name:
            return "Name";
        case TokenKind::Integer:
            return "Integer";
        case TokenKind::DecimalInteger:
            return "DecimalInteger";
        case TokenKind::AnyConstant:
            return "AnyConstant";
        case TokenKind::Float:
            return "Float";
        case TokenKind::Eip:
            return "Eip";
        case TokenKind::SignedKeyword:
            return "SignedKeyword";
        case TokenKind::UnsignedKeyword:
            return "UnsignedKeyword";
        case TokenKind::CharKeyword:
            return "CharKeyword";
        case TokenKind::FloatKeyword:
            return "FloatKeyword";
        case TokenKind::DoubleKeyword:
            return "DoubleKeyword";
        case TokenKind::Float10Keyword:
            return "Float10Keyword";
        case TokenKind::StringKeyword:
            return "StringKeyword";
        case TokenKind::UnicodeKeyword:
            return "UnicodeKeyword";
        case TokenKind::MsgKeyword:
            return "MsgKeyword";
        case TokenKind::Punct:
            return "Punct";
        case TokenKind::Error:
            return "Error";
    }
    return "?";
}

// One token as the vectors write it: Kind, Kind=value (Punct=c for
// punctuation) or Error="message".
std::string Describe(const AsmScanner& sc, bool withValue) {
    std::string s = KindName(sc.kind);
    // An error token always carries its message, even where the vector asks for the kind alone.
    if (sc.kind == TokenKind::Error) return s + "=\"" + sc.error + "\"";
    if (!withValue) return s;
    if (sc.kind == TokenKind::Punct) return s + "=" + char(sc.value);
    return s + "=" + std::to_string(sc.value);
}

// For each case the scanner starts on the input and scans one token per expected word. A word such
// as "@5" checks the scanner position instead and scans nothing.
TEST(AsmScanner, Vectors) {
    for (const Case& c : ReadCases("asm_scanner.cases")) {
        SCOPED_TRACE("asm_scanner.cases:" + std::to_string(c.lineNumber) + ": " + c.input);
        std::vector<std::string> expect = Words(c.expect);
        bool names = true;
        // A leading "nonames" turns name recognition off for every Scan in this case.
        if (!expect.empty() && expect[0] == "nonames") {
            names = false;
            expect.erase(expect.begin());
        }
        AsmScanner sc;
        sc.Start(c.input.c_str());
        for (const std::string& want : expect) {
            if (want[0] == '@') {
                EXPECT_EQ(sc.Position(), std::atoi(want.c_str() + 1));
                continue;
            }
            sc.Scan(names);
            // Words containing "=" compare the value as well as the kind.
            bool withValue = want.find('=') != std::string::npos;
            ASSERT_EQ(Describe(sc, withValue), want);
            // Nothing is scanned after an error token, so any remaining expected words go
            // unchecked.
            if (sc.kind == TokenKind::Error) break;
        }
    }
}

// Writes the operand kind, then only the fields that differ from the initial values given below,
// so a vector lists just what the parser set.
std::string DescribeOperand(const AsmOperand& op) {
    std::ostringstream s;
    switch (op.kind) {
        case x86::AsmRegister:
            s << "reg";
            break;
        case x86::AsmFpuRegister:
            s << "fpu";
            break;
        case x86::AsmMmxRegister:
            s << "mmx";
            break;
        case x86::AsmMemory:
            s << "mem";
            break;
        case x86::AsmXlatTable:
            s << "xlat";
            break;
        case x86::AsmConstant:
            s << "const";
            break;
        case x86::AsmFarAddress:
            s << "far";
            break;
        case x86::AsmSegmentRegister:
            s << "seg";
            break;
        case x86::AsmControlRegister:
            s << "ctrl";
            break;
        case x86::AsmDebugRegister:
            s << "debug";
            break;
        case x86::AsmXmmRegister:
            s << "xmm";
            break;
        case x86::AsmYmmRegister:
            s << "ymm";
            break;
        default:
            s << "none";
            break;
    }
    auto field = [&](const char* name, int32_t value, int32_t initial) {
        if (value != initial) s << " " << name << "=" << value;
    };
    field("size", op.byteSize, 0);
    field("index", op.indexReg, -1);
    field("scale", op.scaleFactor, 0);
    field("base", op.baseReg, -1);
    if (op.constant != 0)
        s << " const=0x" << std::hex << std::uppercase << uint32_t(op.constant) << std::dec;
    field("wild", op.wildConstant, 0);
    field("seg", op.segmentReg, -1);
    field("jump", op.jumpModifiers, 0);
    return s.str();
}

TEST(AsmOperands, Vectors) {
    for (const Case& c : ReadCases("asm_operands.cases")) {
        SCOPED_TRACE("asm_operands.cases:" + std::to_string(c.lineNumber) + ": " + c.input);
        AsmScanner sc;
        sc.Start(c.input.c_str());
        // Loads the first token, which ParseOperand expects to be current. Parsing leaves the
        // scanner on the token after the operand.
        sc.Scan(false);
        AsmOperand op;
        x86::ParseOperand(sc, op);
        // A scanner error replaces the operand description with its message.
        std::string got = sc.kind == TokenKind::Error ? "Error=\"" + std::string(sc.error) + "\""
                                                      : DescribeOperand(op);
        std::string want = c.expect;
        // A trailing " next=TOKEN" checks the token after the operand, described as in the scanner
        // vectors, and is cut off before the operand itself is compared.
        size_t next = want.find(" next=");
        if (next != std::string::npos) {
            ASSERT_NE(sc.kind, TokenKind::Error);
            std::string token = want.substr(next + 6);
            EXPECT_EQ(Describe(sc, token.find('=') != std::string::npos), token);
            want = want.substr(0, next);
        }
        EXPECT_EQ(got, want);
    }
}

// Formats bytes as uppercase pairs separated by single spaces, e.g. "B8 01 00". buf fits a space,
// two digits and the terminator.
std::string Hex(const uint8_t* bytes, int count) {
    std::string s;
    char buf[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        s += buf;
    }
    return s;
}

// Directives change state kept for all later lines of the file: address, dialects, instruction
// sets, single-call mode with its attempt and selector, and display options.
TEST(AsmEncoder, Vectors) {
    uint32_t address = 0x401000;
    std::vector<x86::Dialect> dialects = {x86::Dialect::Evo1, x86::Dialect::Evo2};
    bool single = false;
    int attempt = 0, selector = 0;
    x86::DisplayOptions options;
    std::vector<x86::InstructionSet> isas = {x86::InstructionSet::Classic};
    for (const Case& c : ReadCases("asm_encoder.cases")) {
        std::istringstream directive(c.input);
        std::string word;
        if (c.input[0] == '@') {
            directive >> word;
            if (word == "@at") {
                // The address after "@at" is read as hex.
                directive >> std::hex >> address;
            } else if (word == "@dialect") {
                directive >> word;
                dialects.clear();
                // A word that is neither name, such as "both", keeps both entries; "@isa" works
                // the same way.
                if (word != "evo2") dialects.push_back(x86::Dialect::Evo1);
                if (word != "evo1") dialects.push_back(x86::Dialect::Evo2);
            } else if (word == "@isa") {
                directive >> word;
                isas.clear();
                if (word != "modern") isas.push_back(x86::InstructionSet::Classic);
                if (word != "classic") isas.push_back(x86::InstructionSet::Modern);
            } else if (word == "@call") {
                single = true;
                directive >> attempt >> selector;
            } else if (word == "@shortest") {
                single = false;
            } else if (word == "@option") {
                int value = 0;
                directive >> word >> value;
                if (word == "SizeSuffixMode") {
                    options.SizeSuffixMode = value;
                } else if (word == "IdealBrackets") {
                    options.IdealBrackets = value;
                } else {
                    ADD_FAILURE() << "asm_encoder.cases:" << c.lineNumber << ": option " << word;
                }
            } else {
                ADD_FAILURE() << "asm_encoder.cases:" << c.lineNumber << ": unknown " << word;
            }
            continue;
        }
        std::vector<std::string> expect = Words(c.expect);
        // Runs every dialect under every instruction set, with the dialect cycling fastest. With
        // both of each, run 0 is Evo1 classic, 1 Evo2 classic, 2 Evo1 modern and 3 Evo2 modern.
        for (size_t run = 0; run < dialects.size() * isas.size(); ++run) {
            x86::Dialect dialect = dialects[run % dialects.size()];
            // options carries the set into the call, overwriting whatever the previous run left
            // there.
            options.isa = isas[run / dialects.size()];
            SCOPED_TRACE("asm_encoder.cases:" + std::to_string(c.lineNumber) + ": " + c.input +
                         (dialect == x86::Dialect::Evo1 ? " (evo1" : " (evo2") +
                         (options.isa == x86::InstructionSet::Modern ? ", modern)" : ")"));
            x86::EncodedInstruction r;
            char error[x86::kAsmErrorTextSize];
            int32_t status;
            // In single mode one AssembleInstruction call with the given attempt and selector is
            // checked; otherwise the shortest search runs with wildcards allowed.
            if (single) {
                status = x86::AssembleInstruction(c.input.c_str(), address, &r, attempt, selector,
                                                  error, dialect, options);
            } else {
                x86::AssembleShortest(c.input.c_str(), address, false, r, error, dialect, options,
                                      &status);
            }
            // A quoted first word expects failure: the message, then exactly one status word, and
            // no bytes.
            if (!expect.empty() && expect[0][0] == '"') {
                EXPECT_EQ(error, Unquote(expect[0]));
                ASSERT_EQ(expect.size(), 2u);
                EXPECT_EQ(status, std::atoi(expect[1].c_str()));
                EXPECT_EQ(r.length, 0);
                continue;
            }
            // Success needs a positive status and an empty error buffer.
            ASSERT_GT(status, 0) << error;
            EXPECT_STREQ(error, "");
            std::string bytes, mask, mode = "bytes";
            std::vector<std::string> jump;
            // Words after "mask" go into the mask, words after "jump" into the jump fields, and
            // earlier words into the bytes.
            for (const std::string& w : expect) {
                if (w == "mask" || w == "jump") {
                    mode = w;
                } else if (mode == "bytes") {
                    bytes += (bytes.empty() ? "" : " ") + w;
                } else if (mode == "mask") {
                    mask += (mask.empty() ? "" : " ") + w;
                } else {
                    jump.push_back(w);
                }
            }
            // On success the status equals the encoded length.
            EXPECT_EQ(status, r.length);
            EXPECT_EQ(Hex(r.bytes, r.length), bytes);
            if (mask.empty()) {
                // Without a mask, every byte must be fully fixed.
                for (int i = 0; i < r.length; ++i) EXPECT_EQ(r.byteMask[i], 0xFF) << "byte " << i;
            } else {
                EXPECT_EQ(Hex(r.byteMask, r.length), mask);
            }
            if (!jump.empty()) {
                ASSERT_EQ(jump.size(), 3u);
                // Jump size and position are decimal and the displacement hex. The displacement is
                // compared as 32 bits, so negative displacements match their hex form.
                EXPECT_EQ(r.jumpFieldSize, std::stoi(jump[0]));
                EXPECT_EQ(r.jumpFieldPosition, std::stoi(jump[1]));
                EXPECT_EQ(uint32_t(r.jumpDisplacement), uint32_t(std::stoul(jump[2], nullptr, 16)));
            } else if (r.jumpFieldSize == 0) {
                // Without a jump field, the field position must sit at the end of the encoding.
                EXPECT_EQ(r.jumpFieldPosition, r.length);
            }
        }
    }
}

}  // namespace
