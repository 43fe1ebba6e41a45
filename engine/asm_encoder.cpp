#include "asm_encoder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "asm_operands.h"
#include "asm_scanner.h"

namespace x86 {
namespace {

constexpr int kEsp = 4, kEbp = 5, kWildcard = 8;

// The prefix an explicit segment needs, or -1: none when it is the default of
// the base register (SS for ESP and EBP, DS for the others and without a
// base); a wildcard base has no known default.
int SegmentPrefix(int seg, int base) {
    if (seg < 0) return -1;
    if (base == kWildcard) return seg;
    int defaultSeg = base < 0 ? SegDS : Addressing32[base].defaultSegment;
    return seg != defaultSeg ? seg : -1;
}

// ---------------------------------------------------------------------------
// Mnemonic index: every name a row accepts, with the size it selects.

bool IsExplicit(uint8_t kind) {
    return kind != NoOperand && kind < FirstImplicit;
}

int ExplicitCount(const InstructionTemplate& row) {
    const uint8_t kinds[3] = {row.operand1, row.operand2, row.operand3};
    int n = 0;
    while (n < 3 && IsExplicit(kinds[n])) ++n;
    return n;
}

enum class Pattern : uint8_t { Plain, OperandSize, AddressSize };

struct NameEntry {
    uint16_t row;
    Pattern pattern;
    uint8_t size;  // 2 or 4; 0 when the size letter was left out
    uint8_t explicitOperands;
};

class NameIndex {
  public:
    NameIndex() {
        std::vector<std::pair<std::string, NameEntry>> names;
        for (size_t row = 0; row < kInstructionRows; ++row) AddRow(row, names);
        std::stable_sort(names.begin(), names.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, entry] : names) {
            if (keys_.empty() || keys_.back() != name) {
                keys_.push_back(name);
                starts_.push_back(uint32_t(entries_.size()));
            } else if (entries_.back().row == entry.row) {
                continue;  // one row accepts a name once
            }
            entries_.push_back(entry);
        }
        starts_.push_back(uint32_t(entries_.size()));
        size_t slots = 16;
        while (slots < keys_.size() * 4) slots *= 2;
        slots_.assign(slots, -1);
        for (size_t i = 0; i < keys_.size(); ++i) {
            size_t at = Hash(keys_[i]) & (slots - 1);
            while (slots_[at] >= 0) at = (at + 1) & (slots - 1);
            slots_[at] = int32_t(i);
        }
    }

    // Rows accepting `name`, in table order.
    std::pair<const NameEntry*, const NameEntry*> Find(std::string_view name) const {
        const size_t mask = slots_.size() - 1;
        for (size_t at = Hash(name) & mask;; at = (at + 1) & mask) {
            int32_t i = slots_[at];
            if (i < 0) return {nullptr, nullptr};
            if (keys_[size_t(i)] == name)
                return {entries_.data() + starts_[size_t(i)],
                        entries_.data() + starts_[size_t(i) + 1]};
        }
    }

  private:
    static void AddRow(size_t row, std::vector<std::pair<std::string, NameEntry>>& names) {
        std::string_view text = InstructionTable[row].mnemonic;
        auto add = [&](std::string name, Pattern pattern, uint8_t size) {
            // Typed names are compared in upper case (the table writes VxDCall).
            for (char& c : name)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            names.push_back(
                {std::move(name), NameEntry{uint16_t(row), pattern, size,
                                            uint8_t(ExplicitCount(InstructionTable[row]))}});
        };
        Pattern pattern = text.empty() || (text[0] != '&' && text[0] != '$') ? Pattern::Plain
                          : text[0] == '&'                                   ? Pattern::OperandSize
                                                                             : Pattern::AddressSize;
        ForEachAcceptedName(text, [&](std::string name, int size) {
            add(std::move(name), pattern, uint8_t(size));
        });
    }

    static size_t Hash(std::string_view name) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (char c : name) h = (h ^ uint8_t(c)) * 1099511628211ull;
        return size_t(h ^ (h >> 29));
    }

    std::vector<std::string> keys_;
    std::vector<uint32_t> starts_;
    std::vector<NameEntry> entries_;
    std::vector<int32_t> slots_;  // open addressing over keys_
};

const NameIndex& Names() {
    static const NameIndex index;
    return index;
}

// ---------------------------------------------------------------------------
// Front end: prefixes, mnemonic and operands of one line.

struct Line {
    AsmOperand op[3];
    int count = 0;           // typed operands
    char mnemonic[24] = {};  // upper case, with its REP word
    int mnemonicLength = 0;
    int nameOffset = 0;  // where the name starts after the REP word
    bool lock = false;
    bool rep = false;
    int afterMnemonic = 0;
    int endPosition = 0;
};

struct Failure {
    const char* message = nullptr;
    int position = 0;
};

enum class FrontEnd { Empty, Ready, Failed };

