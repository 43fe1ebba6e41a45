// The one static instruction table both directions of the engine search,
// in row order, plus the small name and addressing-form tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace x86 {

// The two programs differ only in the three SAL rows (evo1 lacks them) and in
// how jump destinations are printed.
enum class Dialect : uint8_t { Evo1, Evo2 };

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
extern const char* const Reg8Names[9];
extern const char* const Reg16Names[9];
extern const char* const Reg32Names[9];
extern const char* const SegmentNames[8];
extern const char* const SizeNames[11];
extern const char* const FpuNames[9];
extern const char* const MmxNames[9];
extern const char* const ControlNames[9];
extern const char* const DebugNames[9];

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

inline bool RowMatches(const InstructionTemplate& row, uint32_t value) {
    return ((value ^ row.matchCode) & row.matchMask) == 0;
}

// Index of the first row (from `from`) of the dialect that matches, or
// kInstructionRows for the terminator.
size_t FindRow(uint32_t value, Dialect dialect, size_t from = 0);

}  // namespace x86
