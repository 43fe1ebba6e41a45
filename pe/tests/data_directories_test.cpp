#include "pe/data_directories.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "pe/pe_image.h"
#include "tests/support/pe_builder.h"

namespace {

using evotest::Bytes;
using evotest::PeBuilder;
using evotest::Put16;
using evotest::Put32;
using evotest::PutText;
using PE::CPortableExecutable;
using PE::PEStatus;

// One section at 0x1000 holding `data`, with directory `index` over it.
void LoadWithDirectory(CPortableExecutable& pe, int index, const Bytes& data, uint32_t offset,
                       uint32_t size) {
    PeBuilder b;
    b.Add(".dir", 0x1000, static_cast<uint32_t>(data.size()), data);
    b.Directory(index, 0x1000 + offset, size);
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
}

// Base 1, three functions, two names for ordinals 1 and 3; ordinal 2 has none.
Bytes ExportData() {
    Bytes d(0x100, 0);
    Put32(d, 0x10, 1);       // Base
    Put32(d, 0x14, 3);       // NumberOfFunctions
    Put32(d, 0x18, 2);       // NumberOfNames
    Put32(d, 0x1C, 0x1040);  // AddressOfFunctions
    Put32(d, 0x20, 0x1050);  // AddressOfNames
    Put32(d, 0x24, 0x1058);  // AddressOfNameOrdinals
    Put32(d, 0x40, 0x2000), Put32(d, 0x44, 0x2010), Put32(d, 0x48, 0x2020);
    Put32(d, 0x50, 0x1090), Put32(d, 0x54, 0x10A0);
    Put16(d, 0x58, 0), Put16(d, 0x5A, 2);
    PutText(d, 0x90, "alpha");
    PutText(d, 0xA0, "gamma");
    return d;
}

TEST(Exports, OrdinalOnlyFunctionHasNoName) {
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirExport, ExportData(), 0, 0x28);
    const PE::CDD_Export& e = pe.Export();
    ASSERT_TRUE(e.IsValid());
    struct Case {
        uint32_t ordinal;
        int32_t index;
        const char* name;
    } cases[] = {{1, 0, "alpha"}, {2, -1, ""}, {3, 1, "gamma"}, {4, -1, ""}, {0, -1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(e.FindNameIndex(c.ordinal), c.index) << c.ordinal;
        uint32_t length = e.NameOfOrdinal(c.ordinal, nullptr);
        std::string name(length + 1, '?');
        EXPECT_EQ(e.NameOfOrdinal(c.ordinal, name.data()), length);
        EXPECT_STREQ(name.c_str(), c.name) << c.ordinal;
    }
    EXPECT_EQ(e.FunctionAddress(1), 0x2010u);
    EXPECT_EQ(e.FunctionAddress(3), 0u);
    EXPECT_EQ(e.NameByIndex(2, nullptr), 0u);
    EXPECT_EQ(e.FunctionCount(), 3u);
    EXPECT_EQ(e.NameCount(), 2u);
    PE::ImageExportDirectory dir;
    e.GetExportDirectory(dir);
    EXPECT_EQ(dir.AddressOfNameOrdinals, 0x1058u);
}

// Only a size of 0 makes the directory empty; a smaller stated size still
// holds the whole 40-byte directory in the section.
TEST(Exports, StatedSizeBelowTheDirectory) {
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirExport, ExportData(), 0, 0x10);
    ASSERT_TRUE(pe.Export().IsValid());
    EXPECT_EQ(pe.Export().FunctionAddress(1), 0x2010u);
    EXPECT_EQ(pe.Export().NameCount(), 2u);
}

