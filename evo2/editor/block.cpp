/*
 * Copies and cuts the marked block through the clipboard as one text line that records the block's
 * origin, size, bytes and a check value. BlockBytes gates both actions: it yields the bytes only
 * when the whole inclusive range from BlockStart to BlockEnd is available from BlockStart.
 * CopyBlock clears the mark after copying, and CutBlock then overwrites the range with 0x90 bytes.
 */
#include "evo2/editor/block.h"

#include <cstring>
#include <vector>

#include "base/hex.h"
#include "evo2/editor/editor.h"
#include "platform/clipboard.h"

namespace evo2 {

namespace {

// The bytes of the marked block when all of them lie in one section's raw
// data; empty otherwise.
std::span<uint8_t> BlockBytes(Tdocinfo& doc) {
    // A 0 at either end means no block is marked.
    if (doc.BlockStart == 0 || doc.BlockEnd == 0 || doc.BlockEnd < doc.BlockStart) return {};
    // The end is inclusive, so 0x1000..0x100F gives 16 bytes; the 64-bit sum cannot wrap even for
    // the widest range.
    const uint64_t n = uint64_t{doc.BlockEnd} - doc.BlockStart + 1;
    std::span<uint8_t> bytes = doc.Pe().BytesOfVa(doc.BlockStart);
    if (bytes.size() < n) return {};
    return bytes.first(static_cast<size_t>(n));
}

}  // namespace

uint16_t BlockCheckValue(std::span<const uint8_t> data) {
    uint16_t check = 0xFFFF;
    // Each qualifying pair is XORed in as a big-endian word: {0x12, 0x34} gives 0xFFFF ^ 0x1234 =
    // 0xEDCB. Fewer than two bytes leave 0xFFFF.
    for (size_t k = 1; k < data.size(); ++k)
        if (data[k - 1] != 0) check ^= static_cast<uint16_t>(data[k - 1] << 8 | data[k]);
    return check;
}

std::string BlockClipboardText(uint32_t origin, std::span<const uint8_t> data) {
    std::string text = "EVOClip10-FFAH-";
    text.reserve(text.size() + 2 * data.size() + 24);
    base::AppendHex(text, origin, 8);
    text += '-';
    base::AppendHex(text, static_cast<uint32_t>(data.size()), 8);
    text += '-';
    for (uint8_t b : data) base::AppendHex(text, b, 2);
    text += '-';
    base::AppendHex(text, BlockCheckValue(data), 4);
    return text;
}

bool TEditor::CopyBlock(platform::Clipboard& clipboard) {
    std::span<const uint8_t> bytes = BlockBytes(doc_);
    if (bytes.empty()) return false;
    clipboard.SetText(BlockClipboardText(doc_.BlockStart, bytes));
    doc_.BlockStart = doc_.BlockEnd = 0;
    Refresh();
    return true;
}

// Not recorded for undo.
bool TEditor::CutBlock(platform::Clipboard& clipboard) {
    // The range is read first because CopyBlock clears BlockStart and BlockEnd.
    const uint32_t start = doc_.BlockStart;
    const uint32_t end = doc_.BlockEnd;
    if (!CopyBlock(clipboard)) return false;
    // Same length as the copied block, computed from the saved range.
    const std::vector<uint8_t> nops(size_t{end} - start + 1, 0x90);
    if (!WriteImage(doc_, ChangeKind::Cut, start, nops)) return false;
    Refresh();
    return true;
}

}  // namespace evo2
