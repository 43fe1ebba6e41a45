// The logic under the new-file dialog, the header flag dialogs and the
// section/export chooser, without a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "evo2/tools/choose_address.h"
#include "evo2/tools/header_flags.h"
#include "evo2/tools/new_file.h"
#include "tests/support/pe_builder.h"

namespace evo2 {
namespace {

using evotest::Bytes;
using evotest::Put16;
using evotest::Put32;
using evotest::PutText;

// --- New file -------------------------------------------------------------------

TEST(NewFile, StartValuesGiveTheOneSectionImage) {
    // Default values, the ones the new-file dialog starts with.
    auto image = BuildNewImage(NewFileValues{});
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->IsLoaded());
    const PE::ImageDosHeader& dos = image->Headers().Dos();
    EXPECT_EQ(dos.e_magic, 0x5A4D);
    EXPECT_EQ(dos.e_cblp, 0x90);
    EXPECT_EQ(dos.e_cp, 3);
    EXPECT_EQ(dos.e_cparhdr, 4);
    EXPECT_EQ(dos.e_maxalloc, 0xFFFF);
    EXPECT_EQ(dos.e_sp, 0xB8);
    EXPECT_EQ(dos.e_lfarlc, 0x40);
    EXPECT_EQ(dos.e_lfanew, 0x48);
    // e_lfanew is 0x48: the 64-byte DOS header plus the one-byte stub, with the NT headers
    // starting at 0x48.
    EXPECT_EQ(image->Headers().GetDosHeaderSize(), 64u);
    ASSERT_EQ(image->DosStub().Bytes().size(), 1u);
    EXPECT_EQ(image->DosStub().Bytes()[0], 0xC3);

    const PE::ImageNtHeaders32& nt = image->Headers().Nt();
    EXPECT_EQ(nt.Signature, 0x4550u);
    EXPECT_EQ(nt.FileHeader.Machine, 0x14C);
    EXPECT_EQ(nt.FileHeader.NumberOfSections, 1);
    EXPECT_EQ(nt.FileHeader.SizeOfOptionalHeader, 0xE0);
    EXPECT_EQ(nt.FileHeader.Characteristics, 0x010F);
    const PE::ImageOptionalHeader32& o = nt.OptionalHeader;
    EXPECT_EQ(o.Magic, 0x10B);
    EXPECT_EQ(o.SizeOfCode, 0x1000u);
    EXPECT_EQ(o.AddressOfEntryPoint, 0x1000u);
    EXPECT_EQ(o.ImageBase, 0x400000u);
    EXPECT_EQ(o.SizeOfHeaders, 0x200u);
    // One 0x1000 page for the headers plus the one 0x1000 section at RVA 0x1000.
    EXPECT_EQ(o.SizeOfImage, 0x2000u);
    EXPECT_EQ(o.Subsystem, 2);
    EXPECT_EQ(o.MajorOperatingSystemVersion, 4);
    EXPECT_EQ(o.MajorSubsystemVersion, 4);
    EXPECT_EQ(o.SizeOfStackReserve, 0x100000u);
    EXPECT_EQ(o.SizeOfHeapCommit, 0x1000u);
    EXPECT_EQ(o.NumberOfRvaAndSizes, 16u);
    // OR-ing both fields checks that every one of the 16 directories is entirely zero.
    for (const PE::ImageDataDirectory& d : o.DataDirectory)
        EXPECT_EQ(d.VirtualAddress | d.Size, 0u);

    ASSERT_EQ(image->SectionCount(), 1u);
    const PE::CSection& text = *image->SectionAt(0);
    EXPECT_EQ(text.Name(), ".text");
    EXPECT_EQ(text.Header().PointerToRawData, 0x200u);
    EXPECT_EQ(text.Header().Characteristics, 0xE0000020u);
    ASSERT_EQ(text.DataSize(), 0x1000u);
    // The whole raw data is filled with 0x90, as many bytes as the data size.
    EXPECT_EQ(std::count(text.Data().begin(), text.Data().end(), 0x90), 0x1000);
}

TEST(NewFile, TypedValuesAndTheirLimits) {
    NewFileValues noData;
    // A raw size of zero makes a section without data rather than an empty buffer.
    noData.RawSize = 0;
    auto image = BuildNewImage(noData);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->SectionAt(0)->HasData());