FrontEnd ReadLine(const char* source, Line& line, Failure& failure) {
    AsmScanner sc;
    sc.Start(source);
    sc.Scan(true);
    if (sc.kind == TokenKind::End) return FrontEnd::Empty;
    auto fail = [&](const char* message) {
        failure = {message, sc.Position()};
        return FrontEnd::Failed;
    };
    TokenKind rep = TokenKind::End;
    for (;;) {
        if (sc.kind == TokenKind::Rep || sc.kind == TokenKind::Repe ||
            sc.kind == TokenKind::Repne) {
            if (rep != TokenKind::End) return fail("Duplicated REP prefix");
            rep = sc.kind;
        } else if (sc.kind == TokenKind::Lock) {
            if (line.lock) return fail("Duplicated LOCK prefix");
            line.lock = true;
        } else {
            break;
        }
        sc.Scan(true);
    }
    if (sc.kind == TokenKind::Error) return fail(sc.error);
    if (sc.kind != TokenKind::Name || sc.value > 16) return fail("Command mnemonic expected");
    const char* word = rep == TokenKind::Rep     ? "REP "
                       : rep == TokenKind::Repe  ? "REPE "
                       : rep == TokenKind::Repne ? "REPNE "
                                                 : "";
    int n = 0;
    for (; word[n]; ++n) line.mnemonic[n] = word[n];
    line.nameOffset = n;
    line.rep = n > 0;
    for (char c : sc.text) line.mnemonic[n++] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    line.mnemonic[n] = '\0';
    line.mnemonicLength = n;
    line.afterMnemonic = sc.Position();

    sc.Scan(false);
    ParseOperand(sc, line.op[0]);
    int parsed = 1;
    while (sc.IsPunct(',') && parsed < 3) {
        sc.Scan(false);
        ParseOperand(sc, line.op[parsed++]);
    }
    if (sc.kind == TokenKind::Error) return fail(sc.error);
    if (sc.kind != TokenKind::End) return fail("Extra input after operand");
    // Only the first operand's jump modifiers count.
    line.op[1].jumpModifiers = line.op[2].jumpModifiers = 0;
    while (line.count < 3 && line.op[line.count].kind != AsmNone) ++line.count;
    line.endPosition = sc.Position();
    return FrontEnd::Ready;
}

// ---------------------------------------------------------------------------
// Candidate walk.

// Failure reasons of a candidate row, in the order their messages win.
constexpr uint32_t ReasonJumpSize = 1, ReasonWrongNumber = 2, ReasonKind = 4, ReasonSize = 8,
                   ReasonDifferentSizes = 16, ReasonSegment = 32, ReasonRange = 64;

const char* ReasonText(uint32_t reasons) {
    if (reasons & ReasonJumpSize) return "Invalid jump size modifier";
    if (reasons & ReasonWrongNumber) return "Wrong number of operands";
    if (reasons & ReasonKind) return "Command does not support given operands";
    if (reasons & ReasonSize) return "Bad operand size";
    if (reasons & ReasonDifferentSizes) return "Different size of operands";
    if (reasons & ReasonSegment) return "Invalid segment register";
    return "Constant out of expected range";
}

bool HasWidthBit(uint8_t flags) {
    return flags == FlagWidth || flags == FlagWidthSignExtend || flags == FlagWidthBit3 ||
           flags == FlagIo;
}

struct Match {
    uint16_t row;
    int8_t operandSize;
    int8_t addressSize;
};

struct CheckState {
    int operandSize;
    int addressSize;
    bool markerPending;
    bool retry;
    bool hasWidth;
    bool idealBrackets;
};

bool FitsSignedByte(int32_t v) {
    return v >= -128 && v <= 127;
}

