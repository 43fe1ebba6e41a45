// Paste of a block clipboard text at an address: parsing the text, and
// writing the bytes either unchanged or relocated (the jumps, calls and
// addresses that point into the copied block moved with it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "evo2/editor/document.h"

namespace evo2 {

inline constexpr char kClipTypeNotSupported[] = "Clipboard data type not supported";
inline constexpr char kClipVersionNotSupported[] = "Clipboard format version not supported";
inline constexpr char kClipParseError[] = "Parse error reading from clipboard";
inline constexpr char kPasteBoundary[] =
    "Paste not possible, as the operation would overlap a section boundary";
inline constexpr char kPasteSizeZero[] = "Paste Reloc Error: Paste size is zero?";
inline constexpr char kPasteUndecodable[] =
    "Paste Reloc Error: Unable to disassemble original code!";
inline constexpr char kPasteReassembly[] = "Paste Reloc Error: Re-assembly error.";

struct ClipBlock {
    uint32_t origin = 0;  // where the block was copied from; 0 when not known
    uint32_t size = 0;
    std::vector<uint8_t> data;  // `size` bytes
};

// Reads a block clipboard text into `block`. Returns null when it holds a
// usable block, else the message. `recognised` becomes true once the magic
// and version were accepted, even when a field fails later.
const char* ParseClipboard(std::string_view text, ClipBlock& block, bool* recognised = nullptr);

struct PasteOptions {
    bool raw = false;  // every byte unchanged
    bool code = true;  // jumps and calls (when not raw)
    bool data = true;  // other address and constant operands (when not raw)
};

enum class PasteStatus {
    Done,     // every instruction written
    Refused,  // the block does not fit at the address: nothing written
    Stopped,  // an error part way: what was written before it stays
};

struct PasteResult {
    PasteStatus status = PasteStatus::Done;
    const char* message = nullptr;  // the error box text; null when Done
    uint32_t written = 0;           // bytes written from `at` on
};

// Writes `block` at `at`, inside the raw data of the section holding `at`
// only, through WriteImage as one Paste change. Not undoable.
PasteResult PasteBlock(Tdocinfo& doc, uint32_t at, const ClipBlock& block,
                       const PasteOptions& options);

// The dialog's information: "00401000-00401002 (inc)" for three bytes at
// 401000, and the origin or "<Not Available>".
std::string PasteSpanText(uint32_t at, uint32_t size);
std::string PasteOriginText(uint32_t origin);

}  // namespace evo2
