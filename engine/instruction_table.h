// The one static instruction table both directions of the engine search,
// in row order, plus the small name and addressing-form tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace x86 {

// The two programs differ only in the three SAL rows (evo1 lacks them) and in
// how jump destinations are printed.
enum class Dialect : uint8_t { Evo1, Evo2 };

// Which commands the engine knows, independent of the dialect: Classic is the
// table alone; Modern adds the commands of today's 32-bit code (SSE to SSE4.2,
// VEX, PAUSE, ENDBR32, multi-byte NOP ...) from the modern tables.
enum class InstructionSet : uint8_t { Classic, Modern };

// "0F 84" -> 0x840F: byte 0 of a command is the lowest byte of the value.
constexpr uint32_t PatternBytes(const char* text) {
    uint32_t value = 0;
    int shift = 0;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        auto digit = [](char c) -> uint32_t {
            return c <= '9' ? uint32_t(c - '0') : uint32_t(c - 'A' + 10);
        };
        value |= (digit(p[0]) << 4 | digit(p[1])) << shift;
        shift += 8;
        p += 2;
    }
    return value;
}

struct InstructionTemplate {
    uint32_t matchMask;
    uint32_t matchCode;
    uint8_t opcodeLength;
    uint8_t encodingFlags;
    uint8_t operand1;
    uint8_t operand2;
    uint8_t operand3;
    uint8_t commandType;
    const char* mnemonic;
};

// encodingFlags values.
enum EncodingFlag : uint8_t {
    FlagNone = 0x00,
    FlagWidth = 0x01,
    FlagSignExtend = 0x02,
    FlagWidthSignExtend = 0x03,
    FlagWidthBit3 = 0x08,
    FlagCondition = 0x10,
    FlagWord = 0x20,
    FlagLoop = 0x40,
    FlagPrivileged = 0x80,
    FlagIo = 0x81,
};

enum OperandKind : uint8_t {
    NoOperand = 0,
    RegField = 1,
    RegInOpcode = 2,
    Reg32Field = 3,
    Accumulator = 4,
    AxOnly = 5,
    DxPort = 6,
    ClCount = 7,
    FpuTop = 8,
    FpuInOpcode = 9,
    MmxField = 10,
    Mmx3dField = 11,
    RegMem = 12,
    RegMem8 = 13,
    RegMem16 = 14,
    RegMem32 = 15,
    Reg32Only = 16,
    MmxMem = 17,
    MmxRegOnly = 18,
    Mmx3dMem = 19,
    Mmx3dRegOnly = 20,
    NearDest = 21,
    MemAny = 22,
    MemFarPtr = 23,
    MemFarDest = 24,
    Mem6 = 25,
    MemBounds = 26,
    MemInt16 = 27,
    Mem16 = 28,
    MemInt32 = 29,
    Mem64 = 30,
    MemBcd = 31,
    MemFloat32 = 32,
    MemFloat64 = 33,
    MemFloat80 = 34,
    MemFpuEnv = 35,
    MemFpuState = 36,
    MemFxState = 37,
    StringSource = 38,
    StringDest = 39,
    XlatTable = 40,
    Imm = 41,
    ImmUnsigned = 42,
    VxdService = 43,
    Imm8Signed = 44,
    ConstOne = 45,
    ShiftCount = 46,
    Imm8 = 47,
    Imm16 = 48,
    AbsAddress = 49,
    JumpShort = 50,
    JumpNear = 51,
    FarPointer = 52,
    SegField = 53,
    SegInOpcode = 54,
    ControlReg = 55,
    DebugReg = 56,
    // Kinds beyond the classic table's (MmxMem32 serves it too).
    MmxMem32 = 57,     // MMX register or 4-byte memory (PUNPCKL* reads 32 bits)
    XmmField = 58,     // XMM register from the reg field
    XmmMem = 59,       // XMM register or 16-byte memory
    XmmMem64 = 60,     // XMM register or 8-byte memory
    XmmMem32 = 61,     // XMM register or 4-byte memory
    XmmMem16 = 62,     // XMM register or 2-byte memory
    XmmRegOnly = 63,   // r/m that must be an XMM register
    Mem128 = 64,       // 16-byte memory only
    Mem8 = 65,         // byte memory only (CLFLUSH, PREFETCHW)
    Reg32Mem8 = 66,    // 32-bit register or byte memory (PINSRB, PEXTRB)
    Reg32Mem16 = 67,   // 32-bit register or word memory (PINSRW, PEXTRW)
    MemOperand = 68,   // memory of the operand size only (MOVBE)
    Reg32Always = 69,  // r/m read as a 32-bit register whatever its mod bits (MOV CR)
    XmmMem8 = 70,      // XMM register or byte memory (VPBROADCASTB)
    // VSIB memory of gathers: the SIB index names an XMM register, a YMM one
    // where the r/m reads YMM; the elements are dwords or qwords.
    MemVsib32 = 71,
    MemVsib64 = 72,
    RegRmOnly = 73,  // r/m that must be a general register of the operand size (RDRAND)
    FirstImplicit = 128,
    ImplicitReturn = 128,
    ImplicitFarReturn = 129,
    ImplicitAccumulator = 130,
    ImplicitAh = 131,
    ImplicitFlags = 132,
    ImplicitSt0 = 133,
    ImplicitSt1 = 134,
    ImplicitCounter = 135,
    ImplicitEdi = 136,
    ImplicitXmm0 = 137,  // BLENDVPS and friends read XMM0
};