    // SOHFix off: the typed size stays, even where the headers need less.
    NewFileValues typed;
    typed.FixHeaderSize = false;
    typed.SizeOfHeaders = 0x400;
    EXPECT_EQ(BuildNewImage(typed)->SizeOfHeaders(), 0x400u);
    // SOHFix on: the layout decides, 0x168 aligned to the file alignment.
    typed.FixHeaderSize = true;
    // An alignment of 0x10 makes the rounding visible, where the default would hide it.
    typed.FileAlignment = 0x10;
    EXPECT_EQ(BuildNewImage(typed)->SizeOfHeaders(), 0x170u);

    // Names: the first eight characters, shorter ones padded with zeros.
    NewFileValues named;
    named.SectionName = "verylongname";
    EXPECT_EQ(BuildNewImage(named)->SectionAt(0)->Name(), "verylong");
    named.SectionName = "ab";
    auto shortName = BuildNewImage(named);
    const auto& bytes = shortName->SectionAt(0)->Header().Name;
    // Built with an explicit length, since a C string would stop at the first zero and the padding
    // could not be compared.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("ab\0\0\0\0\0\0", 8));

    // A larger virtual size is kept; a smaller one grows to the raw size.
    NewFileValues sized;
    sized.VirtualSize = 0x3001;
    // The section spans RVA 0x1000 to 0x4001, rounded up to the next page, 0x5000.
    EXPECT_EQ(BuildNewImage(sized)->SizeOfImage(), 0x5000u);
    sized.VirtualSize = 0x10;
    // 0x10 is below the 0x1000 raw size, so the header's virtual size becomes 0x1000.
    EXPECT_EQ(BuildNewImage(sized)->SectionAt(0)->Header().VirtualSize, 0x1000u);
}

TEST(NewFile, SizesThatCannotBeAllocatedAreRefused) {
    struct Case {
        uint32_t rawOffset, rawSize;
    } cases[] = {{0x200, 0xFFFFFFFF}, {0x200, 0x80000000}, {0xFFFFF000, 0x2000}};
    for (const Case& c : cases) {
        NewFileValues values;
        values.RawOffset = c.rawOffset;
        values.RawSize = c.rawSize;
        EXPECT_FALSE(BuildNewImage(values)) << std::hex << c.rawOffset << " " << c.rawSize;
    }
}

TEST(NewFile, HexBoxes) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {{"00400000", 0x400000}, {"e0000020", 0xE0000020}, {"FFFFFFFF", 0xFFFFFFFF},
                 {"0000000001", 1},      {"", std::nullopt},       {"12G", std::nullopt},
                 {" 1", std::nullopt},   {"$10", std::nullopt},    {"100000000", std::nullopt},
                 {"0x10", std::nullopt}};
    // Leading zeros may exceed eight digits as long as the value fits in 32 bits. "100000000" does
    // not fit. Spaces, "$" and "0x" prefixes and the empty string are all refused.
    for (const Case& c : cases) EXPECT_EQ(ReadHexBox(c.text), c.value) << c.text;

    // Key filter: (character, length, selected, digits) -> passes.
    struct Key {
        char16_t character;
        int length, selected, digits;
        bool passes;
    } keys[] = {
        {u'a', 0, 0, 8, true},  {u'F', 7, 0, 8, true},     {u'9', 8, 0, 8, false},  // ninth digit
        {u'9', 8, 1, 8, true},  {u'\b', 8, 0, 8, true},    {u'\b', 0, 0, 2, true},  // backspace
        {u'g', 0, 0, 8, false}, {u' ', 0, 0, 8, false},    {u'\x16', 0, 0, 8, false},  // ^V
        {u'x', 1, 0, 8, false}, {u'\xE4', 0, 0, 8, false}, {u'1', 2, 0, 2, false},
    };
    // A hex digit passes while length minus selected is below digits: {'9', 8, 1, 8} gives 7 < 8.
    // Backspace passes even in an empty box. Other characters, Ctrl+V included, are refused.
    for (const Key& k : keys)
        EXPECT_EQ(HexBoxAccepts(k.character, k.length, k.selected, k.digits), k.passes)
            << int(k.character) << " " << k.length << "/" << k.selected << "/" << k.digits;
}

// --- Header flags ---------------------------------------------------------------

