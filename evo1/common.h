// Small helpers every tab of the patcher uses: typed numbers, hex texts and
// the one assembling step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/hex.h"

namespace evo1 {

using base::Hex;
using base::Hex8;
using base::HexBytes;
using base::ParseInteger;
using base::Prefixed;

// One assembled command: the shortest encoding at `address`, as every caller
// of the engine finds it.
struct Assembled {
    bool ok = false;
    std::string error;  // engine message when !ok ("" for an empty line)
    uint8_t bytes[16] = {};
    uint8_t mask[16] = {};
    uint32_t length = 0;

    // True when the text left a register, constant or condition open.
    bool HasWildcards() const;
};

Assembled AssembleAt(std::string_view line, uint32_t address);

}  // namespace evo1
