/*
 * Tests for the view helpers: string scanning over a section, the string column mode cycle, the
 * import tree built from a hand-made import directory, and the twelve header fields. Each test
 * shapes a small executable with PeBuilder, loads it into a PeFile and compares the helper's
 * output with exact rows and captions. The expected addresses imply an image base of 0x400000 and
 * a first section at RVA 0x1000 whose raw data starts at file offset 0x200.
 */
#include "evo1/views.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/pe_builder.h"

namespace evo1 {
namespace {

using evotest::PeBuilder;

// EXPECT rather than ASSERT, so a refused image is reported and the test goes on with the file as
// returned.
PeFile Load(const PeBuilder& pe) {
    PeFile file;
    EXPECT_EQ(file.Load(pe.Build()), PeFile::Verdict::Ok);
    return file;
}

// Grows the buffer with zero bytes when the text would end past it, then copies every byte of the
// string, including embedded NULs kept by the length constructor.
void Place(std::vector<uint8_t>& data, size_t at, const std::string& text) {
    if (data.size() < at + text.size()) data.resize(at + text.size(), 0);
    std::memcpy(data.data() + at, text.data(), text.size());
}

// Worked example: 0x10 in the section is VA 0x401010, RVA 0x1010 and file position 0x210. "tail"
// ends exactly at 0x200 with no zero inside the section, so it is never reported.
TEST(ScanStrings, RunsNeedAClosingByteInsideTheSection) {
    PeBuilder pe = PeBuilder::SmallExe();
    auto& data = pe.sections[0].raw;
    data.assign(0x200, 0);
    Place(data, 0x10, std::string("abc\0", 4));
    Place(data, 0x20, std::string("KERNEL32.dll\0", 13));
    Place(data, 0x1FC, "tail");  // runs into the section end
    PeFile file = Load(pe);

    EXPECT_EQ(ScanStrings(file, 3, "", kVirtAddr),
              (std::vector<FoundString>{{0x401010, "abc"}, {0x401020, "KERNEL32.dll"}}));
    // A minimum of four drops "abc", whose run is only three characters long.
    EXPECT_EQ(ScanStrings(file, 4, "", kRva), (std::vector<FoundString>{{0x1020, "KERNEL32.dll"}}));
    // The filter is a substring match: "ERN" finds KERNEL32.dll, whose file position is 0x200 +
    // 0x20 = 0x220.
    EXPECT_EQ(ScanStrings(file, 3, "ERN", kFilePos),
              (std::vector<FoundString>{{0x220, "KERNEL32.dll"}}));
    // Matching is case-sensitive, so "Kernel" finds nothing.
    EXPECT_TRUE(ScanStrings(file, 3, "Kernel", kVirtAddr).empty());
}

TEST(ScanStrings, ColumnModesCycle) {
    EXPECT_EQ(NextStringColumn(kVirtAddr), kRva);
    EXPECT_EQ(NextStringColumn(kRva), kFilePos);
    EXPECT_EQ(NextStringColumn(kFilePos), kVirtAddr);
    EXPECT_STREQ(StringColumnCaption(kFilePos), "File Pos");
}

// Builds .idata at RVA 0x2000 holding three 20-byte import descriptors; put turns an RVA into an
// offset in the raw data before writing 32 bits.
class ImportTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto idata = PeBuilder::FilledSection(".idata", 0x2000, 0x400, 0xC0000040);
        auto& d = idata.raw;
        d.assign(0x200, 0);
        auto put = [&](size_t rva, uint32_t value) { evotest::Put32(d, rva - 0x2000, value); };
        // Two descriptors for one library, one with no name and no thunks, terminator.
        put(0x2000, 0x2080), put(0x200C, 0x2100), put(0x2010, 0x20C0);
        // Descriptor 1 at 0x2014: OriginalFirstThunk 0x2090, the same name RVA 0x2100, FirstThunk
        // 0x20D0.
        put(0x2014, 0x2090), put(0x2020, 0x2100), put(0x2024, 0x20D0);
        // Descriptor 2 at 0x2028 names RVA 0x9999, past the raw data, and has a zero FirstThunk.
        put(0x2028, 0x5000), put(0x2034, 0x9999), put(0x2038, 0);
        // Descriptor 0's lookup table: a name entry at 0x2110, then an entry with the high bit
        // set, which the tree shows as "Hint: 0010"; the zero after it ends the table.
        put(0x2080, 0x2110), put(0x2084, 0x80000010);
        put(0x2090, 0x2120);
        put(0x20C0, 0x2120);
        // 0x7000 lies in no loaded data, so this FirstThunk entry is listed as "<Bad Entry>".
        put(0x20D0, 0x7000);
        // Each hint/name entry begins with a two-byte hint, so the names at 0x2112 and 0x2122 are
        // reached through thunks 0x2110 and 0x2120.
        Place(d, 0x100, std::string("KERNEL32.dll\0", 13));
        Place(d, 0x112, std::string("ExitProcess\0", 12));
        Place(d, 0x122, std::string("GetTickCount\0", 13));
        pe.sections.push_back(idata);
        // Size 0x3C covers exactly three descriptors of 0x14 bytes.
        pe.Directory(PE::kDirImport, 0x2000, 0x3C);
        file = Load(pe);
    }
    PeBuilder pe = PeBuilder::SmallExe();
    PeFile file;
};

