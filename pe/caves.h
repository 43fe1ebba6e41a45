// Free space in an image for new code: runs of zero or INT3 bytes in the
// executable sections, and the slack of every section (raw bytes past the
// virtual size the file declared, which the loader did not map).
#pragma once

#include <cstdint>
#include <vector>

#include "pe/pe_image.h"

namespace PE {

struct CCave {
    enum class Kind : uint8_t { Zeros, Int3, Slack };
    uint32_t va;          // ImageBase + RVA, as the editor shows addresses
    uint32_t fileOffset;  // where the bytes lie in a file saved from the image as it is
    uint32_t length;
    Kind kind;
    size_t section;  // index in the section list
};

// Caves of at least `minLength` bytes (1 when 0 is given), by section in
// list order and by address within one.
std::vector<CCave> FindCaves(const CPortableExecutable& pe, uint32_t minLength);

const char* CaveKindText(CCave::Kind kind);

}  // namespace PE