uint32_t CheckOperand(uint8_t kind, const AsmOperand& op, bool first, CheckState& s) {
    auto agree = [&](int size) -> uint32_t {
        if (s.operandSize == 0) {
            s.operandSize = size;
        } else if (size != 0 && size != s.operandSize) {
            return ReasonDifferentSizes;
        }
        return 0;
    };
    auto sizeIn = [](int size, int a, int b) { return size == a || size == b; };
    const bool reg = op.kind == AsmRegister, mem = op.kind == AsmMemory;
    const bool constant = op.kind == AsmConstant, mmx = op.kind == AsmMmxRegister;
    const int size = op.byteSize, number = op.indexReg;
    const uint32_t mods = uint32_t(op.jumpModifiers);
    if (first && (kind == NearDest || kind == MemFarDest || kind == JumpShort || kind == JumpNear ||
                  kind == FarPointer))
        s.markerPending = false;
    switch (kind) {
        case RegField:
        case RegInOpcode:
            if (!reg) return ReasonKind;
            if (size == 1 && !s.hasWidth) return ReasonSize;
            return agree(size);
        case Reg32Field:
            if (!reg) return ReasonKind;
            if (size != 4) return ReasonSize;
            return agree(size);
        case Accumulator:
            if (!reg || (number != 0 && number != kWildcard)) return ReasonKind;
            if (size == 1 && !s.hasWidth) return ReasonSize;
            return agree(size);
        case AxOnly:
            if (!reg || (number != 0 && number != kWildcard)) return ReasonKind;
            if (size != 2) return ReasonSize;
            return agree(size);
        case DxPort:
            if (!reg || (number != 2 && number != kWildcard)) return ReasonKind;
            return size != 2 ? ReasonSize : 0u;
        case ClCount:
            if (!reg || (number != 1 && number != kWildcard)) return ReasonKind;
            return size != 1 ? ReasonSize : 0u;
        case FpuTop:
            return op.kind == AsmFpuRegister && (number == 0 || number == kWildcard) ? 0u
                                                                                     : ReasonKind;
        case FpuInOpcode:
            return op.kind == AsmFpuRegister ? 0u : ReasonKind;
        case MmxField:
        case Mmx3dField:
            return mmx ? 0u : ReasonKind;
        case RegMem:
            if (!reg && !mem) return ReasonKind;
            if (size == 1 && !s.hasWidth) return ReasonSize;
            // A memory size the command cannot have would otherwise pick the
            // byte form of a width-bit row.
            if (mem && size != 0 && size != 1 && size != 2 && size != 4) return ReasonSize;
            return agree(size);
        case RegMem8:
            if (!reg && !mem) return ReasonKind;
            return sizeIn(size, 0, 1) ? 0u : ReasonSize;
        case RegMem16:
            if (!reg && !mem) return ReasonKind;
            return sizeIn(size, 0, 2) ? 0u : ReasonSize;
        case RegMem32:
            if (!reg && !mem) return ReasonKind;
            return sizeIn(size, 0, 4) ? 0u : ReasonSize;
        case Reg32Only:
            if (!reg) return ReasonKind;
            return sizeIn(size, 0, 4) ? 0u : ReasonSize;
        case MmxMem:
        case Mmx3dMem:
            if (!mmx && !mem) return ReasonKind;
            return sizeIn(size, 0, 8) ? 0u : ReasonSize;
        case MmxRegOnly:
        case Mmx3dRegOnly:
            if (!mmx) return ReasonKind;
            return sizeIn(size, 0, 8) ? 0u : ReasonSize;
        case NearDest: {
            uint32_t r = (mods & (JumpShortBit | JumpFarBit)) ? ReasonJumpSize : 0u;
            if (!reg && !mem) return r | ReasonKind;
            return r | (sizeIn(size, 0, 4) ? 0u : ReasonSize);
        }
        case MemAny:
            return mem ? 0u : ReasonKind;
        case MemFarPtr:
            if (!mem) return ReasonKind;
            if (!sizeIn(size, 0, 6)) return ReasonSize;
            return agree(4);
        case MemFarDest: {
            uint32_t r = (mods & (JumpShortBit | JumpLongBit | JumpNearBit)) ? ReasonJumpSize : 0u;
            if (!mem) return r | ReasonKind;
            return r | (sizeIn(size, 0, 6) ? 0u : ReasonSize);
        }
        case Mem6:
            if (!mem) return ReasonKind;
            return sizeIn(size, 0, 6) ? 0u : ReasonSize;
        case MemBounds: {
            if (!mem) return ReasonKind;
            int half = size > 1 && !s.idealBrackets ? size / 2 : size;
            return half != 0 && half != s.operandSize ? ReasonDifferentSizes : 0u;
        }
        case MemInt16:
        case Mem16:
            if (!mem) return ReasonKind;
            return sizeIn(size, 0, 2) ? 0u : ReasonSize;
        case MemInt32:
        case MemFloat32:
            if (!mem) return ReasonKind;
            return sizeIn(size, 0, 4) ? 0u : ReasonSize;
        case Mem64:
        case MemFloat64:
            if (!mem) return ReasonKind;
            return sizeIn(size, 0, 8) ? 0u : ReasonSize;
        case MemBcd:
        case MemFloat80:
            if (!mem) return ReasonKind;
            return sizeIn(size, 0, 10) ? 0u : ReasonSize;
        case MemFpuEnv:
        case MemFpuState:
        case MemFxState:
            if (!mem) return ReasonKind;
            return size != 0 ? ReasonSize : 0u;
        case StringSource:
        case StringDest:
            if (!mem || op.baseReg != (kind == StringSource ? 6 : 7) || op.indexReg >= 0 ||
                op.constant != 0 || op.wildConstant)
                return ReasonKind;
            if (kind == StringDest && op.segmentReg >= 0 && op.segmentReg != SegES)
                return ReasonSegment;
            return agree(size);
        case XlatTable:
            return op.kind == AsmXlatTable ? 0u : ReasonKind;
        case Imm:
        case ImmUnsigned:
            return constant ? 0u : ReasonKind;
        case VxdService:
            if (!constant) return ReasonKind;
            if (s.operandSize != 0 && s.operandSize != 4) return ReasonSize;
            s.operandSize = 4;
            return 0;
        case Imm8Signed:
            if (!constant) return ReasonKind;
            return FitsSignedByte(op.constant) ? 0u : ReasonRange;
        case ConstOne:
            return constant && (op.constant == 1 || op.wildConstant) ? 0u : ReasonKind;
        case ShiftCount:
        case Imm8:
            if (!constant) return ReasonKind;
            return op.constant >= -128 && op.constant <= 255 ? 0u : ReasonRange;
        case Imm16:
            if (!constant) return ReasonKind;
            return op.constant >= 0 && op.constant <= 65535 ? 0u : ReasonRange;
        case AbsAddress:
            return mem && op.baseReg < 0 && op.indexReg < 0 ? 0u : ReasonKind;
        case JumpShort:
            return ((mods & (JumpLongBit | JumpFarBit)) ? ReasonJumpSize : 0u) |
                   (constant && !s.retry ? 0u : ReasonKind);
        case JumpNear:
            return ((mods & (JumpShortBit | JumpFarBit)) ? ReasonJumpSize : 0u) |
                   (constant ? 0u : ReasonKind);
        case FarPointer:
            return ((mods & (JumpShortBit | JumpNearBit)) ? ReasonJumpSize : 0u) |
                   (op.kind == AsmFarAddress ? 0u : ReasonKind);
        case SegField:
            if (op.kind != AsmSegmentRegister) return ReasonKind;
            return agree(2);
        case SegInOpcode:
            return op.kind == AsmSegmentRegister ? 0u : ReasonKind;
        case ControlReg:
        case DebugReg:
            if (op.kind != (kind == ControlReg ? AsmControlRegister : AsmDebugRegister))
                return ReasonKind;
            return agree(4);
        default:
            return ReasonKind;
    }
}

