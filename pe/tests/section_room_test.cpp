// Room for new code: a section added behind the last one, the last one
// grown, and the free space finder.
#include <gtest/gtest.h>

#include <string>

#include "pe/caves.h"
#include "pe/pe_image.h"
#include "tests/support/pe_builder.h"

namespace {

using evotest::Bytes;
using evotest::Pattern;
using evotest::PeBuilder;
using PE::CPortableExecutable;
using PE::PEStatus;

// Section flags for code, executable and readable; 0xC0000040 below is initialized data, readable
// and writable.
constexpr uint32_t kCode = 0x60000020;

// .text, .data and an overlay (with a certificate table in it).
Bytes TwoSectionsAndOverlay() {
    // Add takes name, RVA, virtual size and raw data: .text has 0x400 raw bytes but a virtual size
    // of 0x300, and .data has 0x200 raw bytes under a virtual size of 0x1800.
    PeBuilder b;
    b.Add(".text", 0x1000, 0x300, Pattern(0x400, 1)).characteristics = kCode;
    b.Add(".data", 0x2000, 0x1800, Pattern(0x200, 2)).characteristics = 0xC0000040;
    b.nt.OptionalHeader.SizeOfCode = 0x400;
    b.nt.OptionalHeader.SizeOfInitializedData = 0x200;
    Bytes file = b.Build();
    // The security directory holds a file offset, not an RVA; the first build gives the file size,
    // so the certificate points just past the last section, where the overlay goes.
    b.Directory(PE::kDirSecurity, static_cast<uint32_t>(file.size()), 0x40);
    // The file is rebuilt with the directory entry set; its size stays the same because the
    // directory lives in the fixed header.
    file = b.Build();
    Bytes overlay = Pattern(0x40, 9);
    file.insert(file.end(), overlay.begin(), overlay.end());
    return file;
}

TEST(SectionRoom, NewSectionFollowsTheLastOneAndKeepsTheOverlay) {
    Bytes file = TwoSectionsAndOverlay();
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
    std::string reason;
    // 0x234 bytes round up to the 0x200 file alignment as 0x400 raw bytes; raw data goes at 0x800,
    // where the overlay began, and the overlay moves behind it.
    ASSERT_EQ(pe.NewSection(".cave", 0x234, kCode, reason), PEStatus::None) << reason;
    ASSERT_EQ(pe.SectionCount(), 3u);
    const auto& h = pe.SectionAt(2)->Header();
    EXPECT_EQ(pe.SectionAt(2)->Name(), ".cave");
    // .data ends at 0x2000 + 0x1800 = 0x3800, which rounds up to 0x4000; SizeOfImage becomes
    // 0x4000 + 0x400, rounded up to 0x5000.
    EXPECT_EQ(h.VirtualAddress, 0x4000u);  // behind .data's 0x1800 bytes, section-aligned
    EXPECT_EQ(h.SizeOfRawData, 0x400u);
    EXPECT_EQ(h.PointerToRawData, 0x800u);
    EXPECT_EQ(h.Characteristics, kCode);
    EXPECT_EQ(pe.SizeOfImage(), 0x5000u);
    // SizeOfCode grows by the new raw size (0x400 + 0x400); initialized data stays as it was
    // because kCode carries no initialized-data flag.
    EXPECT_EQ(pe.Headers().Nt().OptionalHeader.SizeOfCode, 0x800u);
    EXPECT_EQ(pe.Headers().Nt().OptionalHeader.SizeOfInitializedData, 0x200u);
    ASSERT_EQ(pe.BytesOfRva(0x4000).size(), 0x400u);
    // A byte written through the RVA view must survive the grow below.
    pe.BytesOfRva(0x4000)[0] = 0xC3;

    ASSERT_EQ(pe.GrowLastSection(0x300, reason), PEStatus::None) << reason;
    // SizeOfCode then counts 0x400 for .text plus 0x800 for the grown section, giving 0xC00.
    EXPECT_EQ(pe.SectionAt(2)->Header().SizeOfRawData, 0x800u);  // 0x400 + 0x300, aligned
    EXPECT_EQ(pe.Headers().Nt().OptionalHeader.SizeOfCode, 0xC00u);
    EXPECT_EQ(pe.BytesOfRva(0x4000)[0], 0xC3);

    Bytes saved;
    ASSERT_EQ(pe.Serialize(saved), PEStatus::None);
    // 0x200 of headers, 0x400 of .text, 0x200 of .data and 0x800 of the new section make 0x1000,
    // followed by the 0x40-byte overlay.
    ASSERT_EQ(saved.size(), 0x1000u + 0x40);
    EXPECT_EQ(Bytes(saved.end() - 0x40, saved.end()), Pattern(0x40, 9)) << "overlay";
    CPortableExecutable again;
    ASSERT_EQ(again.LoadFromMemory(saved), PEStatus::None);
    // The certificate entry follows the overlay to its new offset, 0x1000.
    EXPECT_EQ(again.Directory(PE::kDirSecurity).VirtualAddress, 0x1000u) << "certificate moved";
    EXPECT_EQ(again.Overlay().size(), 0x40u);
    Bytes twice;
    ASSERT_EQ(again.Serialize(twice), PEStatus::None);
    EXPECT_EQ(twice, saved);
}

// With no room behind the section table the data moves up by a file
// alignment; debug data (file offsets) or bytes in use behind the table
// refuse, and nothing changes.
TEST(SectionRoom, HeaderRoomMovesTheDataOrRefuses) {
    struct Case {
        const char* what;
        void (*change)(PeBuilder&, Bytes&);
        // change adjusts the builder and the built file; refusal holds the exact reason text
        // expected, or nullptr when the section must be added.
        const char* refusal;  // nullptr: added
    } cases[] = {
        {"room", [](PeBuilder&, Bytes&) {}, nullptr},
        {"table full, data moves",
         [](PeBuilder& b, Bytes& f) {
             // NT headers take 248 bytes and each section header 40; this e_lfanew makes the two
             // section headers end exactly at 0x200, where the data begins.
             b.dos.e_lfanew = 0x200 - 248 - 40 * 2;
             f = b.Build();
         },
         nullptr},
        {"bytes in use behind the table", [](PeBuilder&, Bytes& f) { f[0x80 + 248 + 80 + 4] = 1; },
         "the bytes behind the section table are in use (bound imports?)"},
        {"debug data",
         [](PeBuilder& b, Bytes& f) {
             b.dos.e_lfanew = 0x200 - 248 - 40 * 2;
             // One 28-byte debug entry at RVA 0x1000, the start of .text, whose raw data lies at
             // file offset 0x200.
             b.Directory(PE::kDirDebug, 0x1000, 28);
             f = b.Build();
             // Offset 24 in a debug directory entry is its PointerToRawData field.
             evotest::Put32(f, 0x200 + 24, 0x123);  // PointerToRawData of the entry
         },
         "no room for another section header, and the debug directory holds file offsets "
         "that moving the section data would break"},
    };
    for (const auto& c : cases) {
        PeBuilder b;
        b.Add(".text", 0x1000, 0x200, Pattern(0x200, 1));
        b.Add(".data", 0x2000, 0x200, Pattern(0x200, 2));
        Bytes file = b.Build();
        c.change(b, file);
        CPortableExecutable pe;
        ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None) << c.what;
        Bytes before;
        // A snapshot taken first, so a refusal can be shown to leave the model byte for byte as it
        // was.
        ASSERT_EQ(pe.Serialize(before), PEStatus::None);
        std::string reason;
        PEStatus status = pe.NewSection("new", 0x10, kCode, reason);
        if (c.refusal) {
            EXPECT_EQ(status, PEStatus::NoRoom) << c.what;
            EXPECT_EQ(reason, c.refusal);
            Bytes after;
            ASSERT_EQ(pe.Serialize(after), PEStatus::None);
            EXPECT_EQ(after, before) << c.what;
            continue;
        }
        ASSERT_EQ(status, PEStatus::None) << c.what << ": " << reason;
        Bytes saved;
        ASSERT_EQ(pe.Serialize(saved), PEStatus::None);
        CPortableExecutable again;
        ASSERT_EQ(again.LoadFromMemory(saved), PEStatus::None);
        ASSERT_EQ(again.SectionCount(), 3u) << c.what;
        // In the "data moves" case the headers grew, so the first section's data must now start at
        // or past them.
        EXPECT_GE(again.SectionAt(0)->Header().PointerToRawData, again.SizeOfHeaders());
        // .data's contents must be unchanged at the same RVA, wherever its raw data moved in the
        // file.
        EXPECT_EQ(Bytes(again.BytesOfRva(0x2000).begin(), again.BytesOfRva(0x2000).end()),
                  Pattern(0x200, 2))
            << c.what;
    }
}

