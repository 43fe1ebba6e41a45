// The shortest-encoding search done the plain way, one call per attempt and
// selector: the reference the engine's faster search is held to, and the
// baseline of the assembler benchmark.
#pragma once

#include <cstdint>

#include "engine/asm_encoder.h"

namespace x86::testing {

inline int32_t PlainShortest(const char* source, uint32_t address, x86::EncodedInstruction& out,
                             char* error, x86::Dialect dialect = x86::Dialect::Evo2) {
    int bestLength = 32, bestAttempt = 0, bestSelector = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool end = false;
        for (int selector = 0; selector < 8; ++selector) {
            int32_t r =
                x86::AssembleInstruction(source, address, &out, attempt, selector, error, dialect);
            if (r > 0 && out.length < bestLength) {
                bestLength = out.length;
                bestAttempt = attempt;
                bestSelector = selector;
            } else if (r <= 0 && selector == 0) {
                end = true;
                break;
            }
        }
        if (end) break;
    }
    return x86::AssembleInstruction(source, address, &out, bestAttempt, bestSelector, error,
                                    dialect);
}

}  // namespace x86::testing
