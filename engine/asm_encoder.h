// The assembler: one source line to the machine code of one 32-bit x86
// command, and the shortest-encoding search every caller uses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Calls accept(name, size) for every name a row's mnemonic pattern accepts:
// each alternative of "JE,JZ" (size 0); for "&" and "$" patterns the 16- and
// 32-bit spellings, an asterisk read as no letter (size 0 before a colon),
// "W" (size 2) or "D" (size 4). Sizes are those of size-suffix mode 0.
template <typename Accept>
void ForEachAcceptedName(std::string_view pattern, Accept accept) {
    if (pattern.empty()) return;
    if (pattern[0] != '&' && pattern[0] != '$') {
        for (size_t start = 0; start <= pattern.size();) {
            size_t comma = std::min(pattern.find(',', start), pattern.size());
            accept(std::string(pattern.substr(start, comma - start)), 0);
            start = comma + 1;
        }
        return;
    }
    pattern.remove_prefix(1);
    size_t colon = pattern.find(':');
    std::string_view spellings[2] = {pattern.substr(0, colon), colon == std::string_view::npos
                                                                   ? std::string_view()
                                                                   : pattern.substr(colon + 1)};
    for (int i = 0; i < 2; ++i) {
        std::string_view spelling = spellings[i];
        if (spelling.empty()) continue;
        size_t star = spelling.find('*');
        if (star == std::string_view::npos) {
            accept(std::string(spelling), i == 0 ? 2 : 4);
            continue;
        }
        std::string head(spelling.substr(0, star)), tail(spelling.substr(star + 1));
        accept(head + tail, i == 0 ? 0 : 4);
        accept(head + "W" + tail, i == 0 ? 2 : 4);
        accept(head + "D" + tail, 4);
    }
}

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

struct AsmOptions {
    bool rejectWildcards = false;
    Dialect dialect = Dialect::Evo2;
    DisplayOptions display = {};
};

// One command assembled with the shortest encoding.
struct AsmResult {
    bool ok = false;
    std::string error;  // the message when !ok ("" for an empty line)
    uint8_t bytes[16] = {};
    uint8_t mask[16] = {};  // fixed bits per byte; 0 bits are open (wildcards)
    uint32_t length = 0;
    int32_t jumpFieldSize = 0;
    int32_t jumpDisplacement = 0;  // field value for a command at address 0
    int32_t jumpFieldPosition = 0;
    int32_t status = 0;  // length, 0 or the negated error position

    // True when the text left a register, constant or condition open.
    bool HasWildcards() const;
};

// The same search for a line that needs no terminator (it ends at its end or
// at a NUL). Allocates only for the message of a failure.
AsmResult AssembleShortest(std::string_view line, uint32_t address, const AsmOptions& options = {});

}  // namespace x86
