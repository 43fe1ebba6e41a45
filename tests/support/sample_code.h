// The code sections of the sample programs as the build extracts them
// (EVO_FIXTURE_DIR/NAME.text.bin and .text.addr), and their decoded text.
#pragma once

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