// Checks one candidate row; returns its failure reasons (0: a match).
uint32_t CheckRow(const Line& line, const InstructionTemplate& row, CheckState& s) {
    if (row.encodingFlags == FlagWord) s.operandSize = 2;
    s.hasWidth = HasWidthBit(row.encodingFlags);
    const uint8_t kinds[3] = {row.operand1, row.operand2, row.operand3};
    for (int i = 0; i < 3; ++i) {
        if (!IsExplicit(kinds[i])) return line.op[i].kind != AsmNone ? ReasonWrongNumber : 0;
        if (line.op[i].kind == AsmNone) return ReasonWrongNumber;
        uint32_t reasons = CheckOperand(kinds[i], line.op[i], i == 0, s);
        if (s.markerPending) reasons |= ReasonJumpSize;
        if (reasons) return reasons;
    }
    return 0;
}

struct WalkEnd {
    int candidates = 0;  // since the last match
    int fewest = 99, most = -1;
    uint32_t reasons = 0;  // of the last candidate
};

struct WalkContext {
    const Line& line;
    const NameEntry* begin;
    const NameEntry* end;
    Dialect dialect;
    const DisplayOptions& options;
};

// Walks the candidates; the matches numbered first..first+count-1 are stored
// in `out`. Returns how many were stored; when fewer than `count`, the walk
// reached the terminator and `tail` says why the next attempt fails.
int Walk(const WalkContext& c, bool retry, int first, int count, Match* out, WalkEnd& tail) {
    tail = {};
    bool markerPending = c.line.op[0].jumpModifiers != 0;
    int matchIndex = 0, stored = 0;
    for (const NameEntry* e = c.begin; e != c.end; ++e) {
        if (!RowInDialect(e->row, c.dialect)) continue;
        const InstructionTemplate& row = InstructionTable[e->row];
        ++tail.candidates;
        int n = e->explicitOperands;
        tail.fewest = std::min(tail.fewest, n);
        tail.most = std::max(tail.most, n);
        int size = e->size ? e->size : (c.options.SizeSuffixMode == 0 ? 2 : 4);
        CheckState s{0, 4, markerPending, retry, false, c.options.IdealBrackets != 0};
        if (e->pattern == Pattern::OperandSize) s.operandSize = size;
        if (e->pattern == Pattern::AddressSize) s.addressSize = size;
        tail.reasons = CheckRow(c.line, row, s);
        markerPending = s.markerPending;
        if (tail.reasons) continue;
        if (matchIndex >= first) {
            out[stored++] = {e->row, int8_t(s.operandSize), int8_t(s.addressSize)};
            if (stored == count) return stored;
        }
        ++matchIndex;
        tail.candidates = 0;
    }
    return stored;
}

// Why the walk found no (further) match: with no candidate since the last
// match the command is unknown (position after the mnemonic).
Failure WalkFailure(const Line& line, const WalkEnd& tail) {
    if (tail.candidates == 0) return {"Unrecognized command", line.afterMnemonic};
    const char* message;
    if (tail.fewest >= 1 && line.count < tail.fewest) {
        message = "Too few operands";
    } else if (tail.most < 3 && line.count > tail.most) {
        message = "Too many operands";
    } else if (tail.candidates == 1) {
        message = ReasonText(tail.reasons);
    } else {
        message = "Command does not support given operands";
    }
    return {message, line.endPosition};
}

// ---------------------------------------------------------------------------
// Encoding of the chosen row.

enum class EncodeStatus { Done, Retry, Failed };

struct Encoding {
    EncodedInstruction out;
    const char* message = nullptr;  // on failure
    bool jumpMessage = false;       // the out-of-range text needs the mnemonic
    int usedSelector = 0;           // selector bits that changed something
};