// High nibble of commandType.
enum CommandClass : uint8_t {
    ClassGeneral = 0x00,
    ClassPush = 0x10,
    ClassPop = 0x20,
    ClassMmx = 0x30,
    ClassFpu = 0x40,
    ClassJump = 0x50,
    ClassCondJump = 0x60,
    ClassCall = 0x70,
    ClassReturn = 0x80,
    ClassPopFlags = 0x90,
    ClassIntReturn = 0xA0,
    ClassRepString = 0xB0,
    ClassHalt = 0xC0,
    Class3dNow = 0xE0,
    ClassBad = 0xF0,
};

// Low nibble of commandType.
constexpr uint32_t TypeShowSize = 0x01;
constexpr uint32_t TypeRare = 0x08;
constexpr uint32_t ClassMask = 0xF0;

// Rows before the terminator.
constexpr size_t kInstructionRows = 588;
// The evo2 table; the terminator row (matchMask 0) follows the last row.
extern const InstructionTemplate InstructionTable[kInstructionRows + 1];

// Rows 46, 92 and 100 (the reg-field-6 SAL aliases of SHL) are not part of
// the evo1 table.
constexpr bool RowInDialect(size_t row, Dialect dialect) {
    return dialect == Dialect::Evo2 || (row != 46 && row != 92 && row != 100);
}

// The virtual-device row the decoder uses instead of the table when
// DecodeVxdCalls is on.
extern const InstructionTemplate VxdCallRow;

// Rows of the same shape; only mask, code, commandType (the hazard kind) and
// the text matter.
constexpr size_t kHazardRows = 4;
extern const InstructionTemplate HazardTable[kHazardRows];

// Name tables. The ninth entry of the register groups is the any-register
// wildcard the assembler reads as register 8.
inline constexpr const char* Reg8Names[9] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH", "R8"};
inline constexpr const char* Reg16Names[9] = {"AX", "CX", "DX", "BX", "SP",
                                              "BP", "SI", "DI", "R16"};
inline constexpr const char* Reg32Names[9] = {"EAX", "ECX", "EDX", "EBX", "ESP",
                                              "EBP", "ESI", "EDI", "R32"};
inline constexpr const char* SegmentNames[8] = {"ES", "CS", "SS", "DS", "FS", "GS", "SEG?", "SEG?"};
inline constexpr const char* SizeNames[11] = {"(0-BYTE)", "BYTE",     "WORD",  "(3-BYTE)",
                                              "DWORD",    "(5-BYTE)", "FWORD", "(7-BYTE)",
                                              "QWORD",    "(9-BYTE)", "TBYTE"};
inline constexpr const char* FpuNames[9] = {"ST0", "ST1", "ST2", "ST3", "ST4",
                                            "ST5", "ST6", "ST7", "FPU"};
inline constexpr const char* MmxNames[9] = {"MM0", "MM1", "MM2", "MM3", "MM4",
                                            "MM5", "MM6", "MM7", "MMX"};
inline constexpr const char* XmmNames[9] = {"XMM0", "XMM1", "XMM2", "XMM3", "XMM4",
                                            "XMM5", "XMM6", "XMM7", "XMM"};
inline constexpr const char* YmmNames[9] = {"YMM0", "YMM1", "YMM2", "YMM3", "YMM4",
                                            "YMM5", "YMM6", "YMM7", "YMM"};
inline constexpr const char* ControlNames[9] = {"CR0", "CR1", "CR2", "CR3", "CR4",
                                                "CR5", "CR6", "CR7", "CRX"};
inline constexpr const char* DebugNames[9] = {"DR0", "DR1", "DR2", "DR3", "DR4",
                                              "DR5", "DR6", "DR7", "DRX"};

constexpr int SegES = 0, SegCS = 1, SegSS = 2, SegDS = 3, SegFS = 4, SegGS = 5;

struct AddressingForm {
    uint8_t defaultSegment;
    const char* registers;
};
// Indexed by ModRM r/m. In the 32-bit table r/m 4 means a SIB byte follows;
// its register text doubles as the index-register names of SIB bytes.
extern const AddressingForm Addressing16[8];
extern const AddressingForm Addressing32[8];

// Candidate rows for a command value, in table order: every row of the
// dialect that can match a value whose first byte (and, after 0F, F2 or F3,
// second byte) is the one given. The first candidate that matches the whole
// value is the first matching row of the table.
std::span<const uint16_t> CandidateRows(uint32_t value, Dialect dialect);

// The first matching row of the dialect when the first byte (after 0F, F2
// or F3 the first two) decides it alone, else kInstructionRows: the answer
// of FindRow(value, dialect) without the walk.
size_t DirectRow(uint32_t value, Dialect dialect);

