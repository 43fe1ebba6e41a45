// The assembler: one source line to the machine code of one 32-bit x86
// command, and the shortest-encoding search every caller uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disasm_text.h"
#include "instruction_table.h"

namespace x86 {

struct EncodedInstruction {
    uint8_t bytes[16];
    uint8_t byteMask[16];  // fixed bits per byte; 0 bits are open (wildcards)
    int32_t length;        // 0 when assembling failed
    int32_t jumpFieldSize;
    int32_t jumpDisplacement;  // field value for a command at address 0
    int32_t jumpFieldPosition;
};

// Bits of the constant-size selector; other bits are ignored.
constexpr int SelectShortDisplacement = 1;
constexpr int SelectShortImmediate = 2;

// Size of the error-text buffers the assembler writes.
constexpr size_t kAsmErrorTextSize = 256;

// Assembles one line at `address` (0: unknown) with the `attempt`-th matching
// table row and the constant-size `selector`. Returns the length, or 0 / the
// negated number of characters read before the error; errorText (256 bytes)
// gets "" or the message. An empty or comment-only line returns 0 with "".
int32_t AssembleInstruction(const char* source, uint32_t address, EncodedInstruction* result,
                            int attempt, int selector, char* errorText,
                            Dialect dialect = Dialect::Evo2, const DisplayOptions& options = {});

// The shortest encoding over attempts 0..7 and selectors 0..7 (first of equal
// lengths wins), with exactly the result of that search done call by call.
// Returns nullptr on success, else errorText ("" for an empty line). With
// rejectWildcards a pattern with open bits fails with "Wildcards not
// supported here". `status`, when given, receives what the deciding call
// returned (length, 0 or the negated error position).
const char* AssembleShortest(const char* source, uint32_t address, bool rejectWildcards,
                             EncodedInstruction& result, char* errorText,
                             Dialect dialect = Dialect::Evo2, const DisplayOptions& options = {},
                             int32_t* status = nullptr);

}  // namespace x86