TEST(SectionRoom, GrowRefusesWhatItCannotGrow) {
    PeBuilder b;
    b.Add(".text", 0x1000, 0x200, Pattern(0x200, 1));
    // Empty data gives a section with no raw data, like uninitialized data.
    b.Add(".bss", 0x2000, 0x200, {});
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
    std::string reason;
    EXPECT_EQ(pe.GrowLastSection(0x10, reason), PEStatus::NoRoom);
    EXPECT_EQ(reason, "the last section has no raw data");

    // .b has the higher RVA, so it is the last section, but its raw data sits before .a's; growing
    // it would overwrite .a.
    PeBuilder order;  // the highest section's data lies before another's
    order.Add(".b", 0x2000, 0x200, Pattern(0x200, 1)).rawPointer = 0x200;
    order.Add(".a", 0x1000, 0x200, Pattern(0x200, 2)).rawPointer = 0x400;
    // The same model is reused; the second load gives it the reordered file.
    ASSERT_EQ(pe.LoadFromMemory(order.Build()), PEStatus::None);
    EXPECT_EQ(pe.GrowLastSection(0x10, reason), PEStatus::NoRoom);
    EXPECT_EQ(reason, "the last section's raw data is not the last in the file");
}

TEST(Caves, RunsInCodeAndSlack) {
    Bytes code(0x200, 0x90);
    // The code is NOPs (0x90) with runs of zeros and INT3 (0xCC) at known offsets.
    std::fill(code.begin() + 0x10, code.begin() + 0x30, 0x00);  // 0x20 zeros
    std::fill(code.begin() + 0x40, code.begin() + 0x48, 0xCC);  // 8 INT3
    std::fill(code.begin() + 0x100, code.begin() + 0x200, 0x00);
    PeBuilder b;
    // Virtual size 0x180 with 0x200 raw bytes: raw bytes past 0x180 are slack rather than part of
    // the section's image.
    b.Add(".text", 0x1000, 0x180, code).characteristics = kCode;  // raw past 0x180: slack
    b.Add(".data", 0x2000, 0x200, Bytes(0x200, 0)).characteristics = 0xC0000040;
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
    using Kind = PE::CCave::Kind;
    // Minimum length 8, and the run of exactly 8 INT3 is reported, so the minimum is inclusive;
    // the all-zero .data section, not code, yields no cave.
    auto caves = PE::FindCaves(pe, 8);
    ASSERT_EQ(caves.size(), 4u);
    auto expect = [&](const PE::CCave& c, uint32_t rva, uint32_t length, Kind kind) {
        // VA is the image base 0x400000 plus the RVA; the file offset follows from .text's raw
        // data starting at 0x200 for RVA 0x1000.
        EXPECT_EQ(c.va, 0x400000 + rva);
        EXPECT_EQ(c.fileOffset, 0x200 + (rva - 0x1000));
        EXPECT_EQ(c.length, length);
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.section, 0u);
    };
    expect(caves[0], 0x1010, 0x20, Kind::Zeros);
    expect(caves[1], 0x1040, 8, Kind::Int3);
    // The zeros from 0x100 to 0x200 split at the virtual size: 0x80 bytes inside count as Zeros,
    // and the 0x80 bytes behind it count as Slack.
    expect(caves[2], 0x1100, 0x80, Kind::Zeros);  // up to the declared virtual size
    expect(caves[3], 0x1180, 0x80, Kind::Slack);
    // Minimum 0x21: the 0x20-byte run and the 8-byte run fall short.
    EXPECT_EQ(PE::FindCaves(pe, 0x21).size(), 2u);  // the 0x80-byte runs only
}

}  // namespace