bool FitsImmediate(uint32_t value, int size) {
    if (size >= 4) return true;
    uint32_t high = value >> (8 * size);
    uint32_t ones = 0xFFFFFFFFu >> (8 * size);
    return high == 0 || high == ones;
}

EncodeStatus Encode(const Line& line, const Match& match, int selector, uint32_t address,
                    bool retry, Encoding& enc) {
    const InstructionTemplate& row = InstructionTable[match.row];
    int operandSize = match.operandSize, addressSize = match.addressSize;
    auto fail = [&](const char* message) {
        enc.message = message;
        return EncodeStatus::Failed;
    };

    uint8_t cmd[8] = {}, cmdMask[8] = {};
    for (int b = 0; b < 4; ++b) {
        cmd[b] = uint8_t((row.matchCode & row.matchMask) >> (8 * b));
        cmdMask[b] = uint8_t(row.matchMask >> (8 * b));
    }
    int last = row.opcodeLength - 1 + (line.rep ? 1 : 0);
    int opcodeBytes = last + 1;
    // A row that fixes the byte after its opcode carries its ModRM (SFENCE).
    bool modrm = opcodeBytes < 4 && cmdMask[opcodeBytes] != 0;
    uint8_t modrmValue = cmd[opcodeBytes & 7], modrmMask = cmdMask[opcodeBytes & 7];
    bool regFieldSet = false;
    bool sib = false;
    uint8_t sibValue = 0, sibMask = 0;
    int dispSize = 0;
    uint32_t disp = 0;
    bool dispWild = false;
    uint8_t imm[8], immMask[8];
    int immSize = 0;
    int jumpSize = 0;
    uint32_t jumpDest = 0;
    bool jumpWild = false;
    int segPrefix = -1;

    auto addImmediate = [&](uint32_t value, int size, bool wild) {
        for (int i = 0; i < size && immSize < 8; ++i) {
            imm[immSize] = uint8_t(value >> (8 * i));
            immMask[immSize++] = wild ? 0 : 0xFF;
        }
    };

    if (HasWidthBit(row.encodingFlags)) {
        uint8_t bit = row.encodingFlags == FlagWidthBit3 ? 0x08 : 0x01;
        if (operandSize == 0) return fail("Please specify operand size");
        if (operandSize == 2 || operandSize == 4) cmd[last] |= bit;
        cmdMask[last] |= bit;
    }

    const uint8_t kinds[3] = {row.operand1, row.operand2, row.operand3};
    const int explicitCount = ExplicitCount(row);

    auto encodeMemory = [&](const AsmOperand& op) -> bool {
        int base = op.baseReg, index = op.indexReg, scale = op.scaleFactor;
        disp = uint32_t(op.constant);
        dispWild = op.wildConstant != 0;
        const int seg = op.segmentReg;
        const bool shortFits = FitsSignedByte(op.constant) || dispWild;
        modrm = true;
        auto dispMod = [&]() -> uint8_t {
            if (shortFits) enc.usedSelector |= SelectShortDisplacement;
            if ((selector & SelectShortDisplacement) && shortFits) {
                dispSize = 1;
                return 0x40;
            }
            dispSize = 4;
            return 0x80;
        };
        if (base < 0 && index < 0) {
            modrmValue = uint8_t((modrmValue & 0x38) | 0x05);
            modrmMask |= 0xC7;
            dispSize = 4;
            if (int prefix = SegmentPrefix(seg, -1); prefix >= 0) segPrefix = prefix;
            return true;
        }
        if (index < 0 && base != kEsp) {
            uint8_t mod = 0;
            if (disp != 0 || dispWild || base == kEbp) mod = dispMod();
            modrmValue = uint8_t((modrmValue & 0x38) | mod);
            modrmMask |= 0xC0;
            if (base < kWildcard) {
                modrmValue |= uint8_t(base);
                modrmMask |= 0x07;
            }
            if (int prefix = SegmentPrefix(seg, base); prefix >= 0) segPrefix = prefix;
            return true;
        }
        if (base == kEbp && index >= 0 && scale == 1 && disp == 0 && !dispWild)
            std::swap(base, index);
        if (index == kEsp && scale == 1) std::swap(base, index);
        if (base < 0 && index >= 0 && scale == 2 && FitsSignedByte(op.constant) && !dispWild) {
            base = index;
            scale = 1;
        }
        if (index == kEsp) {
            enc.message = "Invalid indexing mode";
            return false;
        }
        uint8_t mod;
        if (base < 0) {
            mod = 0;
            dispSize = 4;
        } else if (disp == 0 && !dispWild && base != kEbp) {
            mod = 0;
        } else {
            mod = dispMod();
        }
        modrmValue = uint8_t((modrmValue & 0x38) | mod | 0x04);
        modrmMask |= 0xC7;
        sib = true;
        uint8_t scaleBits = scale == 2 ? 1 : scale == 4 ? 2 : scale == 8 ? 3 : 0;
        sibValue =
            uint8_t(scaleBits << 6 | (index < 0 ? 4 : index & 7) << 3 | (base < 0 ? 5 : base & 7));
        sibMask = uint8_t(0xC0 | (index == kWildcard ? 0 : 0x38) | (base == kWildcard ? 0 : 0x07));
        if (int prefix = SegmentPrefix(seg, base); prefix >= 0) segPrefix = prefix;
        return true;
    };

    for (int i = 0; i < explicitCount; ++i) {
        const AsmOperand& op = line.op[i];
        const int number = op.indexReg;
        switch (kinds[i]) {
            case RegField:
            case Reg32Field:
            case MmxField:
            case Mmx3dField:
            case ControlReg:
            case DebugReg:
                modrm = true;
                regFieldSet = true;
                if (number < kWildcard) {
                    modrmValue = uint8_t((modrmValue & ~0x38) | number << 3);
                    modrmMask |= 0x38;
                }
                break;
            case RegInOpcode:
            case FpuInOpcode:
                if (number < kWildcard) {
                    cmd[last] = uint8_t((cmd[last] & ~0x07) | number);
                    cmdMask[last] |= 0x07;
                }
                break;
            case RegMem:
            case RegMem8:
            case RegMem16:
            case RegMem32:
            case Reg32Only:
            case MmxMem:
            case MmxRegOnly:
            case Mmx3dMem:
            case Mmx3dRegOnly:
            case NearDest:
                if (op.kind == AsmRegister || op.kind == AsmMmxRegister) {
                    modrm = true;
                    modrmValue = uint8_t((modrmValue & 0x38) | 0xC0);
                    modrmMask |= 0xC0;
                    if (number < kWildcard) {
                        modrmValue |= uint8_t(number);
                        modrmMask |= 0x07;
                    }
                    break;
                }
                [[fallthrough]];
            case MemAny:
            case MemFarPtr:
            case MemFarDest:
            case Mem6:
            case MemBounds:
            case MemInt16:
            case Mem16:
            case MemInt32:
            case Mem64:
            case MemBcd:
            case MemFloat32:
            case MemFloat64:
            case MemFloat80:
            case MemFpuEnv:
            case MemFpuState:
            case MemFxState:
                if (!encodeMemory(op)) return EncodeStatus::Failed;
                break;
            case StringSource:
            case XlatTable:
                if (int prefix = SegmentPrefix(op.segmentReg, -1); prefix >= 0) segPrefix = prefix;
                break;
            case Imm:
            case ImmUnsigned:
            case VxdService: {
                if (operandSize == 0 && explicitCount == 1 &&
                    (row.encodingFlags == FlagSignExtend ||
                     row.encodingFlags == FlagWidthSignExtend))
                    operandSize = 4;
                if (operandSize == 0) return fail("Please specify operand size");
                int size = operandSize;
                if (row.encodingFlags == FlagSignExtend ||
                    row.encodingFlags == FlagWidthSignExtend) {
                    cmdMask[last] |= 0x02;
                    bool fits = FitsSignedByte(op.constant) || op.wildConstant;
                    if (operandSize >= 2 && fits) {
                        enc.usedSelector |= SelectShortImmediate;
                        if (selector & SelectShortImmediate) {
                            size = 1;
                            cmd[last] |= 0x02;
                        }
                    }
                }
                if (!FitsImmediate(uint32_t(op.constant), size))
                    return fail("Constant does not fit into operand");
                addImmediate(uint32_t(op.constant), size, op.wildConstant);
                break;
            }
            case Imm8Signed:
            case ShiftCount:
            case Imm8:
                if (!FitsImmediate(uint32_t(op.constant), 1))
                    return fail("Constant does not fit into operand");
                addImmediate(uint32_t(op.constant), 1, op.wildConstant);
                break;
            case Imm16:
                if (!FitsImmediate(uint32_t(op.constant), 2))
                    return fail("Constant does not fit into operand");
                addImmediate(uint32_t(op.constant), 2, op.wildConstant);
                break;
            case AbsAddress:
                if (int prefix = SegmentPrefix(op.segmentReg, -1); prefix >= 0) segPrefix = prefix;
                dispSize = 4;
                disp = uint32_t(op.constant);
                dispWild = op.wildConstant != 0;
                break;
            case JumpShort:
            case JumpNear:
                jumpSize = kinds[i] == JumpShort ? 1 : 4;
                jumpDest = uint32_t(op.constant);
                jumpWild = op.wildConstant != 0;
                break;
            case FarPointer:
                dispSize = 4;
                disp = uint32_t(op.constant);
                dispWild = op.wildConstant != 0;
                if (!FitsImmediate(uint32_t(op.segmentReg), 2))
                    return fail("Constant does not fit into operand");
                addImmediate(uint32_t(op.segmentReg), 2, op.wildConstant);
                break;
            case SegField:
                modrm = true;
                regFieldSet = true;
                modrmValue = uint8_t((modrmValue & ~0x38) | number << 3);
                modrmMask |= 0x38;
                break;
            case SegInOpcode: {
                bool push = (row.commandType & ClassMask) == ClassPush;
                if (number == SegFS || number == SegGS) {
                    cmd[0] = 0x0F;
                    cmd[1] = uint8_t((number == SegFS ? 0xA0 : 0xA8) | (push ? 0 : 1));
                    cmdMask[0] = cmdMask[1] = 0xFF;
                    opcodeBytes = 2;
                } else if (number >= SegES && number <= SegDS) {
                    if (!push && number == SegCS) return fail("Unable to POP CS");
                    // The one-byte forms, whichever of the rows was chosen.
                    cmd[0] = uint8_t((push ? 0x06 : 0x07) | number << 3);
                    cmdMask[0] = 0xFF;
                    opcodeBytes = 1;
                } else {
                    return fail("Internal Assembler error");
                }
                last = opcodeBytes - 1;
                break;
            }
            case Accumulator:
            case AxOnly:
            case DxPort:
            case ClCount:
            case FpuTop:
            case StringDest:
            case ConstOne:
                break;
            default:
                return fail("Internal Assembler error");
        }
    }

    // A reg field no operand fills and the row leaves open (SETcc) is 0, and
    // fixed: it is part of the command, not a wildcard.
    if (modrm && !regFieldSet) modrmMask |= 0x38;

    if ((row.commandType & ClassMask) == Class3dNow)
        addImmediate((row.matchCode >> 16) & 0xFF, 1, false);

    // Prefixes.
    uint8_t prefixes[4];
    int prefixCount = 0;
    if (line.lock) prefixes[prefixCount++] = 0xF0;
    if (operandSize == 2 && row.encodingFlags != FlagWord) prefixes[prefixCount++] = 0x66;
    if (addressSize == 2) prefixes[prefixCount++] = 0x67;
    if (segPrefix >= 0) {
        static constexpr uint8_t kSegmentPrefix[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};
        if (segPrefix > SegGS) return fail("Internal Assembler error");
        prefixes[prefixCount++] = kSegmentPrefix[segPrefix];
    }

    int total =
        prefixCount + opcodeBytes + (modrm ? 1 : 0) + (sib ? 1 : 0) + dispSize + immSize + jumpSize;
    if (total > 16) return fail("Internal Assembler error");

    EncodedInstruction& out = enc.out;
    int n = 0;
    auto put = [&](uint8_t value, uint8_t mask) {
        out.bytes[n] = value;
        out.byteMask[n++] = mask;
    };
    for (int i = 0; i < prefixCount; ++i) put(prefixes[i], 0xFF);
    for (int i = 0; i < opcodeBytes; ++i) put(cmd[i], cmdMask[i]);
    if (modrm) put(modrmValue, modrmMask);
    if (sib) put(sibValue, sibMask);
    for (int i = 0; i < dispSize; ++i) put(uint8_t(disp >> (8 * i)), dispWild ? 0 : 0xFF);
    for (int i = 0; i < immSize; ++i) put(imm[i], immMask[i]);
    out.jumpFieldPosition = n;
    out.jumpFieldSize = jumpSize;
    out.jumpDisplacement = 0;
    if (jumpSize) {
        uint32_t displacement = jumpDest - uint32_t(total);
        out.jumpDisplacement = int32_t(displacement);
        uint32_t field = 0;
        if (address != 0) {
            field = displacement - address;
            if (jumpSize == 1 && !jumpWild && !FitsSignedByte(int32_t(field))) {
                uint32_t mods = uint32_t(line.op[0].jumpModifiers);
                if ((mods & (JumpShortBit | JumpLongBit)) || retry) {
                    enc.jumpMessage = true;
                    return EncodeStatus::Failed;
                }
                return EncodeStatus::Retry;
            }
        }
        for (int i = 0; i < jumpSize; ++i) put(uint8_t(field >> (8 * i)), jumpWild ? 0 : 0xFF);
    }
    out.length = n;
    return EncodeStatus::Done;
}

