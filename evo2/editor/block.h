// The block clipboard text: one line that records where a block of bytes
// came from, so that a paste can move the references into the block.
//   EVOClip10-FFAH-<origin>-<size>-<data>-<check>
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace evo2 {

// XOR of every byte pair (b[k-1], b[k]) whose first byte is not 0, from 0xFFFF.
uint16_t BlockCheckValue(std::span<const uint8_t> data);

// The text of `data` copied from `origin`, upper-case hex throughout.
std::string BlockClipboardText(uint32_t origin, std::span<const uint8_t> data);

}  // namespace evo2
