// Building row texts in their fixed slots: everything past the slot's last
// character is cut, so no annotation or mark can overrun it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/hex.h"
#include "evo2/editor/document.h"

namespace evo2 {

class RowWriter {
  public:
    // Continues the zero-terminated text already in `slot` from `length` on.
    explicit RowWriter(char* slot, size_t length = 0) : slot_(slot), length_(length) {
        slot_[length_] = 0;
    }
    RowWriter& Add(char c) {
        if (length_ < kLimit) slot_[length_++] = c;
        slot_[length_] = 0;
        return *this;
    }
    RowWriter& Add(std::string_view text) {
        size_t n = std::min(text.size(), kLimit - length_);
        std::memcpy(slot_ + length_, text.data(), n);
        length_ += n;
        slot_[length_] = 0;
        return *this;
    }
    // `text` left-justified in `width` characters (longer texts are kept whole).
    RowWriter& Padded(std::string_view text, size_t width) {
        Add(text);
        for (size_t i = text.size(); i < width; ++i) Add(' ');
        return *this;
    }
    RowWriter& Hex8(uint32_t value) {
        char digits[8];
        base::WriteHex(digits, value, 8);
        return Add(std::string_view(digits, 8));
    }
    size_t Length() const { return length_; }

    static constexpr size_t kLimit = kRowTextSize - 1;

  private:
    char* slot_;
    size_t length_;
};

// Number of characters on screen: colour codes and other control bytes
// occupy no column.
inline int VisibleCount(std::string_view text) {
    int count = 0;
    for (char c : text) count += static_cast<uint8_t>(c) >= 32;
    return count;
}

}  // namespace evo2

namespace evo2 {

// A row as exported and listed: every byte below 32 (the colour codes) removed.
inline std::string ExportLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text)
        if (static_cast<uint8_t>(c) >= 32) line += c;
    return line;
}

}  // namespace evo2