inline bool RowMatches(const InstructionTemplate& row, uint32_t value) {
    return ((value ^ row.matchCode) & row.matchMask) == 0;
}

// Index of the first row (from `from`) of the dialect that matches the value
// and that `accept` takes, or kInstructionRows for the terminator.
template <typename Accept>
size_t FindRow(uint32_t value, Dialect dialect, size_t from, Accept accept) {
    for (uint16_t r : CandidateRows(value, dialect))
        if (r >= from && RowMatches(InstructionTable[r], value) && accept(InstructionTable[r]))
            return r;
    return kInstructionRows;
}

inline size_t FindRow(uint32_t value, Dialect dialect, size_t from = 0) {
    return FindRow(value, dialect, from, [](const InstructionTemplate&) { return true; });
}

// ---------------------------------------------------------------------------
// The modern tables: rows of the same shape, each with the mandatory prefix
// it needs. The pattern covers the bytes after all prefixes (opcode bytes,
// then ModRM); opcodeLength counts the opcode bytes (1 to 3: 0F 38 xx).

enum MandatoryPrefix : uint8_t {
    PrefixNone = 0,   // no 66, F2 or F3 (66 changes the command)
    PrefixSize = 1,   // no F2 or F3; 66 is the operand size
    Prefix66 = 0x66,  // 66, which is then no operand size
    PrefixF2 = 0xF2,  // F2 (a 66 with it keeps its operand-size meaning)
    PrefixF3 = 0xF3,
};

struct ModernTemplate {
    uint8_t prefix;
    InstructionTemplate row;
};

extern const std::span<const ModernTemplate> ModernTable;

// Bytes that begin a modern row (the first byte after the prefixes): most
// commands begin with none of them and need no modern lookup.
extern const std::array<bool, 256> ModernFirstBytes;

// Modern rows that can match a value (bytes after the prefixes), in table
// order: bucketed by the first byte, after 0F by the second, after 0F 38 and
// 0F 3A by the third.
std::span<const uint16_t> ModernCandidates(uint32_t value);

// First modern row that matches the value under the given prefixes
// (rep: 0, F2 or F3), or nullptr.
const ModernTemplate* FindModernRow(uint32_t value, bool operandPrefix, uint8_t rep);

// Row numbers of the assembler: the classic rows, then the modern rows.
inline const InstructionTemplate& RowAt(size_t row) {
    return row < kInstructionRows ? InstructionTable[row] : ModernTable[row - kInstructionRows].row;
}

// VEX rows (AVX, AVX2, FMA, F16C, BMI): prefix is the pp field as a prefix
// byte, `map` 1 (0F), 2 (0F 38) or 3 (0F 3A); `w` and `l` constrain VEX.W
// and VEX.L (2: either). Operand kinds name XMM kinds; with VEX.L 1 packed
// rows read YMM. `vvvv` says where the VEX.vvvv register goes.
enum VexOperand : uint8_t {
    VexNone = 0,    // vvvv unused (1111)
    VexSecond = 1,  // vvvv is the second operand (the first source)
    VexFirst = 2,   // vvvv is the destination (shifts by an immediate)
    VexLast = 3,    // vvvv follows the second operand (BMI: BEXTR, SHLX ...; gather masks)
};

enum VexFlag : uint8_t {
    VexScalar = 1,      // XMM whatever VEX.L
    VexHalf = 2,        // with VEX.L 1 the r/m is XMM, smaller memory twice its size (VCVTPS2PD)
    VexNarrow = 4,      // with VEX.L 1 the reg field and vvvv stay XMM, the r/m is YMM (VCVTPD2PS)
    VexIs4 = 8,         // a register in bits 4..7 of an immediate byte (VBLENDVPS)
    VexGeneral = 16,    // vvvv is a general register (BMI)
    VexXmmSource = 32,  // with VEX.L 1 the r/m stays XMM, memory its size (broadcasts, VSIB)
};

struct VexTemplate {
    uint8_t prefix;
    uint8_t map;
    uint8_t opcode;
    uint8_t modrmMask;
    uint8_t modrmCode;
    uint8_t w;
    uint8_t l;
    uint8_t vvvv;
    uint8_t operands[4];
    uint8_t flags;
    const char* mnemonic;
};

extern const std::span<const VexTemplate> VexTable;

// How a VEX row's registers read at a given VEX.L: whether the reg field,
// vvvv and an is4 register are YMM, and how the r/m reads (0 XMM; 1 YMM;
// 2 XMM with smaller memory twice its size; 3 XMM with memory as it is).
struct VexWidths {
    bool wideReg;
    uint8_t rm;
};
constexpr VexWidths VexWidthsOf(uint8_t flags, int l) {
    bool wide = l == 1 && !(flags & (VexScalar | VexGeneral));
    if (!wide) return {false, 0};
    uint8_t rm = (flags & VexXmmSource) ? 3 : (flags & VexHalf) ? 2 : 1;
    return {!(flags & VexNarrow), rm};
}

// First VEX row for the fields, or nullptr.
const VexTemplate* FindVexRow(uint8_t prefix, uint8_t map, uint8_t opcode, uint8_t modrm, int w,
                              int l);

}  // namespace x86
