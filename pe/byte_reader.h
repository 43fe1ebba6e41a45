// The one bounds check every read of untrusted bytes goes through: offsets and
// lengths are widened to 64 bits before they are added, so nothing wraps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.h"
#include "pe/pe_format.h"

namespace PE {

constexpr bool RangeInside(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

// Reads records and integers out of a byte range; every accessor fails
// (nullopt or an empty span) instead of reading past the end.
class ByteReader {
  public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t size() const { return bytes_.size(); }
    bool Has(uint64_t offset, uint64_t length) const {
        return RangeInside(offset, length, bytes_.size());
    }
    std::span<const uint8_t> Bytes(uint64_t offset, uint64_t length) const {
        if (!Has(offset, length)) return {};
        return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
    }
    // Everything from offset to the end (empty when offset is past it).
    std::span<const uint8_t> Tail(uint64_t offset) const {
        if (offset > bytes_.size()) return {};
        return bytes_.subspan(static_cast<size_t>(offset));
    }
    template <class T>
    std::optional<T> Get(uint64_t offset) const {
        if (!Has(offset, kDiskSize<T>)) return std::nullopt;
        return Decode<T>(bytes_.subspan(static_cast<size_t>(offset), kDiskSize<T>));
    }
    std::optional<uint16_t> U16(uint64_t offset) const {
        if (!Has(offset, 2)) return std::nullopt;
        return base::LoadLe16(bytes_.data() + offset);
    }
    std::optional<uint32_t> U32(uint64_t offset) const {
        if (!Has(offset, 4)) return std::nullopt;
        return base::LoadLe32(bytes_.data() + offset);
    }

  private:
    std::span<const uint8_t> bytes_;
};

}  // namespace PE