TEST(Exports, BrokenTablesGiveNothing) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        uint32_t nameOf3Length, nameCount;
    } cases[] = {
        {"name outside every section", 0x54, 0x9000, 0, 2},
        {"names table absent", 0x20, 0, 0, 0},
        // Counts are bounded by the bytes the tables actually have.
        {"count beyond the tables", 0x18, 0xFFFFFFFF, 5, (0x100 - 0x50) / 4},
    };
    for (const auto& c : cases) {
        Bytes data = ExportData();
        Put32(data, c.at, c.value);
        CPortableExecutable pe;
        LoadWithDirectory(pe, PE::kDirExport, data, 0, 0x28);
        const PE::CDD_Export& e = pe.Export();
        EXPECT_EQ(e.NameOfOrdinal(3, nullptr), c.nameOf3Length) << c.what;
        EXPECT_EQ(e.FunctionAddress(2), 0x2020u) << c.what;  // the functions table is intact
        EXPECT_EQ(e.NameCount(), c.nameCount) << c.what;
        for (uint32_t i = 0; i < e.NameCount(); ++i) e.NameByIndex(i);  // stays inside the data
    }
    CPortableExecutable none;
    LoadWithDirectory(none, PE::kDirDebug, ExportData(), 0, 0);
    EXPECT_FALSE(none.Export().IsValid());
    EXPECT_EQ(none.Export().FunctionAddress(0), 0u);
    EXPECT_EQ(none.Export().FindNameIndex(1), -1);
    EXPECT_EQ(none.Export().NameOfOrdinal(1, nullptr), 0u);
}

TEST(Exports, TensOfThousands) {
    constexpr uint32_t kCount = 40000;
    const uint32_t functions = 0x40, names = functions + 4 * kCount, ordinals = names + 4 * kCount,
                   strings = ordinals + 2 * kCount;
    Bytes d(strings + 12 * kCount, 0);
    Put32(d, 0x10, 1), Put32(d, 0x14, kCount), Put32(d, 0x18, kCount);
    Put32(d, 0x1C, 0x1000 + functions), Put32(d, 0x20, 0x1000 + names);
    Put32(d, 0x24, 0x1000 + ordinals);
    for (uint32_t i = 0; i < kCount; ++i) {
        Put32(d, functions + 4 * i, 0x100000 + i);
        Put32(d, names + 4 * i, 0x1000 + strings + 12 * i);
        Put16(d, ordinals + 2 * i, static_cast<uint16_t>(i));
        char name[12];
        std::snprintf(name, sizeof name, "f%u", i);
        PutText(d, strings + 12 * i, name);
    }
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirExport, d, 0, 0x28);
    EXPECT_EQ(pe.Export().NameCount(), kCount);
    EXPECT_EQ(pe.Export().NameByIndex(kCount - 1), "f39999");
    EXPECT_EQ(pe.Export().FunctionAddress(kCount - 1), 0x100000 + kCount - 1);
}

// Several names for one function: the first in the names table is its
// name. Entries are 16 bits wide, so no ordinal past Base + 0xFFFF has a
// name however many functions the directory claims; entries at or past
// NumberOfFunctions name nothing.
TEST(Exports, NameIndexTakesTheFirstOfDuplicateOrdinals) {
    constexpr uint32_t kNames = 0x10000 + 0x100;  // entries 0..FFFF, then 0..FF again
    const uint32_t ordinals = 0x40;
    Bytes d(ordinals + 2 * kNames, 0);
    Put32(d, 0x10, 5);           // Base
    Put32(d, 0x14, 0x20000);     // NumberOfFunctions
    Put32(d, 0x18, kNames + 9);  // NumberOfNames: more than the ordinals table holds
    Put32(d, 0x24, 0x1000 + ordinals);
    for (uint32_t i = 0; i < kNames; ++i) Put16(d, ordinals + 2 * i, static_cast<uint16_t>(i));
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirExport, d, 0, 0x28);
    const PE::CDD_Export& e = pe.Export();
    struct Case {
        uint32_t ordinal;
        int32_t index;
    } cases[] = {{5, 0},
                 {5 + 0x7F, 0x7F},
                 {5 + 0xFF, 0xFF},
                 {5 + 0x100, 0x100},
                 {5 + 0xFFFF, 0xFFFF},
                 {5 + 0x10000, -1},
                 {4, -1},
                 {0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(e.FindNameIndex(c.ordinal), c.index) << std::hex << c.ordinal;
        EXPECT_EQ(e.NameIndexOfFunction(c.ordinal - 5), c.index) << std::hex << c.ordinal;
    }

    Bytes small = ExportData();
    Put16(small, 0x58, 2);  // both names for ordinal 3: "alpha" first
    Put32(small, 0x14, 2);  // and ordinal 3 is past NumberOfFunctions
    CPortableExecutable two;
    LoadWithDirectory(two, PE::kDirExport, small, 0, 0x28);
    EXPECT_EQ(two.Export().FindNameIndex(3), -1);
    Put32(small, 0x14, 3);
    LoadWithDirectory(two, PE::kDirExport, small, 0, 0x28);
    EXPECT_EQ(two.Export().FindNameIndex(3), 0);
    EXPECT_EQ(two.Export().FindNameIndex(1), -1);
}

