// The cross-compiled sample programs: load, resave, reload, and an
// independent reader's view of the result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pe/pe_image.h"
#include "tests/support/temp_dir.h"

namespace {

using PE::CPortableExecutable;
using PE::PEStatus;

// Joins the fixture folder set at build time with a file name, so Fixture("sample.dll") gives
// "<EVO_FIXTURE_DIR>/sample.dll".
std::string Fixture(const char* name) {
    return std::string(EVO_FIXTURE_DIR) + "/" + name;
}

class SamplePrograms : public testing::TestWithParam<const char*> {
  protected:
    // The resaved copy takes the fixture's own name inside this test's temporary folder, so each
    // parameter writes a file of its own.
    std::string Resaved() const { return dir_ / GetParam(); }

    // gtest builds a new fixture object for every test, so each test and parameter gets a fresh
    // folder.
    evotest::TempDir dir_;
};

// Two separate loads of the same file: `original` is never changed and serves as the reference,
// while `resaved` is aligned and saved, because AlignSections changes the model it runs on.
TEST_P(SamplePrograms, ResaveKeepsSectionsImportsAndExports) {
    CPortableExecutable original;
    ASSERT_EQ(original.Open(Fixture(GetParam())), PEStatus::None);
    // More than three sections and a non-empty import table, so the comparisons below have
    // something to compare.
    ASSERT_GT(original.SectionCount(), 3u);
    ASSERT_FALSE(original.Import().Descriptors().empty());

    CPortableExecutable resaved;
    ASSERT_EQ(resaved.Open(Fixture(GetParam())), PEStatus::None);
    // Aligning pads section data; the section loop below accepts the original bytes followed by
    // zeros only.
    ASSERT_EQ(resaved.AlignSections(), PEStatus::None);
    ASSERT_EQ(resaved.Save(Resaved()), PEStatus::None);
    CPortableExecutable reloaded;
    ASSERT_EQ(reloaded.Open(Resaved()), PEStatus::None);

    // Sections must come back in the same order with the same name, virtual address and flags.
    ASSERT_EQ(reloaded.SectionCount(), original.SectionCount());
    for (size_t i = 0; i < original.SectionCount(); ++i) {
        const PE::CSection& a = *original.SectionAt(i);
        const PE::CSection& b = *reloaded.SectionAt(i);
        EXPECT_EQ(a.Name(), b.Name());
        EXPECT_EQ(a.Header().VirtualAddress, b.Header().VirtualAddress);
        EXPECT_EQ(a.Header().Characteristics, b.Header().Characteristics);
        // Same bytes, then only the alignment padding.
        ASSERT_GE(b.DataSize(), a.DataSize()) << a.Name();
        // std::equal with three iterators reads a.DataSize() bytes of b; the ASSERT_GE above has
        // already stopped the test if b is shorter.
        EXPECT_TRUE(std::equal(a.Data().begin(), a.Data().end(), b.Data().begin())) << a.Name();
        // Every byte past the original length must be padding zeros; when both sizes are equal the
        // range is empty and all_of is true.
        EXPECT_TRUE(std::all_of(b.Data().begin() + a.DataSize(), b.Data().end(),
                                [](uint8_t v) { return v == 0; }));
    }
    // Alignment changes file layout only, so image size, header size and entry point must not
    // move.
    EXPECT_EQ(reloaded.SizeOfImage(), original.SizeOfImage());
    EXPECT_EQ(reloaded.SizeOfHeaders(), original.SizeOfHeaders());
    EXPECT_EQ(reloaded.EntryPoint(), original.EntryPoint());

    const auto& imports = original.Import();
    // Imports are compared in order, by DLL name and function count per descriptor; the pefile
    // script below looks deeper.
    ASSERT_EQ(reloaded.Import().Descriptors().size(), imports.Descriptors().size());
    for (size_t i = 0; i < imports.Descriptors().size(); ++i) {
        const auto& d = imports.Descriptors()[i];
        const auto& e = reloaded.Import().Descriptors()[i];
        EXPECT_EQ(imports.DllName(d), reloaded.Import().DllName(e));
        EXPECT_EQ(imports.Functions(d).size(), reloaded.Import().Functions(e).size());
    }

    // python3-pefile, an independent reader, must accept the result and see
    // the same sections, imports and exports.
    if (std::system("/usr/bin/python3 -c 'import pefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-pefile is not installed; the independent check did not run";
    // Both paths are single-quoted for the shell so spaces in them pass through; the script's exit
    // status 0 means it found the two files equal.
    std::string command = std::string("/usr/bin/python3 ") + EVO_PEFILE_COMPARE + " '" +
                          Fixture(GetParam()) + "' '" + Resaved() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Serialize is the file without the disk: the very bytes Save writes, as
// loaded and after aligning.
TEST_P(SamplePrograms, SerializeGivesTheBytesSaveWrites) {
    // One model, serialized first as loaded and then aligned; the alignment stays applied for the
    // second pass.
    CPortableExecutable pe;
    ASSERT_EQ(pe.Open(Fixture(GetParam())), PEStatus::None);
    // false must come first, because AlignSections changes pe and the unaligned state cannot be
    // got back.
    for (bool aligned : {false, true}) {
        if (aligned) {
            ASSERT_EQ(pe.AlignSections(), PEStatus::None);
        }
        std::vector<uint8_t> bytes;
        ASSERT_EQ(pe.Serialize(bytes), PEStatus::None);
        // Save overwrites the same file on each pass, and the file is read back fresh before it is
        // compared.
        ASSERT_EQ(pe.Save(Resaved()), PEStatus::None);
        EXPECT_EQ(bytes, evotest::ReadFile(Resaved())) << (aligned ? "aligned" : "as loaded");
        CPortableExecutable again;
        // Loading the serialized bytes and serializing again must give the same bytes: a save is a
        // fixed point.
        ASSERT_EQ(again.LoadFromMemory(bytes), PEStatus::None);
        EXPECT_EQ(again.SectionCount(), pe.SectionCount());
        std::vector<uint8_t> twice;
        ASSERT_EQ(again.Serialize(twice), PEStatus::None);
        EXPECT_EQ(twice, bytes) << "saved, loaded and saved again";
    }
}

// gtest parameter names may hold only letters, digits and underscores, so the generator drops the
// extension: "console_symbols.exe" becomes "console_symbols".
INSTANTIATE_TEST_SUITE_P(Fixtures, SamplePrograms,
                         testing::Values("console.exe", "sample.dll", "console_symbols.exe"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // With no dot, find gives npos and substr keeps the whole name.
                             return name.substr(0, name.find('.'));
                         });

// Section names as GNU objdump reads them; empty when it refuses the file.
std::vector<std::string> ObjdumpSections(const std::string& file) {
    std::vector<std::string> names;
    // `objdump -h` prints one row per section; its error output is discarded so that a refusal
    // only shows as a non-zero exit.
    std::string command = "i686-w64-mingw32-objdump -h '" + file + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        unsigned index;
        char name[256];
        // Only rows that begin with an index number followed by a name match; the column heading
        // "Idx Name" and the flag rows under each section fail the %u.
        if (std::sscanf(line, " %u %255s", &index, name) == 2) names.push_back(name);
    }
    // A failed pclose or a non-zero exit (tool missing or file refused) empties the list, which
    // the caller reads as unavailable.
    if (::pclose(pipe) != 0) names.clear();
    return names;
}

// GCC leaves a COFF symbol and string table behind the sections; the long
// section names live there. A save writes it behind the sections again and
// moves PointerToSymbolTable with it, so objdump still reads the names.
TEST(SampleSymbols, ResaveKeepsTheSymbolTable) {
    const std::string original = Fixture("console_symbols.exe");
    CPortableExecutable pe;
    ASSERT_EQ(pe.Open(original), PEStatus::None);
    // A non-zero PointerToSymbolTable that equals the overlay offset shows that the overlay is
    // exactly the symbol and string table.
    const uint32_t symbols = pe.Headers().Nt().FileHeader.PointerToSymbolTable;
    ASSERT_NE(symbols, 0u);
    ASSERT_EQ(pe.OverlayOffset(), symbols);
    // The overlay is copied into a vector so the later comparison does not depend on pe's storage
    // after aligning and saving.
    const std::vector<uint8_t> overlay(pe.Overlay().begin(), pe.Overlay().end());
    ASSERT_FALSE(overlay.empty());

    evotest::TempDir dir;
    ASSERT_EQ(pe.AlignSections(), PEStatus::None);
    ASSERT_EQ(pe.Save(dir / "saved.exe"), PEStatus::None);
    CPortableExecutable saved;
    ASSERT_EQ(saved.Open(dir / "saved.exe"), PEStatus::None);
    // After the save the pointer must still name the overlay's new offset, because the overlay
    // moved along with the section data.
    EXPECT_EQ(saved.Headers().Nt().FileHeader.PointerToSymbolTable, saved.OverlayOffset());
    EXPECT_TRUE(
        std::equal(overlay.begin(), overlay.end(), saved.Overlay().begin(), saved.Overlay().end()));

    // The original is read first; an empty list here means the tool is missing, not that the save
    // failed.
    auto names = ObjdumpSections(original);
    if (names.empty()) GTEST_SKIP() << "i686-w64-mingw32-objdump is not available";
    // ".debug_info" is longer than the eight bytes a section header holds, so objdump can only
    // show it by reading the string table.
    EXPECT_NE(std::find(names.begin(), names.end(), ".debug_info"), names.end());
    EXPECT_EQ(ObjdumpSections(dir / "saved.exe"), names);
}

// sample.dll exports three named functions, plus ordinal 7, which has no name.
TEST(SampleLibrary, NamedAndOrdinalOnlyExports) {
    CPortableExecutable pe;
    ASSERT_EQ(pe.Open(Fixture("sample.dll")), PEStatus::None);
    const PE::CDD_Export& exports = pe.Export();
    ASSERT_TRUE(exports.IsValid());
    std::vector<std::string> names;
    // The export name table lists names in sorted order, which is why the expected list is
    // alphabetical.
    for (uint32_t i = 0; i < exports.NameCount(); ++i) names.push_back(exports.NameByIndex(i));
    EXPECT_EQ(names, (std::vector<std::string>{"evo_add", "evo_count", "evo_name"}));
    PE::ImageExportDirectory dir;
    exports.GetExportDirectory(dir);
    // Ordinal 7 has no name entry: FindNameIndex gives -1, and NameOfOrdinal with a null buffer
    // reports a length of 0.
    EXPECT_EQ(exports.FindNameIndex(7), -1);
    EXPECT_EQ(exports.NameOfOrdinal(7, nullptr), 0u);
    // FunctionAddress takes an index into the address table, not an ordinal, so Base is subtracted
    // first; for Base 1, ordinal 7 is index 6.
    EXPECT_NE(exports.FunctionAddress(7 - dir.Base), 0u);

    // Growing the section list replaces the buffers the views read; they must
    // follow (ASan catches a view left pointing at freed data).
    PE::CSection extra;
    // The header's raw size is set to match the 0x200 bytes of data given to the section.
    extra.Header().SizeOfRawData = 0x200;
    extra.SetData(std::vector<uint8_t>(0x200, 0x90));
    ASSERT_EQ(pe.AppendSection(&extra), PEStatus::None);
    // The export view is fetched again after the change; it must read the rebuilt buffers, not the
    // freed ones.
    EXPECT_EQ(pe.Export().NameByIndex(2), "evo_name");
    ASSERT_EQ(pe.AlignSections(), PEStatus::None);
    EXPECT_EQ(pe.Export().NameByIndex(0), "evo_add");
}

}  // namespace
