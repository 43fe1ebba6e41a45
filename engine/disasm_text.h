// Display switches and the text forms of decoded commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "instruction_table.h"

namespace x86 {

// Every switch defaults to off; both programs use the defaults.
struct DisplayOptions {
    int32_t IdealBrackets = 0;
    int32_t LowerCase = 0;
    int32_t TabAfterMnemonic = 0;
    int32_t SpaceAfterComma = 0;
    int32_t ShowDefaultSegment = 0;
    int32_t ShowMemorySize = 0;
    int32_t ShowNear = 0;
    int32_t ShortStringForms = 0;
    int32_t SizeSuffixMode = 0;  // 0, 1 or 2; read by the assembler too
    int32_t QuietFarAndSegment = 0;
    int32_t DecodeVxdCalls = 0;
    int32_t QuietPrivileged = 0;
    int32_t QuietIo = 0;
    int32_t QuietShiftRange = 0;
    int32_t QuietExtraPrefix = 0;
    int32_t QuietLock = 0;
    int32_t QuietStackAlign = 0;
    int32_t IgnoreWin9xHazards = 0;
    // Not a display switch: the command set both directions use.
    InstructionSet isa = InstructionSet::Modern;
};

// Writes the spelling of a size-dependent mnemonic pattern ("&PUSHA*",
// "$JCXZ:JECXZ") or the first alternative of a plain one ("JE,JZ") into out
// (at least 32 bytes) and returns its length. `size` is the operand size for
// "&" patterns and the address size for "$" patterns.
int MnemonicSpelling(const char* pattern, int size, int sizeSuffixMode, char* out);

// The hexDump form of bytes: two upper-case digits each, no separators.
// Writes 2 * length characters and a NUL; returns the number of digits.
size_t FormatHexBytes(const uint8_t* bytes, size_t length, char* out);

// Engine number text: upper-case hex, as few digits as needed, with a leading
// 0 when the first digit is a letter. Returns the length; out needs 10 bytes.
int FormatHex(uint32_t value, char* out);

}  // namespace x86
