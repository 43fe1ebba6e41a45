#include "evo1/common.h"

#include <cstdio>

#include "engine/asm_encoder.h"
#include "engine/disasm_text.h"

namespace evo1 {

bool Assembled::HasWildcards() const {
    for (uint32_t i = 0; i < length && i < 16; ++i)
        if (mask[i] != 0xFF) return true;
    return false;
}

Assembled AssembleAt(std::string_view line, uint32_t address) {
    Assembled out;
    std::string source(line);
    x86::EncodedInstruction encoded{};
    char error[x86::kAsmErrorTextSize] = {};
    const char* failure =
        x86::AssembleShortest(source.c_str(), address, false, encoded, error, x86::Dialect::Evo1);
    if (failure || encoded.length <= 0) {
        out.error = failure ? failure : error;
        return out;
    }
    out.ok = true;
    out.length = static_cast<uint32_t>(encoded.length);
    for (int i = 0; i < 16; ++i) {
        out.bytes[i] = encoded.bytes[i];
        out.mask[i] = encoded.byteMask[i];
    }
    return out;
}

}  // namespace evo1
