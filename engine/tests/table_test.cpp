// The evo1 rows, the indexed row lookup against a plain first-match scan,
// and every row's own code pattern through the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "engine/instruction_table.h"

namespace {

using x86::Dialect;
using x86::InstructionTable;
using x86::InstructionTemplate;
using x86::kInstructionRows;

TEST(InstructionTable, Evo1LacksOnlyTheSalRows) {
    size_t evo1Rows = 0;
    for (size_t row = 0; row < kInstructionRows; ++row) {
        if (x86::RowInDialect(row, Dialect::Evo1))
            ++evo1Rows;
        else
            EXPECT_STREQ(InstructionTable[row].mnemonic, "SAL") << "row " << row;
    }
    EXPECT_EQ(evo1Rows, 585u);
}

size_t FirstMatch(uint32_t value, Dialect dialect) {
    for (size_t row = 0; row < kInstructionRows; ++row)
        if (x86::RowInDialect(row, dialect) && x86::RowMatches(InstructionTable[row], value))
            return row;
    return kInstructionRows;
}

// The indexed lookup must find what a scan from the top finds.
TEST(InstructionTable, IndexedLookupFindsFirstMatchingRow) {
    const uint8_t thirdBytes[] = {0x00, 0x08, 0x9E, 0xC0, 0xD8, 0xF8};
    for (Dialect dialect : {Dialect::Evo2, Dialect::Evo1}) {
        int mismatches = 0;
        for (uint32_t b0 = 0; b0 < 256; ++b0) {
            bool wide = b0 == 0x0F || b0 == 0xF2 || b0 == 0xF3;
            for (uint32_t b1 = 0; b1 < 256; ++b1) {
                for (uint32_t k = 0; k < (wide ? 256u : std::size(thirdBytes)); ++k) {
                    uint32_t b2 = wide ? k : thirdBytes[k];
                    uint32_t value = b0 | b1 << 8 | b2 << 16 | (wide ? 0x01u << 24 : 0);
                    size_t expected = FirstMatch(value, dialect);
                    size_t found = x86::FindRow(value, dialect);
                    size_t candidate = kInstructionRows;
                    for (uint16_t row : x86::CandidateRows(value, dialect))
                        if (x86::RowMatches(InstructionTable[row], value)) {
                            candidate = row;
                            break;
                        }
                    if ((found != expected || candidate != expected) && ++mismatches <= 10)
                        ADD_FAILURE()
                            << std::hex << "value " << value << ": first match " << std::dec
                            << expected << ", FindRow " << found << ", CandidateRows " << candidate;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << (dialect == Dialect::Evo1 ? "evo1" : "evo2");
    }
}

// Rows whose own pattern decodes as an earlier row, and why.
struct Shadow {
    size_t row;
    size_t decodedAs;
};
constexpr Shadow kShadows[] = {
    // 90 is NOP, not XCHG EAX,EAX.
    {53, 0},
    // The long string forms with operands precede the short mnemonics; the
    // 66-prefixed short rows are the assembler's: 66 is a prefix to the decoder.
    {530, 142},
    {531, 142},
    {532, 142},
    {533, 143},
    {534, 143},
    {535, 143},
    {536, 144},
    {537, 144},
    {538, 144},
    {539, 145},
    {540, 145},
    {541, 145},
    {542, 146},
    {543, 146},
    {544, 146},
    {545, 147},
    {546, 147},
    {547, 147},
    {548, 148},
    {549, 148},
    {550, 148},
    {551, 149},
    {552, 149},
    {553, 149},
    {554, 150},
    {555, 150},
    {556, 150},
    {557, 151},
    {558, 151},
    {559, 151},
    {560, 152},
    {561, 152},
    {562, 152},
    {563, 153},
    {564, 153},
    {565, 153},
    {566, 174},
    {567, 174},
    {568, 174},
    {569, 175},
    {570, 175},
    {571, 175},
    {572, 176},
    {573, 176},
    {574, 176},
    {575, 177},
    {576, 177},
    {577, 177},
    // Assembler spellings of commands listed earlier under another name.
    {578, 167},
    {579, 168},  // LOOPZ, LOOPNZ -> LOOPE, LOOPNE
    {580, 202},
    {581, 198},  // FWAIT -> WAIT, XLATB -> XLAT
    {582, 492},  // PINSRW with a 32-bit register -> the 16-bit form
    {583, 207},  // VxDCall -> INT (the decoder's VxD row is separate)
    // Specific conditions precede the wildcards.
    {584, 108},
    {585, 119},
    {586, 211},
    {587, 245},
};

bool IsModRmKind(uint8_t kind) {
    return kind == x86::RegField || kind == x86::Reg32Field || kind == x86::MmxField ||
           kind == x86::Mmx3dField || (kind >= x86::RegMem && kind <= x86::MemFxState) ||
           kind == x86::SegField || kind == x86::ControlReg || kind == x86::DebugReg;
}

struct Pattern {
    std::vector<uint8_t> bytes;
    uint32_t value;  // the command value the decoder forms
};

// The row's code bytes with a register-form and a memory-form ModRM byte
// where the row leaves it open (only the forms its operands allow), then
// immediates of 1.
std::vector<Pattern> OwnPatterns(const InstructionTemplate& t) {
    uint8_t code[4], mask[4];
    for (int i = 0; i < 4; ++i) {
        code[i] = static_cast<uint8_t>(t.matchCode >> (8 * i));
        mask[i] = static_cast<uint8_t>(t.matchMask >> (8 * i));
    }
    bool threeDNow = (t.commandType & x86::ClassMask) == x86::Class3dNow;
    bool rep = code[0] == 0xF2 || code[0] == 0xF3;
    // Rows beginning with 66 carry no operands: all their bytes are masked.
    size_t opcodeEnd = threeDNow ? 2 : code[0] == 0x66 ? 0 : t.opcodeLength + (rep ? 1 : 0);
    bool memoryOnly = false, registerOnly = false, modrm = false;
    for (uint8_t kind : {t.operand1, t.operand2, t.operand3}) {
        modrm |= IsModRmKind(kind);
        memoryOnly |= kind >= x86::MemAny && kind <= x86::MemFxState;
        registerOnly |= kind == x86::Reg32Only || kind == x86::MmxRegOnly ||
                        kind == x86::Mmx3dRegOnly || kind == x86::ControlReg ||
                        kind == x86::DebugReg;
    }
    modrm |= threeDNow;
    std::vector<Pattern> patterns;
    for (uint8_t mod : {0xC0, 0x00}) {
        if (mod == 0x00 && !modrm) continue;
        if ((mod == 0xC0 && memoryOnly) || (mod == 0x00 && registerOnly)) continue;
        std::vector<uint8_t> bytes(code, code + opcodeEnd);
        if (modrm) {
            uint8_t fixed = threeDNow ? 0 : mask[opcodeEnd];
            bytes.push_back(static_cast<uint8_t>((code[opcodeEnd] & fixed) | (mod & ~fixed)));
            if (threeDNow) bytes.push_back(code[2]);
        } else {
            for (size_t i = opcodeEnd; i < 4 && mask[i]; ++i) bytes.push_back(code[i]);
        }
        bytes.insert(bytes.end(), 8, 0x01);
        // The value the decoder looks up: after the prefixes, a REP byte in front.
        size_t start = bytes[0] == 0x66 ? 1 : 0;
        bool repPrefix = bytes[start] == 0xF2 || bytes[start] == 0xF3;
        uint32_t value = 0;
        for (size_t i = 0; i < (repPrefix ? 4u : 3u); ++i)
            value |= uint32_t{bytes[start + i]} << (8 * i);
        patterns.push_back({bytes, value});
    }
    return patterns;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (uint8_t v : bytes) snprintf(b, sizeof b, "%02X ", v), s += b;
    return s;
}

// The decoder skips the modern lookup after a byte that begins no modern row;
// no such byte may lead to a candidate, and every row's first byte is flagged.
TEST(InstructionTable, ModernFirstBytesCoverEveryModernRow) {
    for (const x86::ModernTemplate& m : x86::ModernTable)
        for (uint32_t b = 0; b < 256; ++b)
            if (((b ^ m.row.matchCode) & m.row.matchMask & 0xFF) == 0) {
                EXPECT_TRUE(x86::ModernFirstBytes[b]) << m.row.mnemonic << " begins with " << b;
            }
    for (uint32_t b0 = 0; b0 < 256; ++b0) {
        if (x86::ModernFirstBytes[b0]) continue;
        for (uint32_t b1 = 0; b1 < 256; ++b1)
            for (uint32_t b2 : {0x00u, 0x38u, 0x3Au, 0xC0u, 0xFFu}) {
                EXPECT_TRUE(x86::ModernCandidates(b0 | b1 << 8 | b2 << 16).empty())
                    << std::hex << b0 << ' ' << b1 << ' ' << b2;
            }
    }
}

TEST(InstructionTable, EveryRowDecodesAsItselfOrItsShadow) {
    std::map<size_t, size_t> shadows;
    for (const Shadow& s : kShadows) shadows[s.row] = s.decodedAs;
    for (Dialect dialect : {Dialect::Evo2, Dialect::Evo1}) {
        for (size_t row = 0; row < kInstructionRows; ++row) {
            if (!x86::RowInDialect(row, dialect)) continue;
            const InstructionTemplate& t = InstructionTable[row];
            size_t expected = shadows.count(row) ? shadows[row] : row;
            const InstructionTemplate& e = InstructionTable[expected];
            char name[32];
            x86::MnemonicSpelling(e.mnemonic, 4, 0, name);
            std::vector<Pattern> patterns = OwnPatterns(t);
            ASSERT_FALSE(patterns.empty()) << "row " << row;
            for (const Pattern& p : patterns) {
                SCOPED_TRACE("row " + std::to_string(row) + " " + t.mnemonic + ", " +
                             (dialect == Dialect::Evo1 ? "evo1" : "evo2") + ", bytes " +
                             HexBytes(p.bytes));
                // 3DNow! rows share one value; the suffix search picks the row.
                bool threeDNow = (t.commandType & x86::ClassMask) == x86::Class3dNow;
                if (!threeDNow) {
                    EXPECT_EQ(x86::FindRow(p.value, dialect), expected);
                }
                x86::DecodedInstruction r;
                x86::DisplayOptions classic;
                classic.isa = x86::InstructionSet::Classic;
                uint32_t length =
                    x86::DecodeInstruction(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()),
                                           0x401000, r, x86::FullText, dialect, classic);
                // The modern set reads every classic command with its length,
                // under its own name or a modern row's.
                x86::DecodedInstruction m;
                EXPECT_EQ(
                    x86::DecodeInstruction(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()),
                                           0x401000, m, x86::FullText, dialect),
                    length)
                    << m.text;
                EXPECT_EQ(m.errorCode, 0u) << m.text;
                EXPECT_EQ(r.errorCode, 0u) << r.text;
                std::string text = r.text;
                std::string spelled = name;
                EXPECT_TRUE(text.rfind(spelled, 0) == 0 &&
                            (text.size() == spelled.size() || text[spelled.size()] == ' '))
                    << "decoded as " << text << ", expected row " << expected << " " << spelled;
                EXPECT_EQ(r.commandType | x86::TypeRare, e.commandType | x86::TypeRare)
                    << std::hex << r.commandType;
            }
        }
    }
}

}  // namespace
