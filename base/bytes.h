// Little-endian integers in byte buffers, as every file format here stores
// them. The caller has checked that the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace base {

template <class I>
constexpr I LoadLe(const uint8_t* p) {
    static_assert(std::is_integral_v<I>);
    std::make_unsigned_t<I> value = 0;
    for (size_t i = 0; i < sizeof(I); ++i)
        value |= static_cast<std::make_unsigned_t<I>>(static_cast<std::make_unsigned_t<I>>(p[i])
                                                      << (8 * i));
    return static_cast<I>(value);
}

template <class I>
constexpr void StoreLe(uint8_t* p, I value) {
    static_assert(std::is_integral_v<I>);
    auto bits = static_cast<std::make_unsigned_t<I>>(value);
    for (size_t i = 0; i < sizeof(I); ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

constexpr uint16_t LoadLe16(const uint8_t* p) {
    return LoadLe<uint16_t>(p);
}
constexpr uint32_t LoadLe32(const uint8_t* p) {
    return LoadLe<uint32_t>(p);
}
constexpr void StoreLe16(uint8_t* p, uint16_t value) {
    StoreLe(p, value);
}
constexpr void StoreLe32(uint8_t* p, uint32_t value) {
    StoreLe(p, value);
}

}  // namespace base