TEST(HeaderFlags, BitsAlignmentAndCaptions) {
    // Every box owns the bit of its tag and no two boxes share one.
    uint32_t all = 0;
    for (const FlagBox& box : kSectionFlagBoxes) all = WithFlag(all, box.Tag, true);
    // The alignment nibble 0x00F00000 is absent, because alignment is set through its own list and
    // not through the boxes.
    EXPECT_EQ(all, 0xFF001AE8u);
    uint32_t chars = 0;
    for (const FlagBox& box : kCharacteristicBoxes) chars = WithFlag(chars, box.Tag, true);
    // The characteristics boxes cover all 16 bits of the field.
    EXPECT_EQ(chars, 0xFFFFu);

    std::vector<std::string> ticked;
    for (const FlagBox& box : kSectionFlagBoxes)
        if (HasFlag(0xE0000020, box.Tag)) ticked.push_back(box.Caption);
    EXPECT_EQ(ticked, (std::vector<std::string>{"Contains executable code", "Executable as code",
                                                "Readable", "Writeable"}));
    // Alignment bits of zero select list item 0.
    EXPECT_EQ(SectionAlignmentIndex(0xE0000020), 0);
    EXPECT_STREQ(kSectionAlignments[0], "default");
    EXPECT_EQ(SectionFlagsCaption(0xE0000020), "Section Flags (Current Value=E0000020)");

    // The index goes into bits 20 to 23: 5 becomes 0x00500000, which lists as "16".
    EXPECT_EQ(WithSectionAlignment(0x60000020, 5), 0x60500020u);  // "16"
    EXPECT_STREQ(kSectionAlignments[5], "16");
    EXPECT_EQ(WithSectionAlignment(0x60F00020, 0), 0x60000020u);
    // Nibble 0xE is list item 14.
    EXPECT_EQ(SectionAlignmentIndex(0x60E00000), 14);
    // Tags are bit numbers: tag 31 is 0x80000000, so clearing it turns 0xE0000020 into 0x60000020.
    EXPECT_EQ(WithFlag(0xE0000020, 31, false), 0x60000020u);
    EXPECT_EQ(WithFlag(0, 3, true), 8u);

    std::vector<int> tags;
    for (const FlagBox& box : kCharacteristicBoxes)
        if (HasFlag(0x010F, box.Tag)) tags.push_back(box.Tag);
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 2, 3, 8}));
    EXPECT_EQ(CharacteristicsCaption(0x010F), "Characteristics (Current Value=010F)");

    // Subsystem values 0 to 14 map to list items of the same index, and anything else maps to -1.
    EXPECT_EQ(SubsystemItem(2), 2);
    EXPECT_EQ(SubsystemItem(14), 14);
    EXPECT_EQ(SubsystemItem(0x10), -1);
    EXPECT_EQ(SubsystemItem(-1), -1);
    EXPECT_STREQ(kSubsystems[3], "03: Windows Console");
}

// --- Chooser --------------------------------------------------------------------

// 0x400000-based: .text at RVA 0x1000 with 0x1000 bytes of data and a
// virtual tail to 0x3000, .data at 0x3000.
std::unique_ptr<PE::CPortableExecutable> TwoSections() {
    evotest::PeBuilder b;
    b.Add(".text", 0x1000, 0x2000, Bytes(0x1000, 0x90));
    b.Add(".data", 0x3000, 0x200, Bytes(0x200, 1));
    auto pe = std::make_unique<PE::CPortableExecutable>();
    // EXPECT_EQ rather than ASSERT_EQ, since a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(pe->LoadFromMemory(b.Build()), PE::PEStatus::None);
    return pe;
}

TEST(Chooser, Verdicts) {
    auto pe = TwoSections();
    struct Case {
        const char* text;
        uint32_t va;
        bool hasBytes;
        const char* verdict;
    } cases[] = {
        {"1000", 0x401000, true, "is valid (in section '.text')"},       // RVA
        {"401000", 0x401000, true, "is valid (in section '.text')"},     // VA
        {"00401FFF", 0x401FFF, true, "is valid (in section '.text')"},   // last byte with data
        {"2000", 0x402000, false, "is not valid (out of range)"},        // virtual tail
        {"2FFF", 0x402FFF, false, "is not valid (out of range)"},        // virtual tail
        {"3010", 0x403010, true, "is valid (in section '.data')"},       //
        {"400000", 0x400000, false, "is not valid (out of range)"},      // headers
        {"", 0x400000, false, "is not valid (out of range)"},            // nothing readable
        {"zz", 0x400000, false, "is not valid (out of range)"},          //
        {"FFFFFFFF", 0xFFFFFFFF, false, "is not valid (out of range)"},  //
    };
    for (const Case& c : cases) {
        // Hex text below the image base is taken as an RVA and 0x400000 is added. Unreadable text
        // reads as RVA 0. An address inside a section's virtual range but past its raw data still
        // has no bytes and counts as out of range.
        AddressVerdict v = JudgeAddress(*pe, c.text);
        EXPECT_EQ(v.Va, c.va) << c.text;
        EXPECT_EQ(v.HasBytes, c.hasBytes) << c.text;
        EXPECT_EQ(v.Text, c.verdict) << c.text;
    }
}

