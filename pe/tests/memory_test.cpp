// Crafted files that once cost gigabytes or minutes: loading them and
// walking every view stays within the memory goal (4 N + 64 MiB for N
// bytes), counted allocation by allocation. Each case prints its figures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "pe/pe_image.h"
#include "pe/tests/memory_goal.h"
#include "pe/tests/walk_views.h"
#include "tests/support/pe_builder.h"

namespace {

using evotest::Bytes;
using evotest::PeBuilder;
using evotest::Put16;
using evotest::Put32;
using PE::CPortableExecutable;
using PE::PEStatus;

// A section filled with one 32-bit word, its import directory at the start:
// descriptors, thunk lists and names all overlap and none ends.
Bytes OverlappingImports(uint32_t va, uint32_t size, uint32_t word) {
    Bytes d(size);
    for (uint32_t at = 0; at < size; at += 4) Put32(d, at, word);
    PeBuilder b;
    b.Add(".idata", va, size, d);
    b.Directory(PE::kDirImport, va, size);
    return b.Build();
}

// Thousands of root entries share one long name and one empty subdirectory.
Bytes SharedResourceNames() {
    constexpr uint32_t kEntries = 20000, kNameLength = 30000;
    constexpr uint32_t kSub = 16 + 8 * kEntries, kName = kSub + 16;
    Bytes d(kName + 2 + 2 * kNameLength, 'a');
    Put16(d, 12, static_cast<uint16_t>(kEntries));
    for (uint32_t e = 0; e < kEntries; ++e)
        Put32(d, 16 + 8 * e, 0x80000000u | kName), Put32(d, 20 + 8 * e, 0x80000000u | kSub);
    std::fill(d.begin() + kSub, d.begin() + kName, 0);
    Put16(d, kName, static_cast<uint16_t>(kNameLength));
    PeBuilder b;
    b.Add(".rsrc", 0x1000, static_cast<uint32_t>(d.size()), d);
    b.Directory(PE::kDirResource, 0x1000, static_cast<uint32_t>(d.size()));
    return b.Build();
}

// `count` section headers whose raw data all start at one offset and run
// `rawSize` bytes (the table itself takes 40 bytes per section).
Bytes ManySections(uint32_t count, uint32_t rawPointer, uint32_t rawSize, uint32_t alignment,
                   size_t fileSize) {
    PeBuilder b;
    b.nt.OptionalHeader.FileAlignment = alignment;
    for (uint32_t i = 0; i < count; ++i) {
        evotest::SectionSpec& s = b.Add(".s", 0x1000 * (i + 1), 0x1000, {});
        s.rawPointer = rawPointer;
        s.rawSize = rawSize;
    }
    b.fileSize = fileSize;
    return b.Build();
}

struct Case {
    const char* name;
    std::function<Bytes()> make;
};

// Test listings and failures show the case by name.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class MemoryGoal : public testing::TestWithParam<Case> {};

// Loading, every view, aligning and every view again: the peak is counted
// from before the load, so it holds the model and all it handed out.
TEST_P(MemoryGoal, LoadingAndViewsStayWithinTheGoal) {
    const Bytes file = GetParam().make();
    const uint64_t goal = evotest::PeMemoryGoal(file.size());
    const uint64_t pages = (file.size() + 4095) & ~uint64_t{4095};
    auto start = std::chrono::steady_clock::now();
    {
        CPortableExecutable pe;
        evotest::PeMemoryMeter meter;
        ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
        evotest::WalkViews(pe);
        uint64_t loaded = meter.Peak(pe);
        // The model's own account: what it holds for the file and for its
        // views together stays within four times the file and the views'
        // fixed room.
        EXPECT_LE(pe.HeldBytes() + pe.ViewBytes(), 4 * pages + (uint64_t{16} << 20));
        uint64_t held = pe.HeldBytes(), views = pe.ViewBytes();

        meter.NewPeak();
        PEStatus aligned = pe.AlignSections();
        evotest::WalkViews(pe);
        uint64_t afterAlign = meter.Peak(pe);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf(
            "%-28s %9zu bytes: peak %6.1f MiB loaded, %6.1f MiB aligned (%s), goal "
            "%6.1f MiB; held %.1f MiB, views %.1f MiB; %.0f ms\n",
            GetParam().name, file.size(), loaded / 1048576.0, afterAlign / 1048576.0,
            PE::StatusText(aligned), goal / 1048576.0, held / 1048576.0, views / 1048576.0, ms);
        EXPECT_LE(loaded, goal);
        EXPECT_LE(afterAlign, goal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, MemoryGoal,
    testing::Values(
        // The import cases of the issue: 64 KiB whose names run on to the
        // end, and 4 MiB of two-byte names, a function list of 600,000
        // entries the view must not hand out whole.
        Case{"imports_64k_long_names",
             [] { return OverlappingImports(0x01010100, 0x10000, 0x01010141); }},
        Case{"imports_4m_short_names",
             [] { return OverlappingImports(0x01010100, 0x400000, 0x01010100); }},
        Case{"resources_shared_names", SharedResourceNames},
        // NumberOfSections 0xFFFF: a table of 2.5 MiB whose sections all
        // cover the whole file.
        Case{"sections_65535_overlapping",
             [] { return ManySections(0xFFFF, 0x200, 0x7FFFFFFF, 0x200, 0x300000); }},
        // Sixty thousand one-byte sections at 64 KiB file alignment:
        // aligning would take 3.7 GiB and is refused.
        Case{"sections_one_byte_64k_align",
             [] { return ManySections(60000, 0x200, 1, 0x10000, 0x260000); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The last case above: refused, nothing changed.
TEST(MemoryGoalAlign, PaddingPastTheGoalIsRefused) {
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(ManySections(60000, 0x200, 1, 0x10000, 0x260000)), PEStatus::None);
    ASSERT_EQ(pe.SectionAt(0)->DataSize(), 1u);
    EXPECT_EQ(pe.AlignSections(), PEStatus::Size);
    EXPECT_EQ(pe.SectionAt(0)->DataSize(), 1u);
}

}  // namespace