TEST(Debug, SixtyBytesGiveTwoEntries) {
    Bytes d(0x80, 0);
    Put32(d, 28 + 12, 2);       // second entry: Type
    Put32(d, 28 + 16, 0x1234);  // SizeOfData
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirDebug, d, 0, 60);
    ASSERT_EQ(pe.Debug().Entries().size(), 2u);
    EXPECT_EQ(pe.Debug().Entries()[1].Type, 2u);
    EXPECT_EQ(pe.Debug().Entries()[1].SizeOfData, 0x1234u);

    CPortableExecutable past;  // directory runs past the section data
    LoadWithDirectory(past, PE::kDirDebug, d, 0x70, 60);
    EXPECT_FALSE(past.Debug().IsValid());
    EXPECT_TRUE(past.Debug().Entries().empty());
}

TEST(Imports, DescriptorsNamesAndFunctions) {
    Bytes d(0x100, 0);
    Put32(d, 0x00, 0x1080), Put32(d, 0x0C, 0x1060), Put32(d, 0x10, 0x1090);  // A.dll
    Put32(d, 0x14, 0), Put32(d, 0x20, 0x1068), Put32(d, 0x24, 0x10A0);       // B.dll, no lookup
    PutText(d, 0x60, "A.dll");
    PutText(d, 0x68, "B.dll");
    Put32(d, 0x80, 0x10B0), Put32(d, 0x84, 0x80000007);
    Put32(d, 0xA0, 0x10B0);
    Put16(d, 0xB0, 3), PutText(d, 0xB2, "Func");
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirImport, d, 0, 40);
    const PE::CDD_Import& imports = pe.Import();
    ASSERT_EQ(imports.Descriptors().size(), 2u);
    EXPECT_EQ(imports.DllName(imports.Descriptors()[1]), "B.dll");
    auto a = imports.Functions(imports.Descriptors()[0]);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].name, "Func");
    EXPECT_EQ(a[0].hint, 3);
    EXPECT_TRUE(a[1].byOrdinal);
    EXPECT_EQ(a[1].ordinal, 7);
    EXPECT_EQ(imports.Functions(imports.Descriptors()[1]).size(), 1u);
}

TEST(Imports, MissingTerminatorStopsAtTheEndOfTheSection) {
    Bytes d(5 * 20, 0xAB);  // five descriptors with non-zero names, nothing after
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirImport, d, 0, 20);
    ASSERT_EQ(pe.Import().Descriptors().size(), 5u);
    const auto& last = pe.Import().Descriptors()[4];
    EXPECT_EQ(pe.Import().DllName(last), "");  // name RVA points nowhere
    EXPECT_TRUE(pe.Import().Functions(last).empty());
}