TEST(Chooser, SectionRowsAndNoExports) {
    auto pe = TwoSections();
    // One row per section, holding the name and five hex fields, eight digits each.
    std::vector<SectionRow> rows = SectionRows(*pe);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              (SectionRow{".text", "00001000", "00002000", "00000200", "00001000", "E0000060"}));
    EXPECT_EQ(rows[1][0], ".data");
    // With no export directory the export list is empty.
    EXPECT_TRUE(ExportRows(*pe).empty());
}

// `count` functions at 0x10000 + 0x10 * i; every one not divisible by 3
// is named "fN" (ordinal Base + i).
std::unique_ptr<PE::CPortableExecutable> ManyExports(uint32_t count, uint32_t base) {
    std::vector<uint32_t> named;
    for (uint32_t i = 0; i < count; ++i)
        if (i % 3 != 0) named.push_back(i);
    // The export directory's 0x28 bytes fill the start of the data. The function table begins at
    // 0x40, followed by the name pointers, the 16-bit ordinal indexes and finally the name
    // strings.
    const uint32_t functions = 0x40, names = functions + 4 * count,
                   ordinals = names + 4 * static_cast<uint32_t>(named.size()),
                   strings = ordinals + 2 * static_cast<uint32_t>(named.size());
    Bytes d(strings, 0);
    const uint32_t rva = 0x1000;
    // These are the export directory's fields at their standard offsets: ordinal base, function
    // count, name count, then the RVAs of the three tables.
    Put32(d, 0x10, base);
    Put32(d, 0x14, count);
    Put32(d, 0x18, static_cast<uint32_t>(named.size()));
    Put32(d, 0x1C, rva + functions);
    Put32(d, 0x20, rva + names);
    Put32(d, 0x24, rva + ordinals);
    for (uint32_t i = 0; i < count; ++i) Put32(d, functions + 4 * i, 0x10000 + 0x10 * i);
    uint32_t at = strings;
    for (size_t k = 0; k < named.size(); ++k) {
        std::string name = "f" + std::to_string(named[k]);
        Put32(d, names + 4 * static_cast<uint32_t>(k), rva + at);
        // The ordinal table holds the unbiased index i. The listed ordinal is base plus i, which
        // for f1 with base 5 gives 6.
        Put16(d, ordinals + 2 * static_cast<uint32_t>(k), static_cast<uint16_t>(named[k]));
        PutText(d, at, name);
        at += static_cast<uint32_t>(name.size()) + 1;
    }
    evotest::PeBuilder b;
    b.Add(".edata", rva, static_cast<uint32_t>(d.size()), d);
    b.Directory(PE::kDirExport, rva, 0x28);
    auto pe = std::make_unique<PE::CPortableExecutable>();
    EXPECT_EQ(pe->LoadFromMemory(b.Build()), PE::PEStatus::None);
    return pe;
}

TEST(Chooser, NamedExportsInOrdinalOrder) {
    // 40000 exports, so the list must handle counts far above a few hundred.
    auto pe = ManyExports(40000, 5);
    std::vector<ExportRow> rows = ExportRows(*pe);
    // Indexes 0 to 39999 include 13334 multiples of 3 (0, 3, up to 39999), which leaves 40000 -
    // 13334 = 26666 named.
    ASSERT_EQ(rows.size(), 26666u);
    EXPECT_EQ(rows[0], (ExportRow{"f1", "00010010", "0006"}));
    EXPECT_EQ(rows[1], (ExportRow{"f2", "00010020", "0007"}));
    EXPECT_EQ(rows[2], (ExportRow{"f4", "00010040", "0009"}));
    // 0x10000 + 0x10 * 39998 is 0xAC3E0, and 5 + 39998 = 40003 is 0x9C43.
    EXPECT_EQ(rows.back(), (ExportRow{"f39998", "000AC3E0", "9C43"}));
}

}  // namespace
}  // namespace evo2