TEST_F(ImportTreeTest, MergesLibrariesOfTheSameName) {
    ImportTree tree = BuildImportTree(&file, {});
    EXPECT_EQ(tree.status, "IT found @ VA 00402000 Size = 3C");
    EXPECT_FALSE(tree.statusRed);
    ASSERT_EQ(tree.nodes.size(), 3u);
    EXPECT_EQ(tree.nodes[0].text, "KERNEL32.dll");
    EXPECT_EQ(tree.nodes[0].children,
              (std::vector<std::string>{"ExitProcess", "Hint: 0010", "GetTickCount"}));
    EXPECT_EQ(tree.nodes[1].text, "<Unknown>");
    EXPECT_TRUE(tree.nodes[1].children.empty());
    EXPECT_EQ(tree.nodes[2].text, "<Bad Entry>");

    // Options are {merge, use OriginalFirstThunk, show thunk VA}; without merging, descriptor 1
    // becomes node 1 and lists GetTickCount through its table at 0x2090.
    tree = BuildImportTree(&file, {false, true, false});
    ASSERT_EQ(tree.nodes.size(), 4u);
    EXPECT_EQ(tree.nodes[1].text, "KERNEL32.dll");
    EXPECT_EQ(tree.nodes[1].children, (std::vector<std::string>{"GetTickCount"}));
}

TEST_F(ImportTreeTest, FirstThunksAndThunkAddresses) {
    // Reading FirstThunk instead, descriptor 0 yields GetTickCount from 0x20C0; captions are
    // prefixed with the VA, image base plus RVA.
    ImportTree tree = BuildImportTree(&file, {false, false, true});
    EXPECT_EQ(tree.nodes[0].text, "[00402000] KERNEL32.dll");
    EXPECT_EQ(tree.nodes[0].children, (std::vector<std::string>{"[004020C0] GetTickCount"}));
    EXPECT_EQ(tree.nodes[1].children, (std::vector<std::string>{"[004020D0] <Bad Entry>"}));
    EXPECT_EQ(tree.nodes[2].text, "[00402028] <Unknown>");
}

TEST_F(ImportTreeTest, MissingFileOrDirectory) {
    ImportTree none = BuildImportTree(nullptr, {});
    EXPECT_EQ(none.status, "Imports not updated as no file open.");
    EXPECT_TRUE(none.statusRed);
    // An import directory at RVA 0x9000, which no section holds, gives the not-found status.
    pe.Directory(PE::kDirImport, 0x9000, 0x3C);
    PeFile other = Load(pe);
    EXPECT_EQ(BuildImportTree(&other, {}).status, "IT not found in data directory.");
}

// The thunk table is the last thing in the file, its second entry cut after
// two bytes: the view reads the missing bytes as zero, so the entry still
// names a function, and the zeros behind it end the table.
TEST(ImportTree, ThunksCutByTheEndOfTheFile) {
    PeBuilder pe = PeBuilder::SmallExe();
    auto idata = PeBuilder::FilledSection(".idata", 0x2000, 0x400, 0xC0000040);
    auto& d = idata.raw;
    d.assign(0x200, 0);
    // One descriptor: OriginalFirstThunk 0x21FA, name at 0x2100; the zero descriptor at 0x14 ends
    // the list.
    evotest::Put32(d, 0x00, 0x21FA), evotest::Put32(d, 0x0C, 0x2100);
    Place(d, 0x100, std::string("X.dll\0", 6));
    Place(d, 0x110, std::string("\0\0First\0", 8));
    Place(d, 0x120, std::string("\0\0Second\0", 9));
    evotest::Put32(d, 0x1FA, 0x2110);
    evotest::Put16(d, 0x1FE, 0x2120);  // the high half lies past the end of the file
    pe.sections.push_back(idata);
    pe.Directory(PE::kDirImport, 0x2000, 0x28);
    PeFile file = Load(pe);
    // Headers, section 0 and .idata, 0x200 bytes each, put .idata at file offset 0x400, so the
    // entry at 0x1FE ends at file offset 0x600.
    ASSERT_EQ(file.FileSize(), 0x600u);

    ImportTree tree = BuildImportTree(&file, {true, true, true});
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.nodes[0].children,
              (std::vector<std::string>{"[004021FA] First", "[004021FE] Second"}));
}

// The expected strings are uppercase hex without leading zeros, in the same order as the header
// sheet's labels, from optional header size E0 to size of headers 200.
TEST(HeaderFields, ShowsTwelveFieldsInHex) {
    PeBuilder pe = PeBuilder::SmallExe();
    pe.nt.OptionalHeader.ImageBase = 0x10000000;
    pe.nt.OptionalHeader.AddressOfEntryPoint = 0x10A0;
    PeFile file = Load(pe);
    EXPECT_EQ(HeaderFields(file),
              (std::array<std::string, 12>{"E0", "200", "400", "10", "10A0", "1000", "2000",
                                           "10000000", "1000", "200", "5000", "200"}));
}

}  // namespace
}  // namespace evo1
