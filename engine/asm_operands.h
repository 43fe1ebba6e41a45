// One operand of an assembler line, parsed independently of any command.
#pragma once

#include <cstdint>

#include "asm_scanner.h"

namespace x86 {

// Operand kinds the parser produces.
enum AsmOperandKind : int32_t {
    AsmNone,
    AsmRegister,
    AsmFpuRegister,
    AsmMmxRegister,
    AsmMemory,
    AsmXlatTable,
    AsmConstant,
    AsmFarAddress,
    AsmSegmentRegister,
    AsmControlRegister,
    AsmDebugRegister,
    AsmXmmRegister,
    AsmYmmRegister,
};

struct AsmOperand {
    int32_t kind = AsmNone;
    int32_t byteSize = 0;     // register size, or the size keyword of memory (0 none)
    int32_t indexReg = -1;    // register number (8 = wildcard), or the memory index
    int32_t scaleFactor = 0;  // memory index scale
    int32_t baseReg = -1;     // memory base (8 = wildcard)
    int32_t constant = 0;     // value, displacement or far offset
    int32_t wildConstant = 0;
    int32_t segmentReg = -1;  // memory segment, or the selector of a far address
    int32_t jumpModifiers = 0;
    int32_t vectorIndex = 0;  // memory: 16 or 32 when indexReg is an XMM or YMM register (VSIB)
};

// Parses the operand that starts at the scanner's current token (scanned
// without names) and leaves the token after it scanned, or the scanner in the
// error state. At End or Error it returns at once with the record untouched.
void ParseOperand(AsmScanner& scanner, AsmOperand& operand);

}  // namespace x86