// ---------------------------------------------------------------------------

void SetText(char* errorText, const char* message) {
    size_t n = std::min(std::strlen(message), kAsmErrorTextSize - 1);
    std::memcpy(errorText, message, n);
    errorText[n] = '\0';
}

void SetFailure(char* errorText, const Line& line, const Encoding& enc) {
    if (enc.jumpMessage) {
        std::snprintf(errorText, kAsmErrorTextSize, "Relative jump out of range, use %s LONG form",
                      line.mnemonic);
    } else {
        SetText(errorText, enc.message);
    }
}

void ClearResult(EncodedInstruction& result) {
    result.length = 0;
    result.jumpFieldSize = 0;
    result.jumpDisplacement = 0;
    result.jumpFieldPosition = 0;
}

// Outcome of one (attempt, selector) pair on an already read line.
struct Outcome {
    bool ok = false;
    Encoding enc;
    Failure failure;  // when !ok (message may be null: see enc)
};

// The first walk's matches, and the retry walk's, computed once per line.
struct Search {
    const WalkContext& context;
    uint32_t address;
    Match matches[8];
    int matchCount = 0;
    WalkEnd tail;
    bool retryDone = false;
    Match retryMatches[8];
    int retryCount = 0;
    WalkEnd retryTail;

    Search(const WalkContext& c, uint32_t a) : context(c), address(a) {
        matchCount = Walk(c, false, 0, 8, matches, tail);
    }