// A lookup table that runs into the end of its section without a zero
// entry, its last entry cut after two bytes: only whole entries are read,
// each with its own slot RVA.
TEST(Imports, ThunkTableCutByTheSectionEnd) {
    Bytes d(0x100, 0);
    Put32(d, 0x00, 0x10F2), Put32(d, 0x0C, 0x1060), Put32(d, 0x10, 0x10F2);
    PutText(d, 0x60, "A.dll");
    Put16(d, 0x80, 9), PutText(d, 0x82, "Func");
    Put32(d, 0xF2, 0x1080), Put32(d, 0xF6, 0x80000002), Put32(d, 0xFA, 0x1080);
    Put16(d, 0xFE, 0x1234);
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirImport, d, 0, 40);
    const PE::CDD_Import& imports = pe.Import();
    ASSERT_EQ(imports.Descriptors().size(), 1u);

    PE::ThunkIterator thunks = imports.Thunks(0x10F2);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    while (auto thunk = thunks.Next()) seen.push_back({thunk->slot, thunk->value});
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{
                        {0x10F2, 0x1080}, {0x10F6, 0x80000002}, {0x10FA, 0x1080}}));
    EXPECT_FALSE(thunks.Next());  // stays at the end

    auto functions = imports.Functions(imports.Descriptors()[0]);
    ASSERT_EQ(functions.size(), 3u);
    EXPECT_EQ(functions[0].name, "Func");
    EXPECT_EQ(functions[0].hint, 9);
    EXPECT_EQ(functions[0].thunk, 0x1080u);
    EXPECT_TRUE(functions[1].byOrdinal);
    EXPECT_EQ(functions[1].ordinal, 2);
    EXPECT_EQ(functions[1].slot, 0x10F6u);
    EXPECT_EQ(functions[2].slot, 0x10FAu);

    for (uint32_t rva : {0x10FEu, 0x10FFu, 0x1100u, 0u, 0xFFFFFFFFu})
        EXPECT_FALSE(imports.Thunks(rva).Next()) << std::hex << rva;
    PE::ThunkIterator none;
    EXPECT_FALSE(none.Next());
}

// Resource layout (offsets from the resource start):
//   0x00 root: "MYTYPE" -> 0x40, ID 16 -> 0x60, ID 24 -> 0x80
//   0x40 ID 1 -> data entry 0xC0            0x60 ID 16 -> 0xA0
//   0x80 ID 5 -> 0x00 (back to the root)    0xA0 ID 0x409 -> data entry 0xC0
//   0xC0 data entry                         0xD0 counted name "MYTYPE"
Bytes ResourceData() {
    Bytes d(0x100, 0);
    auto dir = [&](size_t at, uint16_t named, uint16_t ids) {
        Put16(d, at + 12, named), Put16(d, at + 14, ids);
    };
    auto entry = [&](size_t at, uint32_t name, uint32_t target) {
        Put32(d, at, name), Put32(d, at + 4, target);
    };
    dir(0x00, 1, 2);
    entry(0x10, 0x80000000u | 0xD0, 0x80000000u | 0x40);
    entry(0x18, 16, 0x80000000u | 0x60);
    entry(0x20, 24, 0x80000000u | 0x80);
    dir(0x40, 0, 1), entry(0x50, 1, 0xC0);
    dir(0x60, 0, 1), entry(0x70, 16, 0x80000000u | 0xA0);
    dir(0x80, 0, 1), entry(0x90, 5, 0x80000000u);
    dir(0xA0, 0, 1), entry(0xB0, 0x409, 0xC0);
    Put32(d, 0xC0, 0x2000), Put32(d, 0xC4, 0x10), Put32(d, 0xC8, 1252);
    Put16(d, 0xD0, 6);
    for (int i = 0; i < 6; ++i) Put16(d, 0xD2 + 2 * i, static_cast<uint16_t>(0x4100 | "MYTYPE"[i]));
    return d;
}

