// A large code section made up for searching: runs of deterministic
// pseudo-random bytes between copies of a sample program's real code, so
// both well-formed instruction streams and every odd byte pattern occur.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace evotest {

inline std::vector<uint8_t> GeneratedCode(size_t size, const std::vector<uint8_t>& realCode,
                                          uint32_t seed = 12345) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    size_t from = 0;
    while (bytes.size() < size) {
        // A random run, then a stretch of real code from where the last one ended.
        for (size_t n = 1024 + next() % 4096; n && bytes.size() < size; --n)
            bytes.push_back(static_cast<uint8_t>(next() >> 24));
        if (realCode.empty()) continue;
        size_t n = std::min<size_t>({2048 + next() % 8192, size - bytes.size(), realCode.size()});
        if (from + n > realCode.size()) from = 0;
        bytes.insert(bytes.end(), realCode.begin() + static_cast<std::ptrdiff_t>(from),
                     realCode.begin() + static_cast<std::ptrdiff_t>(from + n));
        from += n;
    }
    return bytes;
}

}  // namespace evotest
