// Decoding of one 32-bit x86 command: length, class, constants, destination,
// relocation information, errors, warnings and, on request, text.
#pragma once

#include <cstdint>

#include "disasm_text.h"
#include "instruction_table.h"

namespace x86 {

enum DecodeMode : uint32_t {
    LengthOnly = 0,
    Analysis = 1,
    FullText = 3,
};

enum DecodeError : uint32_t {
    ErrorNone = 0,
    UnknownCommand = 1,
    CrossesBlockEnd = 2,
    UndefinedSegment = 3,
    RegisterNotAllowed = 4,
    MemoryNotAllowed = 5,
    Internal = 6,
};

enum WarningFlag : uint32_t {
    WarnFarTransfer = 0x0001,
    WarnSegmentChange = 0x0002,
    WarnPrivileged = 0x0004,
    WarnIo = 0x0008,
    WarnShiftRange = 0x0010,
    WarnExtraPrefix = 0x0020,
    WarnLock = 0x0040,
    WarnStackAlign = 0x0080,
    WarnWin9xHazard = 0x1000,
    WarnCpuHazard = 0x2000,
};

// memorySize codes beyond plain byte counts.
constexpr uint32_t MemSizeFloat32 = 5;
constexpr uint32_t MemSizeFloat64 = 7;
constexpr uint32_t MemSizeFloat80 = 9;
constexpr uint32_t MemSizeFloatPair = 13;

struct DecodedInstruction {
    uint32_t address;
    char hexDump[256];
    char text[256];
    char remark[256];
    uint32_t commandType;
    uint32_t memorySize;
    uint32_t prefixCount;
    uint32_t indexScale;
    uint32_t jumpTarget;
    uint32_t jumpTableBase;
    uint32_t addressConstant;
    uint32_t immediateConstant;
    uint32_t hasZeroConstant;
    uint32_t relocOffset;
    uint32_t relocSize;
    uint32_t errorCode;
    uint32_t warningFlags;
};

// Decodes the command at `bytes`, reading no byte at or past `available`.
// Returns the number of bytes consumed: 0 only when `available` is 0.
uint32_t DecodeInstruction(const uint8_t* bytes, uint32_t available, uint32_t address,
                           DecodedInstruction& result, DecodeMode mode,
                           Dialect dialect = Dialect::Evo2, const DisplayOptions& options = {});

// Address of the command that begins `count` commands before `address` in a
// block of `blockSize` bytes at `blockBase`, found by decoding forward from a
// look-back window. 0 when `block` is null.
uint32_t FindPrecedingInstruction(const uint8_t* block, uint32_t blockBase, uint32_t blockSize,
                                  uint32_t address, int count, Dialect dialect = Dialect::Evo2,
                                  InstructionSet isa = InstructionSet::Modern);

// Remark text of a DecodeError ("Unknown error" for codes it does not know).
const char* DecodeErrorText(uint32_t errorCode);

}  // namespace x86
