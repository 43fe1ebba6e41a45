// Reads everything the PE model's views hand out, as a program listing a
// file would: the fuzz target and the memory checks walk files with it.
#pragma once

#include <cstdint>
#include <string>

#include "pe/pe_image.h"

namespace evotest {

// Keeps the optimiser from dropping reads whose results are unused.
inline void Keep(uint64_t value) {
    static volatile uint64_t sink;
    sink = sink + value;
}

inline void WalkResources(const PE::CResourceDirectory& node) {
    Keep(node.Name().size() + node.Header().NumberOfIdEntries);
    for (const auto& entry : node.Entries()) Keep(entry.DataEntry().Size + entry.Entry().Name);
    for (const auto& sub : node.Subdirectories()) WalkResources(sub);
}

inline void WalkViews(const PE::CPortableExecutable& pe) {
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

}  // namespace evotest