TEST(Resources, NamesAndCycles) {
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirResource, ResourceData(), 0, 0x100);
    const PE::CResourceDirectory& root = pe.Resource().Root();
    EXPECT_EQ(root.Name(), "");
    ASSERT_EQ(root.Subdirectories().size(), 3u);
    const auto& named = root.Subdirectories()[0];
    const auto& version = root.Subdirectories()[1];
    const auto& numbered = root.Subdirectories()[2];
    EXPECT_EQ(named.Name(), "MYTYPE");  // low bytes of the UTF-16 characters
    EXPECT_EQ(version.Name(), "Version information");
    EXPECT_EQ(numbered.Name(), "#24");
    ASSERT_EQ(version.Subdirectories().size(), 1u);
    EXPECT_EQ(version.Subdirectories()[0].Name(), "#16");  // below the top level
    ASSERT_EQ(version.Subdirectories()[0].Entries().size(), 1u);
    const auto& leaf = version.Subdirectories()[0].Entries()[0];
    EXPECT_EQ(leaf.Entry().Name, 0x409u);
    EXPECT_EQ(leaf.DataEntry().Size, 0x10u);
    EXPECT_EQ(leaf.DataEntry().CodePage, 1252u);
    EXPECT_EQ(named.Entries().size(), 1u);
    // The entry leading back to the root ends that directory.
    EXPECT_TRUE(numbered.Subdirectories().empty());
    EXPECT_TRUE(numbered.Entries().empty());
}

TEST(Resources, SharedSubdirectoryServesEveryEntry) {
    Bytes d = ResourceData();
    Put32(d, 0x24, 0x80000000u | 0x40);  // "#24" shares the subdirectory of "MYTYPE"
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirResource, d, 0, 0x100);
    const PE::CResourceDirectory& root = pe.Resource().Root();
    ASSERT_EQ(root.Subdirectories().size(), 3u);
    EXPECT_EQ(root.Subdirectories()[0].Entries().size(), 1u);
    EXPECT_EQ(root.Subdirectories()[2].Name(), "#24");
    EXPECT_EQ(root.Subdirectories()[2].Entries().size(), 1u);
}

TEST(Resources, MalformedTreesStop) {
    struct Case {
        const char* what;
        void (*change)(Bytes&);
    } cases[] = {
        {"self loop", [](Bytes& d) { Put32(d, 0x54, 0x80000040u); }},
        {"offset past the data", [](Bytes& d) { Put32(d, 0x1C, 0x80001000u); }},
        {"entry count beyond the data", [](Bytes& d) { Put16(d, 0xAE, 0xFFFF); }},
        {"name past the data", [](Bytes& d) { Put32(d, 0x10, 0x800000FEu); }},
        {"data entry past the data", [](Bytes& d) { Put32(d, 0xB4, 0xFC); }},
        {"every level shared twice",  // 2^32 paths without the entry budget
         [](Bytes& d) {
             d.assign(0x1000, 0);
             for (uint32_t at = 0; at + 0x40 <= d.size(); at += 0x20) {
                 Put16(d, at + 14, 2);
                 for (uint32_t e = 0; e < 2; ++e)
                     Put32(d, at + 16 + 8 * e, 1),
                         Put32(d, at + 20 + 8 * e, 0x80000000u | (at + 0x20));
             }
         }},
        {"deep chain",
         [](Bytes& d) {
             d.assign(0x1000, 0);
             for (uint32_t at = 0; at + 0x20 <= d.size(); at += 0x20) {
                 Put16(d, at + 14, 1);
                 Put32(d, at + 16, 1), Put32(d, at + 20, 0x80000000u | (at + 0x20));
             }
         }},
    };
    for (const auto& c : cases) {
        Bytes d = ResourceData();
        c.change(d);
        CPortableExecutable pe;
        LoadWithDirectory(pe, PE::kDirResource, d, 0, 0x100);
        size_t depth = 0;
        for (const auto* node = &pe.Resource().Root(); !node->Subdirectories().empty();
             node = &node->Subdirectories().back())
            ++depth;
        EXPECT_LE(depth, 32u) << c.what;
    }
}

