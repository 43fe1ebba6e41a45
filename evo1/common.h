// Small helpers every tab of the patcher uses: typed numbers, hex texts and
// the one assembling step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/asm_encoder.h"

namespace evo1 {

// A typed integer: decimal, or hexadecimal after "0x", "0X" or "$", with an
// optional sign and surrounding blanks. Values up to FFFFFFFF are taken as
// unsigned; a negative value wraps to its 32-bit two's complement.
std::optional<uint32_t> ParseInteger(std::string_view text);

std::string Hex(uint32_t value);                            // "4010A0"
std::string Hex8(uint32_t value);                           // "004010A0"
std::string Prefixed(uint32_t value);                       // "0x4010A0"
std::string HexBytes(const uint8_t* bytes, size_t length);  // "B801000000"

// One assembled command: the shortest encoding at `address` in evo1's
// dialect, as every caller of the engine finds it.
x86::AsmResult AssembleAt(std::string_view line, uint32_t address);

}  // namespace evo1
