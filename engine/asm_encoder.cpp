/*
 * Assembles one line of x86 text into command bytes, a per-byte mask (0xFF for fixed bits, open
 * bits for wildcards) and the position and displacement of any relative jump field. A name index,
 * built once, maps each upper-case mnemonic to its candidate rows of the classic, modern and VEX
 * tables in table order. ReadLine parses the prefixes, the mnemonic and the operands. A
 * CandidateWalk checks rows against the operands until a row matches, and Encoder turns that match
 * into prefixes, opcode, ModRM, SIB, displacement, immediate and jump bytes. LineAssembler reads a
 * line once and serves repeated calls by attempt (which match) and selector (short displacement or
 * immediate forms), with a second walk for short jumps that cannot reach.
 */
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

// Register numbers as ModRM and SIB encode them (ESP 4, EBP 5). 8 marks a wildcard register, whose
// bits the encoder leaves open in the mask.
constexpr int kEsp = 4, kEbp = 5, kWildcard = 8;

// The prefix an explicit segment needs, or -1: none when it is the default of
// the base register (SS for ESP and EBP, DS for the others and without a
// base); a wildcard base has no known default.
int SegmentPrefix(int seg, int base) {
    // No explicit segment needs no prefix.
    if (seg < 0) return -1;
    // With a wildcard base the default is unknown, so an explicit segment always gets its prefix.
    if (base == kWildcard) return seg;
    // SS:[EBP] gives -1, while SS:[EAX] gives SS, because EAX's default is DS.
    int defaultSeg = base < 0 ? SegDS : Addressing32[base].defaultSegment;
    return seg != defaultSeg ? seg : -1;
}

// ---------------------------------------------------------------------------
// Mnemonic index: every name a row accepts, with the size it selects.

bool IsExplicit(uint8_t kind) {
    // Kinds at or above FirstImplicit are implied by the opcode and never typed.
    return kind != NoOperand && kind < FirstImplicit;
}

// Typed operands of VEX rows that the row names by position, not by kind.
constexpr uint8_t KindVexVvvv = 120, KindVexIs4 = 121;
// The two VEX pseudo-kinds must not collide with any table kind and must still count as explicit.
static_assert(MemVsib64 < KindVexVvvv && KindVexIs4 < FirstImplicit);

// Row numbers of the name index: classic rows, modern rows, then VEX rows.
size_t VexFirstRow() {
    // Entries with a row at or above this value index VexTable.
    return kInstructionRows + ModernTable.size();
}

// Counts the leading typed kinds and stops at the first implicit or empty one, so a classic row
// has at most 3.
int ExplicitCount(const InstructionTemplate& row) {
    const uint8_t kinds[3] = {row.operand1, row.operand2, row.operand3};
    int n = 0;
    while (n < 3 && IsExplicit(kinds[n])) ++n;
    return n;
}

// Set from the mnemonic text: '&' marks names whose size letter picks the operand size, '$' the
// address size.
enum class Pattern : uint8_t { Plain, OperandSize, AddressSize };

constexpr uint8_t SetClassic = 1, SetModern = 2, SetBoth = 3;

// What the candidate walk reads of a row, beside the name, so it does not
// have to visit the table.
struct NameEntry {
    // Row number over classic, modern and VEX rows; see VexFirstRow.
    uint16_t row;
    Pattern pattern;
    uint8_t size;  // 2 or 4; 0 when the size letter was left out
    // For a VEX row, the count of kinds placed by AddVexRow, pseudo-kinds included.
    uint8_t explicitOperands;
    // The row's encoding flags, read by CheckRow for FlagWord and width-bit rows.
    uint8_t encodingFlags;
    uint8_t sets;      // the instruction sets that read the name
    bool wait;         // a WAIT goes first (FSTSW, where the row is the no-wait form)
    uint8_t kinds[4];  // in the order they are typed
};

const VexTemplate* VexRowOf(const NameEntry& e) {
    return e.row >= VexFirstRow() ? &VexTable[e.row - VexFirstRow()] : nullptr;
}

// Intel's condition names the table does not list, and RET for RETN: the
// modern set reads them too.
constexpr std::pair<const char*, const char*> kModernAliases[] = {
    {"JB", "JNAE"},       {"JNB", "JAE"},       {"SETB", "SETNAE"}, {"SETNB", "SETAE"},
    {"CMOVB", "CMOVNAE"}, {"CMOVNB", "CMOVAE"}, {"RETN", "RET"},
};