    Outcome Run(int attempt, int selector) {
        Outcome o;
        const Line& line = context.line;
        if (attempt >= matchCount) {
            o.failure = WalkFailure(line, tail);
            return o;
        }
        EncodeStatus st = Encode(line, matches[attempt], selector, address, false, o.enc);
        if (st == EncodeStatus::Retry) {
            if (!retryDone) {
                retryCount = Walk(context, true, 0, 8, retryMatches, retryTail);
                retryDone = true;
            }
            if (attempt >= retryCount) {
                o.failure = WalkFailure(line, retryTail);
                return o;
            }
            o.enc = Encoding{};
            st = Encode(line, retryMatches[attempt], selector, address, true, o.enc);
        }
        if (st != EncodeStatus::Done) {
            o.failure = {nullptr, line.endPosition};
            return o;
        }
        o.ok = true;
        return o;
    }
};

}  // namespace

int32_t AssembleInstruction(const char* source, uint32_t address, EncodedInstruction* result,
                            int attempt, int selector, char* errorText, Dialect dialect,
                            const DisplayOptions& options) {
    if (!source || !result || !errorText) {
        if (errorText) SetText(errorText, "Internal QUIVLEX error");
        if (result) ClearResult(*result);
        return 0;
    }
    ClearResult(*result);
    errorText[0] = '\0';
    Line line;
    Failure failure;
    switch (ReadLine(source, line, failure)) {
        case FrontEnd::Empty:
            return 0;
        case FrontEnd::Failed:
            SetText(errorText, failure.message);
            return -failure.position;
        case FrontEnd::Ready:
            break;
    }
    auto [begin, end] = Names().Find(std::string_view(line.mnemonic, line.mnemonicLength));
    WalkContext context{line, begin, end, dialect, options};
    // A negative attempt never counts down to a match.
    const int first = attempt < 0 ? INT_MAX : attempt;
    bool retry = false;
    for (;;) {
        Match match;
        WalkEnd tail;
        if (Walk(context, retry, first, 1, &match, tail) == 0) {
            failure = WalkFailure(line, tail);
            SetText(errorText, failure.message);
            return -failure.position;
        }
        Encoding enc;
        EncodeStatus st = Encode(line, match, selector, address, retry, enc);
        if (st == EncodeStatus::Retry) {
            retry = true;
            continue;
        }
        if (st == EncodeStatus::Failed) {
            SetFailure(errorText, line, enc);
            return -line.endPosition;
        }
        *result = enc.out;
        return result->length;
    }
}

