// The code sections of the sample programs as the build extracts them
// (EVO_FIXTURE_DIR/NAME.text.bin and .text.addr), and their decoded text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/decoder.h"

namespace evotest {

struct SampleCode {
    std::vector<uint8_t> bytes;  // empty when the fixtures are not built
    uint32_t address = 0;
};

inline SampleCode LoadSampleCode(const std::string& program) {
    SampleCode code;
    std::string base = std::string(EVO_FIXTURE_DIR) + "/" + program + ".text";
    std::ifstream bin(base + ".bin", std::ios::binary);
    code.bytes.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
    std::ifstream addr(base + ".addr");
    addr >> std::hex >> code.address;
    return code;
}

// The executable sections of a 32-bit PE file, read with just enough checks
// for test input (real DLLs for the differential and the benchmarks).
inline std::vector<SampleCode> LoadPeCode(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<SampleCode> out;
    auto u16 = [&](size_t o) { return o + 2 <= f.size() ? uint32_t(f[o] | f[o + 1] << 8) : 0u; };
    auto u32 = [&](size_t o) { return o + 4 <= f.size() ? u16(o) | u16(o + 2) << 16 : 0u; };
    if (u16(0) != 0x5A4D) return out;
    size_t nt = u32(0x3C);
    if (u32(nt) != 0x4550 || u16(nt + 4) != 0x14C || u16(nt + 24) != 0x10B) return out;
    uint32_t imageBase = u32(nt + 24 + 28);
    size_t sections = nt + 24 + u16(nt + 20);
    for (uint32_t i = 0; i < u16(nt + 6); ++i) {
        size_t s = sections + i * 40;
        if (!(u32(s + 36) & 0x20000000)) continue;  // not executable
        uint32_t rva = u32(s + 12), raw = u32(s + 20);
        uint32_t size = u32(s + 8) ? std::min(u32(s + 8), u32(s + 16)) : u32(s + 16);
        if (uint64_t(raw) + size > f.size()) continue;
        SampleCode code;
        code.address = imageBase + rva;
        code.bytes.assign(f.begin() + raw, f.begin() + raw + size);
        out.push_back(std::move(code));
    }
    return out;
}

// Text and address of every command of the code that decodes.
inline std::vector<std::pair<std::string, uint32_t>> DecodedLines(
    const SampleCode& code, x86::Dialect dialect = x86::Dialect::Evo2) {
    std::vector<std::pair<std::string, uint32_t>> lines;
    for (uint32_t off = 0; off < code.bytes.size();) {
        x86::DecodedInstruction d;
        uint32_t n =
            x86::DecodeInstruction(code.bytes.data() + off, uint32_t(code.bytes.size() - off),
                                   code.address + off, d, x86::FullText, dialect);
        if (d.errorCode == x86::ErrorNone) lines.push_back({d.text, code.address + off});
        off += n;
    }
    return lines;
}

}  // namespace evotest