// Every accepted name is collected and stably sorted, so one name's entries keep table order,
// which is the order the walk tries them. Each distinct name becomes a key whose rows are
// entries_[starts_[i], starts_[i+1]). slots_ is a linear-probing hash table from a name's hash to
// its key index.
class NameIndex {
  public:
    NameIndex() {
        std::vector<std::pair<std::string, NameEntry>> names;
        // Classic and modern rows go through AddRow, VEX rows through AddVexRow.
        for (size_t row = 0; row < VexFirstRow(); ++row) AddRow(row, names);
        for (size_t v = 0; v < VexTable.size(); ++v) AddVexRow(v, names);
        // Stable, so equal names stay in insertion order, which is table order.
        std::stable_sort(names.begin(), names.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Only the previous entry of the same name is compared. When it has the same row, wait and
        // kinds, the two merge by OR-ing their sets instead of adding a second candidate.
        for (const auto& [name, entry] : names) {
            if (keys_.empty() || keys_.back() != name) {
                keys_.push_back(name);
                starts_.push_back(uint32_t(entries_.size()));
            } else if (const NameEntry& last = entries_.back();
                       last.row == entry.row && last.wait == entry.wait &&
                       std::equal(last.kinds, last.kinds + 4, entry.kinds)) {
                entries_.back().sets |= entry.sets;  // one row accepts a name once
                continue;
            }
            entries_.push_back(entry);
        }
        // Closing start, so starts_[i + 1] exists for the last key too.
        starts_.push_back(uint32_t(entries_.size()));
        // A power of two at least four times the key count and at least 16, so the load stays at
        // or below 1/4 and `& (slots - 1)` replaces a modulo; 1000 keys give 4096 slots.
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
        // Probing stops at the first empty slot. The load of at most 1/4 guarantees empty slots,
        // so the loop ends for any name.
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
        const InstructionTemplate& t = RowAt(row);
        std::string_view text = t.mnemonic;
        // Classic-table rows are read by both sets; rows of ModernTable only by the modern set.
        const uint8_t sets = row < kInstructionRows ? SetBoth : SetModern;
        auto add = [&](std::string name, Pattern pattern, uint8_t size, uint8_t inSets, bool wait,
                       bool swap) {
            // Typed names are compared in upper case (the table writes VxDCall).
            for (char& c : name)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            // The fourth kind is NoOperand for every table row; only VEX rows use it.
            NameEntry e{
                uint16_t(row),   pattern, size, uint8_t(ExplicitCount(t)),
                t.encodingFlags, inSets,  wait, {t.operand1, t.operand2, t.operand3, NoOperand}};
            // Used for the extra XCHG entry below, whose typed order is the reverse of the row's.
            if (swap) std::swap(e.kinds[0], e.kinds[1]);
            names.push_back({std::move(name), e});
        };
        // An empty mnemonic or one without a leading '&' or '$' has no size pattern.
        Pattern pattern = text.empty() || (text[0] != '&' && text[0] != '$') ? Pattern::Plain
                          : text[0] == '&'                                   ? Pattern::OperandSize
                                                                             : Pattern::AddressSize;
        // Called once per accepted name with the size its letter selects (2, 4 or 0).
        ForEachAcceptedName(text, [&](std::string name, int size) {
            // The classic FSTSW rows are the no-wait forms: the modern set
            // gives FSTSW its WAIT, and reads FNSTSW from its own rows.
            if (sets == SetBoth && name == "FSTSW") {
                add(name, pattern, uint8_t(size), SetClassic, false, false);
                add(name, pattern, uint8_t(size), SetModern, true, false);
                return;
            }
            // The alias's target is added as an extra modern-set name of the same row.
            for (const auto& [from, to] : kModernAliases)
                if (name == from) add(to, pattern, uint8_t(size), SetModern, false, false);
            add(std::move(name), pattern, uint8_t(size), sets, false, false);
        });
        // XCHG r32,EAX has the one-byte form too.
        if (t.operand1 == Accumulator && t.operand2 == RegInOpcode)
            add("XCHG", pattern, 0, SetModern, false, true);
        // The cache hints read no data: BYTE PTR, as other assemblers write them.
        if (sets == SetBoth && t.operand1 == Mem64 && text.starts_with("PREFETCH")) {
            add(std::string(text), pattern, 0, SetModern, false, false);
            names.back().second.kinds[0] = Mem8;
        }
    }

    // A VEX row's operands in the order they are typed: vvvv and an is4
    // register have their places beside the kinds the row lists.
    static void AddVexRow(size_t index, std::vector<std::pair<std::string, NameEntry>>& names) {
        // vvvv goes before all listed kinds (VexFirst), after the first (VexSecond) or after the
        // second (VexLast), and an is4 register goes last. Listed kinds xmm, xmm/mem with
        // VexSecond type as xmm, vvvv, xmm/mem. put drops anything past four.
        const VexTemplate& v = VexTable[index];
        NameEntry e{uint16_t(VexFirstRow() + index), Pattern::Plain, 0, 0, 0, SetModern, false, {}};
        int n = 0;
        auto put = [&](uint8_t kind) {
            if (n < 4) e.kinds[n++] = kind;
        };
        if (v.vvvv == VexFirst) put(KindVexVvvv);
        for (int i = 0; i < 4 && v.operands[i]; ++i) {
            put(v.operands[i]);
            if ((i == 0 && v.vvvv == VexSecond) || (i == 1 && v.vvvv == VexLast)) put(KindVexVvvv);
        }
        if (v.flags & VexIs4) put(KindVexIs4);
        // The number of kinds placed, pseudo-kinds included.
        e.explicitOperands = uint8_t(n);
        names.push_back({std::string(v.mnemonic), e});
    }

    // FNV-1a over the bytes. The final fold mixes high bits into the low ones, since the slot
    // index keeps only those.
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
    // A function-local static, built on the first call; C++ makes that initialization thread-safe.
    static const NameIndex index;
    return index;
}

// ---------------------------------------------------------------------------
// Front end: prefixes, mnemonic and operands of one line.

struct Line {
    AsmOperand op[4];        // the fourth only in the modern set (VEX)
    // Leading operands that are not AsmNone; ExpandPredicate may add one.
    int count = 0;           // typed operands
    char mnemonic[24] = {};  // upper case, with its REP word
    int mnemonicLength = 0;
    // 0 when no REP word was typed; ExpandPredicate and the REP fallback rely on that.
    int nameOffset = 0;  // where the name starts after the REP word
    bool lock = false;
    bool rep = false;
    uint8_t extraPrefix = 0;  // F3/F2 of a REP, REPNE or BND the command has no row for
    // Error positions: after the mnemonic for an unknown command, the end of the line for all
    // later failures.
    int afterMnemonic = 0;
    int endPosition = 0;
};

struct Failure {
    // A line that fails with an empty message at 0 makes Deliver return 0, the same status as an
    // empty line.
    const char* message = "";  // an empty line fails with "" at 0
    int position = 0;
    bool longForm = false;  // the out-of-range jump text, which names the mnemonic
};

// Empty lines yield a Failure with its defaults.
enum class FrontEnd { Empty, Ready, Failed };

// `end` is nullptr for a line that ends at its NUL.
FrontEnd ReadLine(const char* source, const char* end, int maxOperands, Line& line,
                  Failure& failure) {
    AsmScanner sc;
    sc.Start(source, end);
    sc.Scan(true);
    // No token at all: an empty line, reported through the default Failure.
    if (sc.kind == TokenKind::End) return FrontEnd::Empty;
    auto fail = [&](const char* message) {
        failure = {message, sc.Position()};
        return FrontEnd::Failed;
    };
    TokenKind rep = TokenKind::End;
    // REP-family words and LOCK may come in any order, each at most once; REP REPNE fails as a
    // duplicate.
    for (;;) {
        if (sc.kind == TokenKind::Rep || sc.kind == TokenKind::Repe ||
            sc.kind == TokenKind::Repne || sc.kind == TokenKind::Bnd) {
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
    // The REP word stays part of the mnemonic, so "REP MOVSB" is looked up as that whole name.
    const char* word = rep == TokenKind::Rep     ? "REP "
                       : rep == TokenKind::Repe  ? "REPE "
                       : rep == TokenKind::Repne ? "REPNE "
                       : rep == TokenKind::Bnd   ? "BND "
                                                 : "";
    int n = 0;
    for (; word[n]; ++n) line.mnemonic[n] = word[n];
    line.nameOffset = n;
    line.rep = n > 0;
    // Upper-cases ASCII a to z, the form the index stores.
    for (char c : sc.text) line.mnemonic[n++] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    line.mnemonic[n] = '\0';
    line.mnemonicLength = n;
    line.afterMnemonic = sc.Position();

    // The first operand is always parsed. At the operand limit a further comma is left unread and
    // fails as extra input.
    sc.Scan(false);
    ParseOperand(sc, line.op[0]);
    int parsed = 1;
    while (sc.IsPunct(',') && parsed < maxOperands) {
        sc.Scan(false);
        ParseOperand(sc, line.op[parsed++]);
    }
    if (sc.kind == TokenKind::Error) return fail(sc.error);
    if (sc.kind != TokenKind::End) return fail("Extra input after operand");
    // Only the first operand's jump modifiers count.
    line.op[1].jumpModifiers = line.op[2].jumpModifiers = line.op[3].jumpModifiers = 0;
    while (line.count < 4 && line.op[line.count].kind != AsmNone) ++line.count;
    // Position of the line's end, used by most later failures.
    line.endPosition = sc.Position();
    return FrontEnd::Ready;
}

// ---------------------------------------------------------------------------
// Candidate walk.

// Failure reasons of a candidate row, in the order their messages win.
constexpr uint32_t ReasonJumpSize = 1, ReasonWrongNumber = 2, ReasonKind = 4, ReasonSize = 8,
                   ReasonDifferentSizes = 16, ReasonSegment = 32, ReasonRange = 64;

// Picks the highest-priority bit; with none of the listed bits, for instance only ReasonRange, the
// range message is used.
const char* ReasonText(uint32_t reasons) {
    if (reasons & ReasonJumpSize) return "Invalid jump size modifier";
    if (reasons & ReasonWrongNumber) return "Wrong number of operands";
    if (reasons & ReasonKind) return "Command does not support given operands";
    if (reasons & ReasonSize) return "Bad operand size";
    if (reasons & ReasonDifferentSizes) return "Different size of operands";
    if (reasons & ReasonSegment) return "Invalid segment register";
    return "Constant out of expected range";
}

// Rows whose opcode carries a width bit that picks between byte and full size; only these accept
// byte registers and byte immediates.
bool HasWidthBit(uint8_t flags) {
    return flags == FlagWidth || flags == FlagWidthSignExtend || flags == FlagWidthBit3 ||
           flags == FlagIo;
}

// The match carries the operand and address sizes that CheckRow settled, for the Encoder to start
// from.
struct Match {
    uint16_t row;
    int8_t operandSize;
    int8_t addressSize;
    int8_t vexL;  // VEX.L of a VEX row
    const NameEntry* entry;
};

// operandSize is 0 until an operand or the row fixes it, and addressSize starts at 4.
// markerPending holds the first operand's jump modifiers until a jump kind consumes them; retry
// means short jumps are refused.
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

// A 16-bit constant whose value is a sign-extended byte (0FF80..0FFFF, as the
// decoder prints it) fits the byte forms of 16-bit operands.
bool FitsSignedByte(int32_t v, int operandSize) {
    // 0FFF0 with a 16-bit operand counts as -16 and fits; with a 32-bit operand it does not.
    return FitsSignedByte(v) || (operandSize == 2 && v >= 0xFF80 && v <= 0xFFFF);
}

// Returns the reason bits for one typed operand against one row kind. agree() records the first
// non-zero size as the operand size and reports a later different one. Size 0, an unsized operand,
// passes agree().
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
    const bool xmm = op.kind == AsmXmmRegister;
    const int size = op.byteSize, number = op.indexReg;
    const uint32_t mods = uint32_t(op.jumpModifiers);
    if (mem && op.vectorIndex) return ReasonKind;  // a gather's address
    // A jump kind as the first operand consumes the modifiers. Otherwise CheckRow adds
    // ReasonJumpSize, so SHORT before a plain operand fails.
    if (first && (kind == NearDest || kind == MemFarDest || kind == JumpShort || kind == JumpNear ||
                  kind == FarPointer))
        s.markerPending = false;
    switch (kind) {
        case RegField:
        case RegInOpcode:
            if (!reg) return ReasonKind;
            // Byte registers only fit rows with a width bit.
            if (size == 1 && !s.hasWidth) return ReasonSize;
            return agree(size);
        case Reg32Field:
            // 32 bits whatever the operand size, which the other operand
            // gives (CRC32 EAX,CX).
            if (!reg) return ReasonKind;
            return size != 4 ? ReasonSize : 0u;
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
            // BOUND's memory holds two bounds, so its size is halved unless IdealBrackets is set:
            // a QWORD (8) gives 4, which must equal the register's size.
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
            // The source must be [ESI] and the destination [EDI], with no index and no
            // displacement, wildcard or not.
            if (!mem || op.baseReg != (kind == StringSource ? 6 : 7) || op.indexReg >= 0 ||
                op.constant != 0 || op.wildConstant)
                return ReasonKind;
            // Only ES may be written on the destination; a source override is encoded later
            // through Segment.
            if (kind == StringDest && op.segmentReg >= 0 && op.segmentReg != SegES)
                return ReasonSegment;
            return agree(size);
        case XlatTable:
            return op.kind == AsmXlatTable ? 0u : ReasonKind;
        case Imm:
        case ImmUnsigned:
            // A size written before the constant is the operand size.
            if (!constant) return ReasonKind;
            // Byte immediates need a width row; 2 and 4 are accepted, and 3 and anything above 4
            // are refused.
            if ((size == 1 && !s.hasWidth) || size > 4 || size == 3) return ReasonSize;
            return agree(size);
        case VxdService:
            if (!constant) return ReasonKind;
            // A size other than 32 bits is refused, and the operand size becomes 4 for the rows
            // after.
            if (!sizeIn(size, 0, 4) || (s.operandSize != 0 && s.operandSize != 4))
                return ReasonSize;
            s.operandSize = 4;
            return 0;
        case Imm8Signed:
            if (!constant) return ReasonKind;
            if (!sizeIn(size, 0, 1)) return ReasonSize;
            return FitsSignedByte(op.constant, s.operandSize) ? 0u : ReasonRange;
        case MmxMem32:
            if (!mmx && !mem) return ReasonKind;
            return sizeIn(size, 0, 4) ? 0u : ReasonSize;
        case XmmField:
        case XmmRegOnly:
            return xmm ? 0u : ReasonKind;
        case XmmMem:
        case XmmMem64:
        case XmmMem32:
        case XmmMem16:
        case XmmMem8: {
            if (!xmm && !mem) return ReasonKind;
            int bytes = kind == XmmMem     ? 16
                        : kind == XmmMem64 ? 8
                        : kind == XmmMem32 ? 4
                        : kind == XmmMem16 ? 2
                                           : 1;
            return xmm || sizeIn(size, 0, bytes) ? 0u : ReasonSize;
        }
        case Mem128:
            if (!mem) return ReasonKind;
            return sizeIn(size, 0, 16) ? 0u : ReasonSize;
        case Mem8:
            if (!mem) return ReasonKind;
            return sizeIn(size, 0, 1) ? 0u : ReasonSize;
        case Reg32Mem8:
        case Reg32Mem16:
            if (reg) return size == 4 ? 0u : ReasonSize;
            if (!mem) return ReasonKind;
            return sizeIn(size, 0, kind == Reg32Mem8 ? 1 : 2) ? 0u : ReasonSize;
        case MemOperand:
            if (!mem) return ReasonKind;
            if (size != 0 && size != 2 && size != 4) return ReasonSize;
            return agree(size);
        case Reg32Always:
            if (!reg) return ReasonKind;
            return sizeIn(size, 0, 4) ? 0u : ReasonSize;
        case RegRmOnly:
            if (!reg) return ReasonKind;
            return size == 1 ? ReasonSize : agree(size);
        case ConstOne:
            if (!constant || (op.constant != 1 && !op.wildConstant)) return ReasonKind;
            return sizeIn(size, 0, 1) ? 0u : ReasonSize;
        case ShiftCount:
        case Imm8:
            if (!constant) return ReasonKind;
            if (!sizeIn(size, 0, 1)) return ReasonSize;
            // -128..255 accepts a byte written signed or unsigned.
            return op.constant >= -128 && op.constant <= 255 ? 0u : ReasonRange;
        case Imm16:
            if (!constant) return ReasonKind;
            if (!sizeIn(size, 0, 2)) return ReasonSize;
            return op.constant >= 0 && op.constant <= 65535 ? 0u : ReasonRange;
        case AbsAddress:
            return mem && op.baseReg < 0 && op.indexReg < 0 ? 0u : ReasonKind;
        case JumpShort:
            // The retry walk refuses the short form, so that walk reaches the near row for the
            // same jump.
            return ((mods & (JumpLongBit | JumpFarBit)) ? ReasonJumpSize : 0u) |
                   (constant && size == 0 && !s.retry ? 0u : ReasonKind);
        case JumpNear:
            return ((mods & (JumpShortBit | JumpFarBit)) ? ReasonJumpSize : 0u) |
                   (constant && size == 0 ? 0u : ReasonKind);
        case FarPointer: {
            // FAR WORD: a 16-bit offset.
            uint32_t r = (mods & (JumpShortBit | JumpNearBit)) ? ReasonJumpSize : 0u;
            if (op.kind != AsmFarAddress) return r | ReasonKind;
            // Sizes 0, 2 and 4 are accepted; 2 picks a 16-bit offset in the encoder.
            if (!sizeIn(size, 0, 2) && size != 4) return r | ReasonSize;
            return r | agree(size);
        }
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

// One typed operand of a VEX row whose registers read as `widths` says.
uint32_t CheckVexOperand(uint8_t kind, const AsmOperand& op, uint8_t flags, VexWidths widths) {
    const bool mem = op.kind == AsmMemory;
    auto vector = [&](bool wide) -> uint32_t {
        if (op.kind == (wide ? AsmYmmRegister : AsmXmmRegister)) return 0;
        return op.kind == AsmXmmRegister || op.kind == AsmYmmRegister ? ReasonSize : ReasonKind;
    };
    auto memory = [&](int bytes) -> uint32_t {
        if (!mem || op.vectorIndex) return ReasonKind;
        return op.byteSize == 0 || op.byteSize == bytes ? 0u : ReasonSize;
    };
    auto general = [&]() -> uint32_t {
        if (op.kind != AsmRegister) return ReasonKind;
        return op.byteSize == 4 ? 0u : ReasonSize;
    };
    // rm == 1 reads the rm operand as YMM and 32-byte memory.
    const bool rmWide = widths.rm == 1;
    // XmmMem64 with rm == 2 reads 16 bytes.
    const int doubled = widths.rm == 2 ? 2 : 1;  // a half-width source reads twice the memory
    switch (kind) {
        case XmmField:
        case KindVexIs4:
            return vector(widths.wideReg);
        case KindVexVvvv:
            return (flags & VexGeneral) ? general() : vector(widths.wideReg);
        case Reg32Field:
            return general();
        case XmmMem:
            return mem ? memory(rmWide ? 32 : 16) : vector(rmWide);
        case XmmRegOnly:
            return vector(rmWide);
        case XmmMem64:
            return mem ? memory(8 * doubled) : vector(false);
        case XmmMem32:
            return mem ? memory(4 * doubled) : vector(false);
        case XmmMem16:
            return mem ? memory(2 * doubled) : vector(false);
        case XmmMem8:
            return mem ? memory(doubled) : vector(false);
        case Mem128:
            return memory(rmWide ? 32 : 16);
        case MemInt32:
            return memory(4);
        case Mem64:
            return memory(8);
        case RegMem32:
            return mem ? memory(4) : general();
        case Reg32Mem8:
            return mem ? memory(1) : general();
        case Reg32Mem16:
            return mem ? memory(2) : general();
        case MemVsib32:
        case MemVsib64:
            if (!mem || !op.vectorIndex) return ReasonKind;
            // The vector index must be XMM for 128-bit and YMM for 256-bit rows, with elements of
            // 4 bytes (Vsib32) or 8 bytes (Vsib64).
            if (op.vectorIndex != (rmWide ? 32 : 16)) return ReasonSize;
            return op.byteSize == 0 || op.byteSize == (kind == MemVsib32 ? 4 : 8) ? 0u : ReasonSize;
        case Imm8:
            if (op.kind != AsmConstant) return ReasonKind;
            if (op.byteSize != 0 && op.byteSize != 1) return ReasonSize;
            return op.constant >= -128 && op.constant <= 255 ? 0u : ReasonRange;
        default:
            return ReasonKind;
    }
}

// A VEX row at the first VEX.L its operands agree with; `vexL` gets it.
uint32_t CheckVexRow(const Line& line, const NameEntry& e, const VexTemplate& v, int8_t& vexL) {
    // Stays ReasonKind when no VEX.L is tried at all.
    uint32_t reasons = ReasonKind;
    for (int l = 0; l < 2; ++l) {
        // v.l 2 means either length is allowed, so L = 0 is tried first and then L = 1.
        if (v.l != 2 && v.l != l) continue;
        // Scalar and general-register rows ignore VEX.L: 0 is their form.
        if (l == 1 && v.l == 2 && (v.flags & (VexScalar | VexGeneral))) continue;
        const VexWidths widths = VexWidthsOf(v.flags, l);
        reasons = 0;
        for (int i = 0; i < 4 && !reasons; ++i) {
            if (!IsExplicit(e.kinds[i])) {
                // More typed operands than the row takes.
                if (line.op[i].kind != AsmNone) reasons = ReasonWrongNumber;
                break;
            }
            if (line.op[i].kind == AsmNone)
                reasons = ReasonWrongNumber;
            else
                reasons = CheckVexOperand(e.kinds[i], line.op[i], v.flags, widths);
        }
        if (!reasons) {
            vexL = int8_t(l);
            return 0;
        }
    }
    // The reasons of the last length tried.
    return reasons;
}

// Checks one candidate row; returns its failure reasons (0: a match).
uint32_t CheckRow(const Line& line, const NameEntry& row, CheckState& s) {
    // FlagWord rows are 16-bit whatever is typed.
    if (row.encodingFlags == FlagWord) s.operandSize = 2;
    s.hasWidth = HasWidthBit(row.encodingFlags);
    const uint8_t* kinds = row.kinds;
    for (int i = 0; i < 4; ++i) {
        // The row's kinds are used up: any further typed operand is one too many.
        if (!IsExplicit(kinds[i])) return line.op[i].kind != AsmNone ? ReasonWrongNumber : 0;
        if (line.op[i].kind == AsmNone) return ReasonWrongNumber;
        uint32_t reasons = CheckOperand(kinds[i], line.op[i], i == 0, s);
        // Modifiers not consumed by the first operand fail this row.
        if (s.markerPending) reasons |= ReasonJumpSize;
        if (reasons) return reasons;
    }
    return 0;
}

// Tracks the rows tried since the last match, for WalkFailure's message.
struct WalkEnd {
    int candidates = 0;  // since the last match
    // The fewest and most typed operands among those rows.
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

// The walk over one line's candidate rows. It stops at each match and goes
// on from there when a later attempt asks, so a search over many attempts
// checks every row once.
class CandidateWalk {
  public:
    explicit CandidateWalk(bool retry) : retry_(retry) {}

    bool retry() const { return retry_; }
    // Match number `attempt` (0 the first), or nullptr when the walk ends
    // before it; tail() then says why. A negative attempt never matches.
    const Match* Seek(const WalkContext& c, int attempt);
    const WalkEnd& tail() const { return tail_; }

  private:
    bool Advance(const WalkContext& c);  // to the next match; false at the end

    // True for the walk that refuses short jumps.
    bool retry_;
    bool started_ = false;
    const NameEntry* next_ = nullptr;
    bool markerPending_ = false;
    // With found_ = 4, current_ is match 3.
    int found_ = 0;  // matches passed; current_ is the last of them
    Match current_{};
    WalkEnd tail_;
};

// The walk restarts from the first row when it never ran or when an earlier match is asked for.
// After match 3, attempt 3 returns current_ unmoved, attempt 5 advances twice and attempt 2
// restarts. A negative attempt runs the walk to its end, so tail() covers every row.
const Match* CandidateWalk::Seek(const WalkContext& c, int attempt) {
    if (!started_ || (attempt >= 0 && found_ - 1 > attempt)) {
        started_ = true;
        next_ = c.begin;
        // The first operand's modifiers are pending until a row's jump kind consumes them.
        markerPending_ = c.line.op[0].jumpModifiers != 0;
        found_ = 0;
        tail_ = {};
    }
    if (attempt < 0) {
        while (Advance(c)) {
        }
        return nullptr;
    }
    // Each advance finds one more match.
    while (found_ <= attempt)
        if (!Advance(c)) return nullptr;
    return &current_;
}

// Kept out of line, as is Encoder::Run: inlined into the search they grow it
// past the point where the row checks themselves still inline (measured).
[[gnu::noinline]] bool CandidateWalk::Advance(const WalkContext& c) {
    while (next_ != c.end) {
        const NameEntry& e = *next_++;
        // Rows outside the dialect or the active instruction set are not candidates and do not
        // count.
        if (!RowInDialect(e.row, c.dialect)) continue;
        if (!(e.sets & (c.options.isa == InstructionSet::Modern ? SetModern : SetClassic)))
            continue;
        ++tail_.candidates;
        int n = e.explicitOperands;
        tail_.fewest = std::min(tail_.fewest, n);
        tail_.most = std::max(tail_.most, n);
        // With no size letter, SizeSuffixMode 0 means 16-bit and any other value 32-bit.
        int size = e.size ? e.size : (c.options.SizeSuffixMode == 0 ? 2 : 4);
        // Fresh state for each row: size unknown, 32-bit addressing.
        CheckState s{0, 4, markerPending_, retry_, false, c.options.IdealBrackets != 0};
        if (e.pattern == Pattern::OperandSize) s.operandSize = size;
        if (e.pattern == Pattern::AddressSize) s.addressSize = size;
        int8_t vexL = 0;
        const VexTemplate* vex = VexRowOf(e);
        tail_.reasons = vex ? CheckVexRow(c.line, e, *vex, vexL) : CheckRow(c.line, e, s);
        // CheckVexRow never consumes modifiers, so SHORT or LONG on a VEX line fails as a jump
        // size.
        if (vex && s.markerPending) tail_.reasons |= ReasonJumpSize;
        // Once a jump row has consumed the modifiers, later rows of this walk start without them.
        markerPending_ = s.markerPending;
        if (tail_.reasons) continue;
        current_ = {e.row, int8_t(s.operandSize), int8_t(s.addressSize), vexL, &e};
        ++found_;
        // A later failure then reports only rows after this match.
        tail_.candidates = 0;
        return true;
    }
    return false;
}

// Why the walk found no (further) match: with no candidate since the last
// match the command is unknown (position after the mnemonic).
Failure WalkFailure(const Line& line, const WalkEnd& tail) {
    // No row since the last match: an unknown name, or an attempt past the last match of a known
    // one.
    if (tail.candidates == 0) return {"Unrecognized command", line.afterMnemonic};
    const char* message;
    // Too few only when the line has fewer operands than every candidate takes. Too many is judged
    // only when no candidate takes three or more.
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

// One (attempt, selector) on a read line: the command, or why there is none.
struct Outcome {
    bool ok = false;
    EncodedInstruction out;
    Failure failure;  // when !ok
};

// Retry asks LineAssembler to encode again through the walk that refuses short jumps.
enum class EncodeStatus { Done, Retry, Failed };

// The byte of a sign-extended immediate as a 32-bit value (0FFFF -> -1).
uint32_t ShortImmediate(int32_t v) {
    // 0FFF0 becomes 0xFFFFFFF0, so FitsImmediate accepts it for one byte.
    return v >= 0xFF80 && v <= 0xFFFF ? uint32_t(int32_t(int8_t(uint8_t(v)))) : uint32_t(v);
}

// The bits above `size` bytes must be all zeros or all ones. For one byte, 0x7F and 0xFFFFFF80 fit
// and 0x100 does not.
bool FitsImmediate(uint32_t value, int size) {
    if (size >= 4) return true;
    uint32_t high = value >> (8 * size);
    uint32_t ones = 0xFFFFFFFFu >> (8 * size);
    return high == 0 || high == ones;
}

// The row a match encodes; a VEX row as a one-byte opcode with its ModRM
// constraint (the VEX prefix carries map and mandatory prefix).
InstructionTemplate EncodedRow(const Match& match, const VexTemplate* vex) {
    // The opcode is the low byte with mask FF. The ModRM constraint is the next byte, which Opcode
    // then treats as a fixed ModRM.
    if (!vex) return RowAt(match.row);
    return {0xFFu | uint32_t(vex->modrmMask) << 8,
            vex->opcode | uint32_t(vex->modrmCode) << 8,
            1,
            FlagNone,
            NoOperand,
            NoOperand,
            NoOperand,
            ClassMmx,
            vex->mnemonic};
}

// The parts of one command while its operands are encoded; laid out into
// the result at the end.
class Encoder {
  public:
    // modern_ covers only non-VEX rows of ModernTable, which supply mandatory_. VEX rows carry
    // their prefix inside the VEX bytes instead.
    Encoder(const Line& line, const Match& match, int selector, uint32_t address, bool retry,
            Outcome& outcome)
        : line_(line),
          vex_(VexRowOf(*match.entry)),
          vexL_(match.vexL),
          entry_(*match.entry),
          row_(EncodedRow(match, vex_)),
          modern_(match.row >= kInstructionRows && !vex_),
          mandatory_(modern_ ? ModernTable[match.row - kInstructionRows].prefix : 0),
          selector_(selector),
          address_(address),
          retry_(retry),
          operandSize_(match.operandSize),
          addressSize_(match.addressSize),
          outcome_(outcome) {}

    EncodeStatus Run();

  private:
    // Only the message is set; Encode fills in the end-of-line position.
    bool Fail(const char* message) {
        outcome_.failure.message = message;
        return false;
    }
    void Opcode();
    bool WidthBit();
    bool Operand(uint8_t kind, const AsmOperand& op, int explicitCount);
    void RegisterField(int number);
    void RegisterRm(int number);
    bool Memory(const AsmOperand& op);
    uint8_t DisplacementMod(bool shortFits);
    bool Immediate(const AsmOperand& op, int explicitCount);
    bool FixedImmediate(uint32_t value, int size, bool wild);
    void AddImmediate(uint32_t value, int size, bool wild);
    bool SegmentInOpcode(int number);
    void Segment(int seg, int base) {
        if (int prefix = SegmentPrefix(seg, base); prefix >= 0) segPrefix_ = prefix;
    }
    EncodeStatus Layout();

    void VexPrefix(uint8_t* bytes, uint8_t* masks, int& count) const;

    const Line& line_;
    const VexTemplate* const vex_;
    const int vexL_;
    const NameEntry& entry_;
    const InstructionTemplate row_;
    const bool modern_;
    const uint8_t mandatory_;  // 66, F2 or F3 a modern row needs; else not a prefix byte
    const int selector_;
    const uint32_t address_;
    const bool retry_;
    int operandSize_, addressSize_;
    Outcome& outcome_;

    // The first four bytes hold opcode and ModRM from the row's 32-bit match code.
    uint8_t cmd_[8] = {}, cmdMask_[8] = {};
    // The byte that takes the width bit and a register in the opcode.
    int last_ = 0;  // the last opcode byte
    int opcodeBytes_ = 0;
    bool modrm_ = false, regFieldSet_ = false;
    uint8_t modrmValue_ = 0, modrmMask_ = 0;
    bool sib_ = false;
    uint8_t sibValue_ = 0, sibMask_ = 0;
    int dispSize_ = 0;
    uint32_t disp_ = 0;
    bool dispWild_ = false;
    // At most eight bytes: AddImmediate stops there, and ENTER's two immediates share the field.
    uint8_t imm_[8], immMask_[8];
    int immSize_ = 0;
    int jumpSize_ = 0;
    uint32_t jumpDest_ = 0;
    bool jumpWild_ = false;
    // -1 for none, else an index into Layout's prefix table; the values SegmentPrefix gives.
    int segPrefix_ = -1;
    int vvvv_ = -1;  // register in VEX.vvvv; -1 none
};

[[gnu::noinline]] EncodeStatus Encoder::Run() {
    // Order matters: Opcode loads the row's bytes and ModRM, which WidthBit and the operand
    // encoders then modify. 3DNow rows emit the byte held in bits 16..23 of the match code as a
    // trailing immediate after the operands.
    Opcode();
    if (!WidthBit()) return EncodeStatus::Failed;
    const int explicitCount = entry_.explicitOperands;
    for (int i = 0; i < explicitCount; ++i)
        if (!Operand(entry_.kinds[i], line_.op[i], explicitCount)) return EncodeStatus::Failed;
    // A reg field no operand fills and the row leaves open (SETcc) is 0, and
    // fixed: it is part of the command, not a wildcard.
    if (modrm_ && !regFieldSet_) modrmMask_ |= 0x38;
    // A modern row without operands fixes its whole ModRM (LFENCE is 0F AE E8).
    if (modern_ && explicitCount == 0 && modrm_) modrmMask_ = 0xFF;
    if ((row_.commandType & ClassMask) == Class3dNow)
        AddImmediate((row_.matchCode >> 16) & 0xFF, 1, false);
    return Layout();
}

void Encoder::Opcode() {
    for (int b = 0; b < 4; ++b) {
        // Only bits inside the mask are kept as values.
        cmd_[b] = uint8_t((row_.matchCode & row_.matchMask) >> (8 * b));
        cmdMask_[b] = uint8_t(row_.matchMask >> (8 * b));
    }
    // A line with a REP word takes one more of the row's match bytes as opcode.
    last_ = row_.opcodeLength - 1 + (line_.rep ? 1 : 0);
    opcodeBytes_ = last_ + 1;
    // A row that fixes the byte after its opcode carries its ModRM (SFENCE).
    modrm_ = opcodeBytes_ < 4 && cmdMask_[opcodeBytes_] != 0;
    modrmValue_ = cmd_[opcodeBytes_ & 7];
    modrmMask_ = cmdMask_[opcodeBytes_ & 7];
}

// A byte operand leaves the bit clear but fixed in the mask; 2 or 4 sets it. Opcode 00 becomes 01
// for a dword ADD.
bool Encoder::WidthBit() {
    if (!HasWidthBit(row_.encodingFlags)) return true;
    uint8_t bit = row_.encodingFlags == FlagWidthBit3 ? 0x08 : 0x01;
    if (operandSize_ == 0) return Fail("Please specify operand size");
    if (operandSize_ == 2 || operandSize_ == 4) cmd_[last_] |= bit;
    cmdMask_[last_] |= bit;
    return true;
}

bool Encoder::Operand(uint8_t kind, const AsmOperand& op, int explicitCount) {
    // Register operands carry their number in indexReg, as CheckOperand also reads it.
    const int number = op.indexReg;
    switch (kind) {
        case RegField:
        case Reg32Field:
        case MmxField:
        case Mmx3dField:
        case XmmField:
        case ControlReg:
        case DebugReg:
            RegisterField(number);
            return true;
        case Reg32Always:
        case RegRmOnly:
            RegisterRm(number);
            return true;
        case KindVexVvvv:
            vvvv_ = number;
            return true;
        case KindVexIs4:  // a register in the high four bits of an immediate byte
            // XMM3 gives the byte 0x30; a wildcard register leaves the byte open.
            AddImmediate(uint32_t(number) << 4, 1, number >= kWildcard);
            return true;
        case RegInOpcode:
        case FpuInOpcode:
            // A wildcard register leaves the low three opcode bits open.
            if (number < kWildcard) {
                cmd_[last_] = uint8_t((cmd_[last_] & ~0x07) | number);
                cmdMask_[last_] |= 0x07;
            }
            return true;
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
        case MmxMem32:
        case XmmMem:
        case XmmMem64:
        case XmmMem32:
        case XmmMem16:
        case XmmMem8:
        case XmmRegOnly:
        case Reg32Mem8:
        case Reg32Mem16:
            // Registers go to ModRM.rm with mod 11; memory operands fall through to Memory.
            if (op.kind == AsmRegister || op.kind == AsmMmxRegister || op.kind == AsmXmmRegister ||
                op.kind == AsmYmmRegister) {
                RegisterRm(number);
                return true;
            }
            [[fallthrough]];
        case Mem128:
        case Mem8:
        case MemOperand:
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
        case MemVsib32:
        case MemVsib64:
            return Memory(op);
        case StringSource:
        case XlatTable:
            Segment(op.segmentReg, -1);
            return true;
        case Imm:
        case ImmUnsigned:
        case VxdService:
            return Immediate(op, explicitCount);
        case Imm8Signed:
            return FixedImmediate(ShortImmediate(op.constant), 1, op.wildConstant);
        case ShiftCount:
        case Imm8:
            return FixedImmediate(uint32_t(op.constant), 1, op.wildConstant);
        case Imm16:
            return FixedImmediate(uint32_t(op.constant), 2, op.wildConstant);
        case AbsAddress:
            Segment(op.segmentReg, -1);
            dispSize_ = 4;
            disp_ = uint32_t(op.constant);
            dispWild_ = op.wildConstant != 0;
            return true;
        case JumpShort:
        case JumpNear:
            jumpSize_ = kind == JumpShort ? 1 : 4;
            jumpDest_ = uint32_t(op.constant);
            jumpWild_ = op.wildConstant != 0;
            return true;
        case FarPointer:
            // The offset goes into the displacement field (2 bytes under a 16-bit operand size)
            // and the selector from segmentReg follows as a 2-byte immediate. Layout writes the
            // displacement first, giving offset then selector.
            dispSize_ = operandSize_ == 2 ? 2 : 4;
            disp_ = uint32_t(op.constant);
            dispWild_ = op.wildConstant != 0;
            if (!FitsImmediate(disp_, dispSize_)) return Fail("Constant does not fit into operand");
            return FixedImmediate(uint32_t(op.segmentReg), 2, op.wildConstant);
        case SegField:
            RegisterField(number);
            return true;
        case SegInOpcode:
            return SegmentInOpcode(number);
        case Accumulator:
        case AxOnly:
        case DxPort:
        case ClCount:
        case FpuTop:
        case StringDest:
        case ConstOne:
            // These operands are implied by the opcode and add no bytes.
            return true;
        default:
            return Fail("Internal Assembler error");
    }
}

// A wildcard leaves bits 5..3 open but still marks the field as set, so Run does not fix it to 0.
void Encoder::RegisterField(int number) {
    modrm_ = regFieldSet_ = true;
    if (number < kWildcard) {
        modrmValue_ = uint8_t((modrmValue_ & ~0x38) | number << 3);
        modrmMask_ |= 0x38;
    }
}

// mod 11 and the register in rm; reg bits already in place are kept.
void Encoder::RegisterRm(int number) {
    modrm_ = true;
    modrmValue_ = uint8_t((modrmValue_ & 0x38) | 0xC0);
    modrmMask_ |= 0xC0;
    if (number < kWildcard) {
        modrmValue_ |= uint8_t(number);
        modrmMask_ |= 0x07;
    }
}

// disp8 (mod 01) only when the selector asks for short displacements and the value fits; otherwise
// disp32 (mod 10).
uint8_t Encoder::DisplacementMod(bool shortFits) {
    if ((selector_ & SelectShortDisplacement) && shortFits) {
        dispSize_ = 1;
        return 0x40;
    }
    dispSize_ = 4;
    return 0x80;
}

// Three shapes: an absolute address (mod 00, rm 101, disp32), a base other than ESP with no index
// (no SIB), and the SIB forms.
bool Encoder::Memory(const AsmOperand& op) {
    int base = op.baseReg, index = op.indexReg, scale = op.scaleFactor;
    disp_ = uint32_t(op.constant);
    dispWild_ = op.wildConstant != 0;
    // A wildcard displacement counts as fitting a byte.
    const bool shortFits = FitsSignedByte(op.constant) || dispWild_;
    modrm_ = true;
    if (base < 0 && index < 0) {
        modrmValue_ = uint8_t((modrmValue_ & 0x38) | 0x05);
        modrmMask_ |= 0xC7;
        dispSize_ = 4;
        Segment(op.segmentReg, -1);
        return true;
    }
    if (index < 0 && base != kEsp) {
        uint8_t mod = 0;
        // Mod 00 with base EBP would mean disp32 with no base, so [EBP] always takes a
        // displacement, even a zero one.
        if (disp_ != 0 || dispWild_ || base == kEbp) mod = DisplacementMod(shortFits);
        modrmValue_ = uint8_t((modrmValue_ & 0x38) | mod);
        modrmMask_ |= 0xC0;
        if (base < kWildcard) {
            modrmValue_ |= uint8_t(base);
            modrmMask_ |= 0x07;
        }
        Segment(op.segmentReg, base);
        return true;
    }
    // A vector index (gathers) stays the index: 100 is XMM4 there, not "none".
    if (!op.vectorIndex) {
        // [EBP+EAX] becomes base EAX, index EBP, so mod 00 needs no displacement.
        if (base == kEbp && index >= 0 && scale == 1 && disp_ == 0 && !dispWild_)
            std::swap(base, index);
        // ESP cannot be an index, so with scale 1 it becomes the base.
        if (index == kEsp && scale == 1) std::swap(base, index);
        // [EAX*2+8] becomes [EAX+EAX+8]. An index without a base needs a four-byte displacement,
        // and this form takes a byte or none.
        if (base < 0 && index >= 0 && scale == 2 && FitsSignedByte(op.constant) && !dispWild_) {
            base = index;
            scale = 1;
        }
        if (index == kEsp) return Fail("Invalid indexing mode");
    }
    uint8_t mod;
    // SIB base 101 with mod 00 means no base and a disp32.
    if (base < 0) {
        mod = 0;
        dispSize_ = 4;
    } else if (disp_ == 0 && !dispWild_ && base != kEbp) {
        mod = 0;
    } else {
        mod = DisplacementMod(shortFits);
    }
    modrmValue_ = uint8_t((modrmValue_ & 0x38) | mod | 0x04);
    modrmMask_ |= 0xC7;
    sib_ = true;
    // Scales 2, 4 and 8 encode as 1, 2 and 3; any other scale as 0.
    uint8_t scaleBits = scale == 2 ? 1 : scale == 4 ? 2 : scale == 8 ? 3 : 0;
    sibValue_ =
        uint8_t(scaleBits << 6 | (index < 0 ? 4 : index & 7) << 3 | (base < 0 ? 5 : base & 7));
    // Wildcard index or base registers leave their SIB bits open.
    sibMask_ = uint8_t(0xC0 | (index == kWildcard ? 0 : 0x38) | (base == kWildcard ? 0 : 0x07));
    Segment(op.segmentReg, base);
    return true;
}

bool Encoder::Immediate(const AsmOperand& op, int explicitCount) {
    const bool signExtends =
        row_.encodingFlags == FlagSignExtend || row_.encodingFlags == FlagWidthSignExtend;
    // A lone sign-extending immediate with no size, as in PUSH 5, is taken as 32-bit.
    if (operandSize_ == 0 && explicitCount == 1 && signExtends) operandSize_ = 4;  // PUSH
    if (operandSize_ == 0) return Fail("Please specify operand size");
    int size = operandSize_;
    if (signExtends) {
        // Bit 1 of a sign-extending opcode picks imm8 (83 instead of 81). It is fixed in the mask
        // whether or not it is set.
        cmdMask_[last_] |= 0x02;
        // Byte operands never take the short form; the width bit already makes their immediate a
        // byte.
        if ((selector_ & SelectShortImmediate) && operandSize_ >= 2 &&
            (FitsSignedByte(op.constant, operandSize_) || op.wildConstant)) {
            size = 1;
            cmd_[last_] |= 0x02;
        }
    }
    // A 16-bit value such as 0FFF0 becomes -16 for the byte form.
    uint32_t value = size == 1 ? ShortImmediate(op.constant) : uint32_t(op.constant);
    return FixedImmediate(value, size, op.wildConstant);
}

bool Encoder::FixedImmediate(uint32_t value, int size, bool wild) {
    if (!FitsImmediate(value, size)) return Fail("Constant does not fit into operand");
    AddImmediate(value, size, wild);
    return true;
}

// ENTER's two immediates join into one three-byte field.
void Encoder::AddImmediate(uint32_t value, int size, bool wild) {
    // Little-endian, appended after any immediate already present, up to eight bytes in all.
    for (int i = 0; i < size && immSize_ < 8; ++i) {
        imm_[immSize_] = uint8_t(value >> (8 * i));
        immMask_[immSize_++] = wild ? 0 : 0xFF;
    }
}

bool Encoder::SegmentInOpcode(int number) {
    // Segment numbers follow the prefix table's order ES, CS, SS, DS, FS, GS.
    bool push = (row_.commandType & ClassMask) == ClassPush;
    if (number == SegFS || number == SegGS) {
        cmd_[0] = 0x0F;
        // FS and GS use the two-byte forms 0F A0/A1 and 0F A8/A9.
        cmd_[1] = uint8_t((number == SegFS ? 0xA0 : 0xA8) | (push ? 0 : 1));
        cmdMask_[0] = cmdMask_[1] = 0xFF;
        opcodeBytes_ = 2;
    } else if (number >= SegES && number <= SegDS) {
        if (!push && number == SegCS) return Fail("Unable to POP CS");
        // The one-byte forms, whichever of the rows was chosen.
        cmd_[0] = uint8_t((push ? 0x06 : 0x07) | number << 3);
        cmdMask_[0] = 0xFF;
        opcodeBytes_ = 1;
    } else {
        return Fail("Internal Assembler error");
    }
    last_ = opcodeBytes_ - 1;
    return true;
}

// Prefixes, then the command bytes, then the jump field; a short jump that
// cannot reach asks for a walk that skips the short forms.
EncodeStatus Encoder::Layout() {
    // Prefixes go in a fixed order: LOCK, 66, 67, segment, the extra REP byte, and the mandatory
    // prefix just before the opcode. A WAIT goes before all of them.
    uint8_t prefixes[6];
    int prefixCount = 0;
    if (line_.lock) prefixes[prefixCount++] = 0xF0;
    // FlagWord rows are 16-bit by their opcode and need no 66.
    if (operandSize_ == 2 && row_.encodingFlags != FlagWord) prefixes[prefixCount++] = 0x66;
    if (addressSize_ == 2) prefixes[prefixCount++] = 0x67;
    if (segPrefix_ >= 0 && segPrefix_ <= SegGS) {
        static constexpr uint8_t kSegmentPrefix[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};
        prefixes[prefixCount++] = kSegmentPrefix[segPrefix_];
    }
    if (line_.extraPrefix) prefixes[prefixCount++] = line_.extraPrefix;
    if (mandatory_ == Prefix66 || mandatory_ == PrefixF2 || mandatory_ == PrefixF3)
        prefixes[prefixCount++] = mandatory_;
    // A command whose parts add up to more than 16 bytes fails.
    const int total = prefixCount + opcodeBytes_ + (modrm_ ? 1 : 0) + (sib_ ? 1 : 0) + dispSize_ +
                      immSize_ + jumpSize_;
    if (segPrefix_ > SegGS || total > 16) {
        Fail("Internal Assembler error");
        return EncodeStatus::Failed;
    }

    uint8_t vex[3], vexMask[3];
    int vexCount = 0;
    if (vex_) VexPrefix(vex, vexMask, vexCount);
    if (total + vexCount + (entry_.wait ? 1 : 0) > 16) {
        Fail("Internal Assembler error");
        return EncodeStatus::Failed;
    }

    EncodedInstruction& out = outcome_.out;
    int n = 0;
    auto put = [&](uint8_t value, uint8_t mask) {
        out.bytes[n] = value;
        out.byteMask[n++] = mask;
    };
    if (entry_.wait) put(0x9B, 0xFF);
    for (int i = 0; i < prefixCount; ++i) put(prefixes[i], 0xFF);
    for (int i = 0; i < vexCount; ++i) put(vex[i], vexMask[i]);
    for (int i = 0; i < opcodeBytes_; ++i) put(cmd_[i], cmdMask_[i]);
    if (modrm_) put(modrmValue_, modrmMask_);
    if (sib_) put(sibValue_, sibMask_);
    for (int i = 0; i < dispSize_; ++i) put(uint8_t(disp_ >> (8 * i)), dispWild_ ? 0 : 0xFF);
    for (int i = 0; i < immSize_; ++i) put(imm_[i], immMask_[i]);
    out.jumpFieldPosition = n;
    out.jumpFieldSize = jumpSize_;
    out.jumpDisplacement = 0;
    if (jumpSize_) {
        // The displacement is the target minus the command's length. `field` also subtracts the
        // address, giving target - (address + length): a 2-byte SHORT jump at 401000 to 401010
        // gives 0E. With address 0 only the displacement is recorded and the field bytes are 0.
        uint32_t displacement = jumpDest_ - uint32_t(n + jumpSize_);
        out.jumpDisplacement = int32_t(displacement);
        uint32_t field = 0;
        if (address_ != 0) {
            field = displacement - address_;
            if (jumpSize_ == 1 && !jumpWild_ && !FitsSignedByte(int32_t(field))) {
                uint32_t mods = uint32_t(line_.op[0].jumpModifiers);
                // The first try without SHORT or LONG asks for the retry walk. With a modifier, or
                // on that walk, it fails with the long-form message.
                if (!(mods & (JumpShortBit | JumpLongBit)) && !retry_) return EncodeStatus::Retry;
                outcome_.failure.longForm = true;
                return EncodeStatus::Failed;
            }
        }
        for (int i = 0; i < jumpSize_; ++i) put(uint8_t(field >> (8 * i)), jumpWild_ ? 0 : 0xFF);
    }
    out.length = n;
    return EncodeStatus::Done;
}

// C5 R.vvvv.L.pp where map 0F and VEX.W 0 allow it, else C4 R.X.B.map
// W.vvvv.L.pp; R, X and B are always 1 in 32-bit code, and so is the top
// bit of the inverted vvvv.
void Encoder::VexPrefix(uint8_t* bytes, uint8_t* masks, int& count) const {
    // pp is the mandatory prefix's index in {none, 66, F3, F2}. No vvvv register gives 1111.
    static constexpr uint8_t kPp[4] = {PrefixNone, Prefix66, PrefixF3, PrefixF2};
    uint8_t pp = uint8_t(std::find(kPp, kPp + 4, vex_->prefix) - kPp);
    uint8_t inverted = vvvv_ < 0 ? 0xF : uint8_t(~vvvv_ & 0xF) | 0x8;
    uint8_t last = uint8_t(inverted << 3 | vexL_ << 2 | pp);
    // 0xC7 leaves vvvv's low three bits open for a wildcard register. The top bit stays fixed at 1
    // in 32-bit code.
    uint8_t lastMask = vvvv_ == kWildcard ? 0xC7 : 0xFF;  // XMM as vvvv leaves it open
    // The two-byte form works only for map 1 with W not 1.
    if (vex_->map == 1 && vex_->w != 1) {
        bytes[0] = 0xC5;
        bytes[1] = uint8_t(0x80 | last);
        masks[0] = 0xFF;
        masks[1] = lastMask;
        count = 2;
        return;
    }
    bytes[0] = 0xC4;
    // E0 sets the inverted R, X and B to 1 beside the map number.
    bytes[1] = uint8_t(0xE0 | vex_->map);
    bytes[2] = uint8_t((vex_->w == 1 ? 0x80 : 0) | last);
    masks[0] = masks[1] = 0xFF;
    masks[2] = lastMask;
    count = 3;
}

// ---------------------------------------------------------------------------
// One line, read once and assembled as often as a caller asks.

bool AnyOpenBit(const uint8_t* mask, size_t length) {
    return std::any_of(mask, mask + length, [](uint8_t m) { return m != 0xFF; });
}

void SetText(char* errorText, const char* message) {
    // Truncated to the buffer, always NUL-terminated.
    size_t n = std::min(std::strlen(message), kAsmErrorTextSize - 1);
    std::memcpy(errorText, message, n);
    errorText[n] = '\0';
}

void ClearResult(EncodedInstruction& result) {
    result.length = 0;
    result.jumpFieldSize = 0;
    result.jumpDisplacement = 0;
    result.jumpFieldPosition = 0;
}

// Intel's names of compares and carry-less multiplies that carry their
// predicate (VCMPEQPS, CMPNLESD, PCLMULHQLQDQ): the command with the
// predicate as an immediate after the typed operands.
bool ExpandPredicate(Line& line) {
    static constexpr const char* kPredicates[32] = {
        "EQ",    "LT",     "LE",     "UNORD",    "NEQ",    "NLT",    "NLE",    "ORD",
        "EQ_UQ", "NGE",    "NGT",    "FALSE",    "NEQ_OQ", "GE",     "GT",     "TRUE",
        "EQ_OS", "LT_OQ",  "LE_OQ",  "UNORD_S",  "NEQ_US", "NLT_UQ", "NLE_UQ", "ORD_S",
        "EQ_US", "NGE_UQ", "NGT_UQ", "FALSE_OS", "NEQ_OS", "GE_OQ",  "GT_OQ",  "TRUE_US"};
    static constexpr std::pair<const char*, int> kHalves[4] = {
        {"LQLQ", 0x00}, {"HQLQ", 0x01}, {"LQHQ", 0x10}, {"HQHQ", 0x11}};
    // Only lines without a REP word and with room for one more operand are expanded.
    if (line.nameOffset != 0 || line.count >= 4) return false;
    std::string_view name(line.mnemonic, size_t(line.mnemonicLength));
    const bool vex = name.starts_with('V');
    std::string_view stem = name.substr(vex ? 1 : 0);
    char base[24];
    int value = -1;
    // More than five characters leaves a predicate between CMP and the type, so CMPSD, the string
    // compare, is never taken for CMP with a predicate.
    if (stem.size() > 5 && stem.starts_with("CMP")) {
        std::string_view type = stem.substr(stem.size() - 2);
        if (type != "PS" && type != "PD" && type != "SS" && type != "SD") return false;
        std::string_view predicate = stem.substr(3, stem.size() - 5);
        // VEX names read all 32 predicates, the others only the first 8. VCMPNLESD becomes VCMPSD
        // with 6 and CMPLTPS becomes CMPPS with 1.
        for (int i = 0; i < (vex ? 32 : 8); ++i)
            if (predicate == kPredicates[i]) value = i;
        // %.2s, since a string_view's data need not end in a NUL.
        std::snprintf(base, sizeof base, "%sCMP%.2s", vex ? "V" : "", type.data());
    } else if (stem.size() == 12 && stem.starts_with("PCLMUL") && stem.ends_with("DQ")) {
        for (const auto& [halves, v] : kHalves)
            if (stem.substr(6, 4) == halves) value = v;
        std::snprintf(base, sizeof base, "%sPCLMULQDQ", vex ? "V" : "");
    }
    if (value < 0) return false;
    line.mnemonicLength = int(std::strlen(base));
    std::memcpy(line.mnemonic, base, size_t(line.mnemonicLength) + 1);
    AsmOperand& predicate = line.op[line.count++];
    predicate = AsmOperand{};
    predicate.kind = AsmConstant;
    predicate.constant = value;
    return true;
}

class LineAssembler {
  public:
    // `end` is nullptr for a line that ends at its NUL.
    LineAssembler(const char* source, const char* end, uint32_t address, Dialect dialect,
                  const DisplayOptions& options)
        : address_(address), context_{line_, nullptr, nullptr, dialect, options} {
        // Only the modern set reads a fourth operand.
        read_ = ReadLine(source, end, options.isa == InstructionSet::Modern ? 4 : 3, line_,
                         readFailure_);
        if (read_ != FrontEnd::Ready) return;
        auto rows = Names().Find(std::string_view(line_.mnemonic, size_t(line_.mnemonicLength)));
        // An unknown name behind a REP word falls back to the bare name with a prefix byte: F2 for
        // REPNE or BND, else F3. Index 3 is 'N' only in "REPNE ".
        if (rows.first == rows.second && line_.rep && options.isa == InstructionSet::Modern) {
            // A REP, REPNE or BND before a command without such a row is a
            // plain prefix byte, as the decoder shows it.
            bool repne = line_.mnemonic[3] == 'N' || line_.mnemonic[0] == 'B';
            line_.extraPrefix = repne ? 0xF2 : 0xF3;
            line_.rep = false;
            line_.mnemonicLength -= line_.nameOffset;
            std::memmove(line_.mnemonic, line_.mnemonic + line_.nameOffset,
                         size_t(line_.mnemonicLength) + 1);
            line_.nameOffset = 0;
            rows = Names().Find(std::string_view(line_.mnemonic, size_t(line_.mnemonicLength)));
        }
        // Predicate names are tried only when nothing matched, and only in the modern set.
        if (rows.first == rows.second && options.isa == InstructionSet::Modern &&
            ExpandPredicate(line_))
            rows = Names().Find(std::string_view(line_.mnemonic, size_t(line_.mnemonicLength)));
        // An empty range gives no candidates, so the walk fails with "Unrecognized command".
        context_.begin = rows.first;
        context_.end = rows.second;
    }
    LineAssembler(const LineAssembler&) = delete;
    LineAssembler& operator=(const LineAssembler&) = delete;

    // The `attempt`-th matching row with the constant-size `selector`.
    Outcome Assemble(int attempt, int selector);
    // The first shortest over attempts 0..7 and selectors 0..7.
    Outcome Shortest(bool rejectWildcards);

    // Result record and error text of an outcome, as the engine's calls
    // give them; returns the status.
    int32_t Deliver(const Outcome& o, EncodedInstruction& result, char* errorText) const;

  private:
    // Walk to the match and encode it.
    EncodeStatus Encode(CandidateWalk& walk, int attempt, int selector, Outcome& o);

    const uint32_t address_;
    Line line_;
    FrontEnd read_;
    Failure readFailure_;
    WalkContext context_;
    // Both walks persist across calls, so later attempts continue from the last match.
    CandidateWalk walk_{false};
    CandidateWalk retryWalk_{true};  // after a short jump that could not reach
};

Outcome LineAssembler::Assemble(int attempt, int selector) {
    Outcome o;
    if (read_ != FrontEnd::Ready) {
        o.failure = readFailure_;
    } else if (Encode(walk_, attempt, selector, o) == EncodeStatus::Retry) {
        o = Outcome{};
        // Its encoder has retry_ set and so never returns Retry.
        Encode(retryWalk_, attempt, selector, o);  // never asks again
    }
    return o;
}

EncodeStatus LineAssembler::Encode(CandidateWalk& walk, int attempt, int selector, Outcome& o) {
    const Match* match = walk.Seek(context_, attempt);
    if (!match) {
        o.failure = WalkFailure(line_, walk.tail());
        return EncodeStatus::Failed;
    }
    EncodeStatus status = Encoder(line_, *match, selector, address_, walk.retry(), o).Run();
    o.ok = status == EncodeStatus::Done;
    if (status == EncodeStatus::Failed) o.failure.position = line_.endPosition;
    return status;
}

Outcome LineAssembler::Shortest(bool rejectWildcards) {
    // Per attempt, the first shortest of selectors 0..7 is the one with just
    // the bits that shorten this command, and a bit that cannot shorten it
    // changes nothing: selector 3 gives that same encoding. Whether a row
    // fails does not depend on the selector.
    constexpr int kShortForms = SelectShortDisplacement | SelectShortImmediate;
    // The loop stops at the first failing attempt. A failure at attempt 0 is returned as it is; a
    // later failure just ends the loop.
    Outcome best, first;
    for (int attempt = 0; attempt < 8; ++attempt) {
        Outcome o = Assemble(attempt, kShortForms);
        if (!o.ok) {
            if (attempt == 0) first = o;
            break;
        }
        // Strict <, so the earliest of equally short encodings wins.
        if (!best.ok || o.out.length < best.out.length) best = o;
    }
    if (!best.ok) return first;
    // Any mask byte other than 0xFF is refused here.
    if (rejectWildcards && AnyOpenBit(best.out.byteMask, size_t(best.out.length))) {
        best.ok = false;
        best.failure = {"Wildcards not supported here", line_.endPosition};
    }
    return best;
}

int32_t LineAssembler::Deliver(const Outcome& o, EncodedInstruction& result,
                               char* errorText) const {
    // Success returns the length; failure returns the negated error position, so a failure at
    // position 0 returns 0, the same as an empty line.
    if (o.ok) {
        result = o.out;
        errorText[0] = '\0';
        return result.length;
    }
    ClearResult(result);
    if (o.failure.longForm) {
        std::snprintf(errorText, kAsmErrorTextSize, "Relative jump out of range, use %s LONG form",
                      line_.mnemonic);
    } else {
        SetText(errorText, o.failure.message);
    }
    return -o.failure.position;
}

// Absent arguments: the message when there is a buffer, and status 0.
bool ArgumentsAbsent(const char* source, EncodedInstruction* result, char* errorText) {
    // Status 0 and, where buffers exist, the message and a cleared result.
    if (source && result && errorText) return false;
    if (errorText) SetText(errorText, "Internal QUIVLEX error");
    if (result) ClearResult(*result);
    return true;
}

}  // namespace

int32_t AssembleInstruction(const char* source, uint32_t address, EncodedInstruction* result,
                            int attempt, int selector, char* errorText, Dialect dialect,
                            const DisplayOptions& options) {
    // One attempt with one selector, as the caller chose them.
    if (ArgumentsAbsent(source, result, errorText)) return 0;
    LineAssembler line(source, nullptr, address, dialect, options);
    return line.Deliver(line.Assemble(attempt, selector), *result, errorText);
}

const char* AssembleShortest(const char* source, uint32_t address, bool rejectWildcards,
                             EncodedInstruction& result, char* errorText, Dialect dialect,
                             const DisplayOptions& options, int32_t* status) {
    int32_t dummy;
    // The status pointer is optional.
    if (!status) status = &dummy;
    if (ArgumentsAbsent(source, &result, errorText)) {
        *status = 0;
        return errorText;
    }
    LineAssembler line(source, nullptr, address, dialect, options);
    *status = line.Deliver(line.Shortest(rejectWildcards), result, errorText);
    // nullptr on success; otherwise errorText, which holds the message.
    return *status > 0 ? nullptr : errorText;
}

AsmResult AssembleShortest(std::string_view source, uint32_t address, const AsmOptions& options) {
    // An empty view still gets a valid pointer. The line ends at the view's end, not at a NUL.
    const char* begin = source.empty() ? "" : source.data();
    LineAssembler line(begin, begin + source.size(), address, options.dialect, options.display);
    EncodedInstruction encoded;
    char error[kAsmErrorTextSize];
    AsmResult r;
    r.status = line.Deliver(line.Shortest(options.rejectWildcards), encoded, error);
    r.ok = r.status > 0;
    if (!r.ok) {
        r.error = error;
        return r;
    }
    r.length = uint32_t(encoded.length);
    // Only the `length` bytes of bytes and mask are copied.
    std::copy_n(encoded.bytes, r.length, r.bytes);
    std::copy_n(encoded.byteMask, r.length, r.mask);
    r.jumpFieldSize = encoded.jumpFieldSize;
    r.jumpDisplacement = encoded.jumpDisplacement;
    r.jumpFieldPosition = encoded.jumpFieldPosition;
    return r;
}

bool AsmResult::HasWildcards() const {
    // The length is clamped to the mask array's size.
    return AnyOpenBit(mask, std::min<size_t>(length, sizeof mask));
}

}  // namespace x86
