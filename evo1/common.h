// Small helpers every tab of the patcher uses: typed numbers, hex texts and
// the one assembling step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/hex.h"
#include "engine/asm_encoder.h"

namespace evo1 {

using base::Hex;
using base::Hex8;
using base::HexBytes;
using base::ParseInteger;
using base::Prefixed;

// One assembled command: the shortest encoding at `address` in evo1's
// dialect, as every caller of the engine finds it.
x86::AsmResult AssembleAt(std::string_view line, uint32_t address);

}  // namespace evo1