// 64 KiB in which every 32-bit word is the same RVA inside the section, with
// no zero byte anywhere: descriptors, thunk lists and names all overlap and
// none ends. Walked list by list without a shared bound this is some 10^12
// reads; all lists together may read each byte of the section data once.
TEST(Imports, OverlappingUnterminatedListsShareOneBudget) {
    constexpr uint32_t kVa = 0x01010100, kSize = 0x10000, kWord = kVa + 0x41;
    Bytes d(kSize);
    for (uint32_t at = 0; at < kSize; at += 4) Put32(d, at, kWord);
    PeBuilder b;
    b.Add(".idata", kVa, kSize, d);
    b.Directory(PE::kDirImport, kVa, kSize);
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
    const PE::CDD_Import& imports = pe.Import();
    ASSERT_EQ(imports.Descriptors().size(), kSize / 20);
    uint64_t read = 0;
    for (const auto& descriptor : imports.Descriptors()) {
        read += imports.DllName(descriptor).size() + 1;
        for (const auto& f : imports.Functions(descriptor)) read += 4 + f.name.size() + 1;
    }
    EXPECT_LE(read, uint64_t{kSize} + 20 * imports.Descriptors().size());
    // The first list gets what there is; a copy of a descriptor walks alone.
    EXPECT_EQ(imports.DllName(imports.Descriptors()[0]).size(), kSize - 0x41);
    PE::ImageImportDescriptor copy = imports.Descriptors()[1];
    EXPECT_EQ(imports.DllName(copy).size(), kSize - 0x41);
}

// Thousands of root entries share one long name and one subdirectory: each
// copy of the node and its name is charged to one budget in proportion to
// the data, instead of gigabytes of copies.
TEST(Resources, SharedLongNamesAreCharged) {
    constexpr uint32_t kEntries = 20000, kNameLength = 30000;
    constexpr uint32_t kSub = 16 + 8 * kEntries, kName = kSub + 16;
    Bytes d(kName + 2 + 2 * kNameLength, 'a');
    Put16(d, 12, static_cast<uint16_t>(kEntries));  // NumberOfNamedEntries
    for (uint32_t e = 0; e < kEntries; ++e)
        Put32(d, 16 + 8 * e, 0x80000000u | kName), Put32(d, 20 + 8 * e, 0x80000000u | kSub);
    std::fill(d.begin() + kSub, d.begin() + kName, 0);  // the shared subdirectory is empty
    Put16(d, kName, static_cast<uint16_t>(kNameLength));
    CPortableExecutable pe;
    LoadWithDirectory(pe, PE::kDirResource, d, 0, static_cast<uint32_t>(d.size()));
    const auto& subs = pe.Resource().Root().Subdirectories();
    ASSERT_FALSE(subs.empty());
    EXPECT_EQ(subs[0].Name(), std::string(kNameLength, 'a'));
    uint64_t held = 0;
    for (const auto& sub : subs) held += sizeof sub + sub.Name().size();
    EXPECT_LE(held, 2 * d.size() + (uint64_t{16} << 20));
    EXPECT_LT(subs.size(), kEntries);
}

// A section of nothing but 'a' placed so that 0x61616161 is an RVA inside
// it: the export directory, its name table and every name overlap, and no
// name ends. All names together read no more than the section holds.
TEST(Exports, OverlappingNamesShareOneBudget) {
    constexpr uint32_t kVa = 0x61610000, kSize = 0x10000;
    PeBuilder b;
    b.Add(".edata", kVa, kSize, Bytes(kSize, 'a'));
    b.Directory(PE::kDirExport, kVa, 40);
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
    const PE::CDD_Export& exports = pe.Export();
    ASSERT_EQ(exports.NameCount(), (kSize - 0x6161) / 4);
    uint64_t read = 0;
    for (uint32_t i = 0; i < exports.NameCount(); ++i) read += exports.NameByIndex(i).size() + 1;
    EXPECT_LE(read, uint64_t{kSize} + exports.NameCount());
    EXPECT_EQ(exports.NameByIndex(0).size(), kSize - 0x6161);
}

}  // namespace