const char* AssembleShortest(const char* source, uint32_t address, bool rejectWildcards,
                             EncodedInstruction& result, char* errorText, Dialect dialect,
                             const DisplayOptions& options, int32_t* status) {
    int32_t dummy;
    if (!status) status = &dummy;
    if (!source || !errorText) {
        *status = AssembleInstruction(source, address, &result, 0, 0, errorText, dialect, options);
        return errorText;
    }
    ClearResult(result);
    errorText[0] = '\0';
    Line line;
    Failure failure;
    switch (ReadLine(source, line, failure)) {
        case FrontEnd::Empty:
            *status = 0;
            return errorText;
        case FrontEnd::Failed:
            SetText(errorText, failure.message);
            *status = -failure.position;
            return errorText;
        case FrontEnd::Ready:
            break;
    }
    auto [begin, end] = Names().Find(std::string_view(line.mnemonic, line.mnemonicLength));
    WalkContext context{line, begin, end, dialect, options};
    Search search(context, address);

    // Selectors 4..7 repeat 0..3, and a selector bit that changed nothing
    // repeats selector 0; a bit that did change something always shortens
    // the command, so per attempt the first shortest selector is exactly the
    // set of bits that mattered.
    Outcome best;
    Outcome first;
    auto consider = [&](const Outcome& o) {
        if (o.ok && (!best.ok || o.enc.out.length < best.enc.out.length)) best = o;
    };
    for (int attempt = 0; attempt < 8; ++attempt) {
        Outcome o = search.Run(attempt, 0);
        if (!o.ok) {
            if (attempt == 0) first = o;
            break;
        }
        consider(o);
        if (o.enc.usedSelector) consider(search.Run(attempt, o.enc.usedSelector));
    }
    if (!best.ok) {
        if (first.failure.message) {
            SetText(errorText, first.failure.message);
        } else {
            SetFailure(errorText, line, first.enc);
        }
        *status = -first.failure.position;
        return errorText;
    }
    result = best.enc.out;
    *status = result.length;
    if (rejectWildcards) {
        for (int i = 0; i < result.length; ++i) {
            if (result.byteMask[i] != 0xFF) {
                SetText(errorText, "Wildcards not supported here");
                ClearResult(result);
                *status = -line.endPosition;
                return errorText;
            }
        }
    }
    return nullptr;
}

}  // namespace x86
