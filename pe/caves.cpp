/*
 * Lists the places in a loaded image that could take new code. Each section's raw data is cut to
 * SizeOfRawData and to the virtual size it declared. In code or executable sections, runs of zero
 * or INT3 bytes within that mapped part become caves. Raw bytes past it become one slack cave.
 */
#include "pe/caves.h"

#include <algorithm>

namespace PE {

const char* CaveKindText(CCave::Kind kind) {
    switch (kind) {
        case CCave::Kind::Zeros:
            return "zeros";
        case CCave::Kind::Int3:
            return "INT3";
        case CCave::Kind::Slack:
            return "slack";
    }
    return "";
}

std::vector<CCave> FindCaves(const CPortableExecutable& pe, uint32_t minLength) {
    std::vector<CCave> caves;
    if (!pe.IsLoaded()) return caves;
    // A minimum of 0 becomes 1, so an empty run is never reported.
    minLength = std::max<uint32_t>(minLength, 1);
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        const CSection& s = *pe.SectionAt(i);
        const ImageSectionHeader& h = s.Header();
        auto data = s.Data().first(std::min<size_t>(s.DataSize(), h.SizeOfRawData));
        // What the loader mapped of the raw data: up to the virtual size the
        // file declared; the rest is slack.
        uint32_t declared = s.StoredVirtualSize() ? s.StoredVirtualSize() : h.VirtualSize;
        // E.g. 0x200 raw bytes with 0x150 declared gives 0x150 mapped and a 0x B0-byte slack cave.
        size_t mapped = std::min<size_t>(data.size(), declared);
        auto add = [&](size_t from, size_t length, CCave::Kind kind) {
            if (length < minLength) return;
            caves.push_back({pe.ImageBase() + h.VirtualAddress + static_cast<uint32_t>(from),
                             h.PointerToRawData + static_cast<uint32_t>(from),
                             static_cast<uint32_t>(length), kind, i});
        };
        if (h.Characteristics & (kSectionCode | kSectionExecute)) {
            for (size_t at = 0; at < mapped;) {
                uint8_t value = data[at];
                // Each pass takes one whole run of equal bytes, so 00 00 CC yields Zeros of length
                // 2, then Int3 of length 1.
                size_t end = at + 1;
                while (end < mapped && data[end] == value) ++end;
                if (value == 0x00) add(at, end - at, CCave::Kind::Zeros);
                if (value == 0xCC) add(at, end - at, CCave::Kind::Int3);
                at = end;
            }
        }
        if (mapped < data.size()) add(mapped, data.size() - mapped, CCave::Kind::Slack);
    }
    return caves;
}

}  // namespace PE
