// Opens arbitrary bytes as a PE file, walks every view, converts addresses,
// aligns, serializes and loads the result again.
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

// Largest offset a save would write to; huge images are not worth building.
uint64_t SaveExtent(PE::CPortableExecutable& pe) {
    uint64_t end = static_cast<uint64_t>(std::max<int64_t>(pe.Headers().Dos().e_lfanew, 0)) + 248 +
                   40 * pe.SectionCount() + pe.Headers().GetDosHeaderSize() +
                   pe.DosStub().GetStub(nullptr) + 0x10000;
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        const auto& h = pe.SectionAt(i)->Header();
        end = std::max<uint64_t>(end, uint64_t{h.PointerToRawData} + h.SizeOfRawData);
    }
    return end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PE::CPortableExecutable pe;
    if (pe.LoadFromMemory(std::span(data, size)) != PE::PEStatus::None) return 0;
    WalkViews(pe);
    Convert(pe);
    if (pe.AlignSections() != PE::PEStatus::None) return 0;
    WalkViews(pe);  // the views must follow the replaced buffers
    Convert(pe);
    if (SaveExtent(pe) > (64u << 20)) return 0;

    std::vector<uint8_t> file;
    if (pe.Serialize(file) != PE::PEStatus::None) return 0;
    PE::CPortableExecutable again;
    if (again.LoadFromMemory(file) != PE::PEStatus::None) std::abort();
    WalkViews(again);
    // Every section header is written back. (Headers that were out of reach
    // can become readable, as zeros, once the file grows.)
    if (again.SectionCount() < pe.SectionCount()) std::abort();
    return 0;
}
