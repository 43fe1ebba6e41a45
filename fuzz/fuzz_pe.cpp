// Opens arbitrary bytes as a PE file, walks every view, converts addresses,
// aligns, serializes and loads the result again, which must serialize to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pe/pe_image.h"

namespace {

// Keeps the optimiser from dropping reads whose results are unused.
void Keep(uint64_t value) {
    static volatile uint64_t sink;
    sink = sink + value;
}

void WalkResources(const PE::CResourceDirectory& node) {
    Keep(node.Name().size() + node.Header().NumberOfIdEntries);
    for (const auto& entry : node.Entries()) Keep(entry.DataEntry().Size + entry.Entry().Name);
    for (const auto& sub : node.Subdirectories()) WalkResources(sub);
}

void WalkViews(const PE::CPortableExecutable& pe) {
    for (const auto& entry : pe.Debug().Entries()) Keep(entry.SizeOfData);
    const PE::CDD_Import& imports = pe.Import();
    for (const auto& descriptor : imports.Descriptors()) {
        Keep(imports.DllName(descriptor).size());
        for (const auto& function : imports.Functions(descriptor)) Keep(function.name.size());
    }
    const PE::CDD_Export& exports = pe.Export();
    PE::ImageExportDirectory dir;
    exports.GetExportDirectory(dir);
    for (uint32_t i = 0; i < exports.FunctionCount() && i < 4096; ++i) {
        Keep(exports.FunctionAddress(i));
        uint32_t length = exports.NameOfOrdinal(dir.Base + i, nullptr);
        std::string name(length + 1, '\0');
        Keep(exports.NameOfOrdinal(dir.Base + i, name.data()));
    }
    for (uint32_t i = 0; i < exports.NameCount() && i < 4096; ++i)
        Keep(exports.NameByIndex(i).size());
    Keep(exports.FindNameIndex(0xFFFFFFFF) + exports.FunctionAddress(0xFFFFFFFF));
    Keep(pe.Copyright().IsValid());
    WalkResources(pe.Resource().Root());
}

void Convert(PE::CPortableExecutable& pe) {
    uint32_t base = pe.ImageBase();
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        const auto& h = pe.SectionAt(i)->Header();
        for (uint32_t rva :
             {h.VirtualAddress, h.VirtualAddress + h.SizeOfRawData - 1,
              h.VirtualAddress + h.SizeOfRawData, h.VirtualAddress + h.VirtualSize - 1,
              h.VirtualAddress + h.VirtualSize}) {
            auto bytes = pe.BytesOfRva(rva);
            if (!bytes.empty()) Keep(bytes.front() + bytes.back());  // both ends readable
            Keep(pe.SectionOfVa(base + rva) != nullptr);
            Keep(pe.PointerOfVa(base + rva) != nullptr);
        }
    }
    Keep(pe.HighestSection() != nullptr);
    Keep(pe.LastRawSection() != nullptr);
}

// What a save writes: refused when far larger than the image (and then
// Serialize refuses too), else exactly SaveSize bytes within the bound, and
// a file that loads and saves again to the very same bytes.
void RoundTrip(const PE::CPortableExecutable& pe) {
    std::vector<uint8_t> file;
    if (!pe.SaveSizeReasonable()) {
        if (pe.Serialize(file) == PE::PEStatus::None) std::abort();
        return;
    }
    uint64_t size = pe.SaveSize();
    if (size > (64u << 20)) return;  // allowed, but not worth building here
    if (pe.Serialize(file) != PE::PEStatus::None) return;
    if (file.size() != size || size > 4 * pe.HeldBytes() + (64u << 20)) std::abort();
    PE::CPortableExecutable again;
    if (again.LoadFromMemory(file) != PE::PEStatus::None) std::abort();
    WalkViews(again);
    // Every section header is written back. (Headers that were out of reach
    // can become readable, as zeros, once the file grows.)
    if (again.SectionCount() < pe.SectionCount()) std::abort();
    std::vector<uint8_t> twice;
    if (again.Serialize(twice) != PE::PEStatus::None || twice != file) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PE::CPortableExecutable pe;
    if (pe.LoadFromMemory(std::span(data, size)) != PE::PEStatus::None) return 0;
    WalkViews(pe);
    Convert(pe);
    RoundTrip(pe);  // as loaded
    if (pe.AlignSections() != PE::PEStatus::None) return 0;
    WalkViews(pe);  // the views must follow the replaced buffers
    Convert(pe);
    RoundTrip(pe);
    return 0;
}
