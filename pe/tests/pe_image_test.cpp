#include "pe/pe_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/files.h"
#include "tests/support/pe_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using evotest::Bytes;
using evotest::Pattern;
using evotest::PeBuilder;
using evotest::SectionSpec;
using PE::CPortableExecutable;
using PE::PEStatus;
namespace fs = std::filesystem;

using evotest::ReadFile;
using evotest::TempDir;
using evotest::WriteFile;

// .text with raw data and a virtual tail, .bss with no raw data.
PeBuilder CodeAndBss() {
    PeBuilder b;
    b.Add(".text", 0x1000, 0x1800, Pattern(0x400, 1));
    b.Add(".bss", 0x3000, 0x800, {});
    return b;
}

TEST(PeLoad, FailureCodes) {
    auto withDos = [](auto change) {
        PeBuilder b = CodeAndBss();
        Bytes file = b.Build();
        change(file);
        return file;
    };
    struct Case {
        const char* what;
        Bytes file;
        PEStatus expected;
    } cases[] = {
        {"empty", {}, PEStatus::Size},
        {"no MZ", withDos([](Bytes& f) { f[0] = 'Z'; }), PEStatus::NotMZ},
        {"e_lfanew 0", withDos([](Bytes& f) { evotest::Put32(f, 0x3C, 0); }), PEStatus::NotPE},
        {"e_lfanew negative", withDos([](Bytes& f) { evotest::Put32(f, 0x3C, 0x80000000u); }),
         PEStatus::NotPE},
        {"NT block past the readable end",
         withDos([](Bytes& f) { evotest::Put32(f, 0x3C, 4096 - 100); }), PEStatus::NotPE},
        {"wrong signature", withDos([](Bytes& f) { f[0x83] = 1; }), PEStatus::NotPE},
        // Within the 4096 rounding the missing bytes read as zero: no signature.
        {"NT block past the end of file", withDos([](Bytes& f) { f.resize(0x80); }),
         PEStatus::NotPE},
        {"tiny MZ file", withDos([](Bytes& f) { f.resize(2); }), PEStatus::NotPE},
        {"valid", CodeAndBss().Build(), PEStatus::None},
    };
    CPortableExecutable pe;
    for (const auto& c : cases) {
        // Load something good first: a failure must leave nothing loaded.
        ASSERT_EQ(pe.LoadFromMemory(CodeAndBss().Build()), PEStatus::None);
        EXPECT_EQ(pe.LoadFromMemory(c.file), c.expected) << c.what;
        EXPECT_EQ(pe.IsLoaded(), c.expected == PEStatus::None) << c.what;
        if (c.expected != PEStatus::None) {
            EXPECT_EQ(pe.SectionAt(0), nullptr) << c.what;
            EXPECT_EQ(pe.SectionCount(), 0u) << c.what;
        }
    }

    TempDir dir;
    WriteFile(dir / "empty", {});
    EXPECT_EQ(pe.Open(dir / "missing"), PEStatus::Open);
    EXPECT_EQ(pe.Open(dir.path()), PEStatus::Mapping);
    EXPECT_EQ(pe.Open(dir / "empty"), PEStatus::Size);
    EXPECT_FALSE(pe.IsLoaded());
}

// A FIFO is refused at once rather than waiting for a writer.
TEST(PeLoad, FifoIsRefused) {
    TempDir dir;
    const std::string fifo = dir / "pipe.exe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CPortableExecutable pe;
    EXPECT_EQ(pe.Open(fifo), PEStatus::Mapping);
}

TEST(PeLoad, StatusTexts) {
    const char* texts[] = {"None",           "Open",         "Mapping",       "Map view",
                           "Size",           "Close",        "Not MZ",        "Not PE",
                           "No file loaded", "NULL pointer", "Memory access", "Unknown"};
    for (int code = 0; code < 12; ++code)
        EXPECT_STREQ(PE::StatusText(static_cast<PEStatus>(code)), texts[code]);
}

TEST(PeLoad, StandardDosHeaderKeepsStubFromOffset64) {
    PeBuilder b = CodeAndBss();
    b.dos.e_cp = 2, b.dos.e_cblp = 80;  // DOS image of 592 bytes
    b.dos.e_lfanew = 0x260;
    b.stub = Pattern(528, 0x40);
    Bytes file = b.Build();
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
    EXPECT_EQ(pe.Headers().GetDosHeaderSize(), 64u);
    ASSERT_EQ(pe.DosStub().GetStub(nullptr), 528u);
    Bytes stub(528);
    pe.DosStub().GetStub(stub.data());
    EXPECT_EQ(stub, Bytes(file.begin() + 64, file.begin() + 64 + 528));
}

// The bytes between the DOS header and the DOS entry are not the model's;
// they are written back as the file had them.
TEST(PeLoad, DosEntryAbove64KeepsTheBytesBeforeTheStub) {
    PeBuilder b = CodeAndBss();
    b.dos.e_ip = 0x20;  // DOS entry at 0x60
    b.dos.e_cblp = 0x80;
    b.stub = Pattern(64, 0x90);
    Bytes file = b.Build();
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
    EXPECT_EQ(pe.Headers().GetDosHeaderSize(), 0x60u);
    EXPECT_EQ(pe.DosStub().GetStub(nullptr), 0x20u);  // from 0x60 to the DOS image end 0x80

    TempDir dir;
    ASSERT_EQ(pe.Save(dir / "out.exe"), PEStatus::None);
    Bytes saved = ReadFile(dir / "out.exe");
    ASSERT_GE(saved.size(), 0x80u);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 64), Bytes(file.begin(), file.begin() + 64));
    EXPECT_EQ(Bytes(saved.begin() + 64, saved.begin() + 0x80),
              Bytes(file.begin() + 64, file.begin() + 0x80));
}

TEST(PeAddress, Conversions) {
    CPortableExecutable pe;
    Bytes file = CodeAndBss().Build();
    EXPECT_EQ(pe.SectionOfRva(0x1000), nullptr);  // nothing loaded
    ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
    const PE::CSection* text = pe.SectionAt(0);
    const PE::CSection* bss = pe.SectionAt(1);
    ASSERT_TRUE(text && bss);
    EXPECT_EQ(pe.SectionAt(2), nullptr);
    EXPECT_FALSE(bss->HasData());

    struct Case {
        uint32_t rva;
        const PE::CSection* section;
        int64_t dataOffset;  // -1: no byte location
    } cases[] = {
        {0x1000, text, 0},  {0x13FF, text, 0x3FF},     {0x1400, text, -1},  // virtual tail
        {0x27FF, text, -1}, {0x2800, nullptr, -1},                          // VA + VirtualSize
        {0x3000, bss, -1},  {0x37FF, bss, -1},         {0x3800, nullptr, -1},
        {0x0, nullptr, -1}, {0xFFFFFFFF, nullptr, -1},
    };
    uint32_t base = pe.ImageBase();
    for (const auto& c : cases) {
        EXPECT_EQ(pe.SectionOfRva(c.rva), c.section) << std::hex << c.rva;
        EXPECT_EQ(pe.SectionOfVa(base + c.rva), c.section) << std::hex << c.rva;
        const uint8_t* expected = c.dataOffset < 0 ? nullptr : text->Data().data() + c.dataOffset;
        EXPECT_EQ(pe.PointerOfRva(c.rva), expected) << std::hex << c.rva;
        EXPECT_EQ(pe.PointerOfVa(base + c.rva), expected) << std::hex << c.rva;
        if (expected) {
            EXPECT_EQ(pe.BytesOfRva(c.rva).size(), 0x400u - c.dataOffset);
        }
    }
    pe.Close();
    EXPECT_EQ(pe.PointerOfVa(base + 0x1000), nullptr);
    EXPECT_EQ(pe.SectionAt(0), nullptr);
}

// BytesOfVa runs to the end of the section's raw data, never into the next
// section; the virtual tail, gaps, the headers and VAs below ImageBase have
// no bytes.
TEST(PeAddress, BytesOfVaStopAtTheSectionsRawEnd) {
    PeBuilder b;
    b.Add(".a", 0x1000, 0x1000, Pattern(0x200, 1));
    b.Add(".b", 0x2000, 0x200, Pattern(0x200, 2));
    CPortableExecutable pe;
    const uint32_t base = b.nt.OptionalHeader.ImageBase;
    EXPECT_TRUE(pe.BytesOfVa(base + 0x1000).empty());  // nothing loaded
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
    const CPortableExecutable& image = pe;
    const PE::CSection* a = image.SectionAt(0);
    const PE::CSection* bs = image.SectionAt(1);
    struct Case {
        uint32_t va;
        const PE::CSection* section;  // holding va, or none
        int64_t offset;               // of the first byte in its data; -1: no bytes
    } cases[] = {
        {base + 0x1000, a, 0},        {base + 0x11FF, a, 0x1FF},
        {base + 0x1200, a, -1},       {base + 0x1FFF, a, -1},
        {base + 0x2000, bs, 0},       {base + 0x21FF, bs, 0x1FF},
        {base + 0x2200, nullptr, -1}, {base + 0xFFF, nullptr, -1},
        {base - 1, nullptr, -1},      {0, nullptr, -1},
        {0xFFFFFFFF, nullptr, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image.SectionOfVa(c.va), c.section) << std::hex << c.va;
        std::span<const uint8_t> bytes = image.BytesOfVa(c.va);
        std::span<uint8_t> writable = pe.BytesOfVa(c.va);
        EXPECT_EQ(writable.data(), bytes.data()) << std::hex << c.va;
        EXPECT_EQ(writable.size(), bytes.size()) << std::hex << c.va;
        EXPECT_EQ(image.PointerOfVa(c.va), c.offset < 0 ? nullptr : bytes.data());
        if (c.offset < 0) {
            EXPECT_TRUE(bytes.empty()) << std::hex << c.va;
            continue;
        }
        ASSERT_EQ(bytes.data(), c.section->Data().data() + c.offset) << std::hex << c.va;
        EXPECT_EQ(bytes.size(), 0x200u - c.offset) << std::hex << c.va;
    }
}

// Raw data out of order and with gaps stays where the file has it on load
// (the loader reads it there, a save keeps the size); PackRawData packs it
// back to back in the order of the old offsets; the list keeps its order.
TEST(PeLoad, PacksRawDataAndRecomputesSizes) {
    PeBuilder b;
    b.Add(".a", 0x1000, 0x100, Pattern(0x200, 1)).rawPointer = 0x400;
    b.Add(".b", 0x2000, 0x200, Pattern(0x200, 2)).rawPointer = 0x1000;
    b.Add(".c", 0x3000, 0x200, Pattern(0x200, 3)).rawPointer = 0x800;
    Bytes file = b.Build();
    evotest::Put32(file, 0x80 + 24 + 60, 0x1000);  // SizeOfHeaders beyond the first raw offset

    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
    EXPECT_EQ(pe.SectionAt(1)->Header().PointerToRawData, 0x1000u);
    EXPECT_EQ(pe.SectionAt(2)->Header().PointerToRawData, 0x800u);
    EXPECT_EQ(pe.SaveSize(), file.size());
    ASSERT_EQ(pe.PackRawData(), PEStatus::None);
    EXPECT_EQ(pe.SectionAt(0)->Header().PointerToRawData, 0x400u);
    EXPECT_EQ(pe.SectionAt(2)->Header().PointerToRawData, 0x600u);
    EXPECT_EQ(pe.SectionAt(1)->Header().PointerToRawData, 0x800u);
    EXPECT_EQ(pe.SectionAt(0)->Header().VirtualSize, 0x200u);  // raised to the raw size
    EXPECT_EQ(pe.SizeOfImage(), 0x4000u);
    EXPECT_EQ(pe.SizeOfHeaders(), 0x200u);  // 0x80 + 248 + 3 * 40, file-aligned

    // Saved without AlignSections: at the packed offsets.
    TempDir dir;
    ASSERT_EQ(pe.Save(dir / "packed.exe"), PEStatus::None);
    Bytes saved = ReadFile(dir / "packed.exe");
    ASSERT_EQ(saved.size(), 0xA00u);
    EXPECT_EQ(Bytes(saved.begin() + 0x600, saved.begin() + 0x800), Pattern(0x200, 3));
    EXPECT_EQ(Bytes(saved.begin() + 0x800, saved.begin() + 0xA00), Pattern(0x200, 2));
}

// Sections sharing raw offsets are packed in the order the original
// exchange sort leaves them (not a stable sort): random tables with few
// distinct offsets, each section's size telling where it landed.
TEST(PeLoad, PacksEqualOffsetsInExchangeSortOrder) {
    uint32_t seed = 12345;
    auto next = [&](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int round = 0; round < 300; ++round) {
        const uint32_t n = 1 + next(12);
        PeBuilder b;
        std::vector<uint32_t> offsets, sizes;
        for (uint32_t i = 0; i < n; ++i) {
            offsets.push_back(0x400 + 0x200 * next(4));
            sizes.push_back(0x10 * (i + 1));
            SectionSpec& s = b.Add(".s", 0x1000 * (i + 1), 0x1000, {});
            s.rawPointer = offsets.back();
            s.rawSize = sizes.back();
        }
        b.fileSize = 0x1000;
        std::vector<uint32_t> order(n);
        for (uint32_t i = 0; i < n; ++i) order[i] = i;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j)
                if (offsets[order[j]] < offsets[order[i]]) std::swap(order[i], order[j]);
        std::vector<uint32_t> expected(n);
        uint32_t at = offsets[order[0]];
        for (uint32_t k : order) expected[k] = at, at += sizes[k];

        CPortableExecutable pe;
        ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
        ASSERT_EQ(pe.PackRawData(), PEStatus::None);
        std::vector<uint32_t> packed;
        for (uint32_t i = 0; i < n; ++i)
            packed.push_back(pe.SectionAt(i)->Header().PointerToRawData);
        ASSERT_EQ(packed, expected) << "round " << round;
    }
}

TEST(PeAlign, PadsRawDataAndStartsItBehindTheHeaders) {
    PeBuilder b;
    // Listed out of raw order: the lowest offset, not the first in the list,
    // goes right behind the headers.
    b.Add(".b", 0x3000, 0x100, Pattern(0x200, 2)).rawPointer = 0x1800;
    b.Add(".a", 0x1000, 0x1000, Pattern(0x1234, 1)).rawPointer = 0x400;
    Bytes file = b.Build();
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
    ASSERT_EQ(pe.AlignSections(), PEStatus::None);

    const auto& a = pe.SectionAt(1)->Header();
    const auto& bh = pe.SectionAt(0)->Header();
    EXPECT_EQ(a.SizeOfRawData, 0x1400u);
    EXPECT_EQ(a.VirtualSize, 0x1400u);
    auto data = pe.SectionAt(1)->Data();
    ASSERT_EQ(data.size(), 0x1400u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 0x1234), Pattern(0x1234, 1));
    EXPECT_EQ(Bytes(data.begin() + 0x1234, data.end()), Bytes(0x1CC, 0));
    EXPECT_EQ(pe.SizeOfHeaders(), 0x200u);
    EXPECT_EQ(a.PointerToRawData, 0x200u);
    EXPECT_EQ(bh.PointerToRawData, 0x1600u);
    EXPECT_EQ(pe.SizeOfImage(), 0x4000u);

    TempDir dir;
    ASSERT_EQ(pe.Save(dir / "aligned.exe"), PEStatus::None);
    CPortableExecutable again;
    ASSERT_EQ(again.Open(dir / "aligned.exe"), PEStatus::None);
    ASSERT_EQ(again.SectionCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        auto x = pe.SectionAt(i)->Data(), y = again.SectionAt(i)->Data();
        EXPECT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end())) << i;
        EXPECT_EQ(pe.SectionAt(i)->Header().PointerToRawData,
                  again.SectionAt(i)->Header().PointerToRawData);
    }
}

TEST(PeAlign, RefusesUnusableAlignments) {
    struct Case {
        uint32_t file, section;
    } cases[] = {{0, 0x1000}, {0x300, 0x1000}, {0x200, 0}, {0x200, 0x1800}, {0x20000, 0x20000}};
    TempDir dir;
    for (const auto& c : cases) {
        PeBuilder b;
        b.nt.OptionalHeader.FileAlignment = c.file;
        b.nt.OptionalHeader.SectionAlignment = c.section;
        b.Add(".a", 0x1000, 0x100, Pattern(0x123, 1)).rawPointer = 0x400;
        CPortableExecutable pe;
        ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
        EXPECT_EQ(pe.AlignSections(), PEStatus::NullPointer) << c.file << " " << c.section;
        EXPECT_EQ(pe.SectionAt(0)->Header().SizeOfRawData, 0x123u);
        EXPECT_EQ(pe.Save(dir / "bad.exe"), PEStatus::NullPointer);
        EXPECT_FALSE(fs::exists(dir / "bad.exe"));
    }
}

TEST(PeImage, OperationsNeedALoadedImage) {
    CPortableExecutable pe;
    PE::CSection s;
    EXPECT_EQ(pe.AppendSection(&s), PEStatus::NoFileLoaded);
    EXPECT_EQ(pe.InsertSection(&s, nullptr), PEStatus::NoFileLoaded);
    EXPECT_EQ(pe.NormalizeVirtualSizes(), PEStatus::NoFileLoaded);
    EXPECT_EQ(pe.PackRawData(), PEStatus::NoFileLoaded);
    EXPECT_EQ(pe.AlignSections(), PEStatus::NoFileLoaded);
    EXPECT_EQ(pe.UpdateImageSize(), PEStatus::NoFileLoaded);
    EXPECT_EQ(pe.Save("/tmp/never-written.exe"), PEStatus::NoFileLoaded);
    EXPECT_EQ(pe.HighestSection(), nullptr);
    EXPECT_EQ(pe.LastRawSection(), nullptr);
}

TEST(PeSections, AppendInsertAndAdd) {
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(CodeAndBss().Build()), PEStatus::None);
    EXPECT_EQ(pe.AppendSection(nullptr), PEStatus::NullPointer);

    PE::CSection extra;
    extra.Header().SizeOfRawData = 0x200;
    extra.Header().VirtualSize = 0x80;
    extra.SetData(Pattern(0x200, 9));
    ASSERT_EQ(pe.AppendSection(&extra), PEStatus::None);
    // Behind the last raw data; one section-aligned step above the highest.
    EXPECT_EQ(extra.Header().PointerToRawData, 0x200u + 0x400u);
    EXPECT_EQ(extra.Header().VirtualAddress, 0x3000u + 0x1000u);
    ASSERT_EQ(pe.SectionCount(), 3u);
    EXPECT_EQ(pe.SectionAt(2)->Header().VirtualSize, 0x200u);
    const auto& nt = pe.Headers().Nt();
    EXPECT_EQ(nt.FileHeader.NumberOfSections, 3);
    EXPECT_EQ(pe.SizeOfImage(), 0x5000u);
    EXPECT_EQ(pe.SizeOfHeaders(), 0x200u);

    // Inserting in front moves every section at or above its raw offset.
    PE::CSection front;
    front.Header().PointerToRawData = 0x200;
    front.Header().SizeOfRawData = 0x400;
    ASSERT_EQ(pe.InsertSection(&front, pe.SectionAt(0)), PEStatus::None);
    ASSERT_EQ(pe.SectionCount(), 4u);
    EXPECT_EQ(pe.SectionAt(0)->Header().PointerToRawData, 0x200u);
    EXPECT_EQ(pe.SectionAt(1)->Header().PointerToRawData, 0x600u);
    EXPECT_EQ(pe.SectionAt(3)->Header().PointerToRawData, 0xA00u);
    EXPECT_EQ(nt.FileHeader.NumberOfSections, 4);

    // An empty image takes its first section as it is.
    CPortableExecutable fresh;
    fresh.MarkLoaded();
    PE::CSection first;
    first.Header().VirtualAddress = 0x1234;
    ASSERT_EQ(fresh.AddSection(&first), PEStatus::None);
    EXPECT_EQ(fresh.SectionAt(0)->Header().VirtualAddress, 0x1234u);
    EXPECT_EQ(fresh.Headers().Nt().FileHeader.NumberOfSections, 0);
}

// Oddities seen in real files: loaded and saved as they are, nothing lost.
TEST(PeLoad, OdditiesLoadAndResave) {
    struct Case {
        const char* what;
        void (*build)(PeBuilder&);
        void (*bytes)(Bytes&);
        uint32_t lastRawSize;  // raw size of the last section after loading
    } cases[] = {
        {"e_lfanew not 4-aligned", [](PeBuilder& b) { b.dos.e_lfanew = 0x83; }, nullptr, 0x300},
        {"ImageBase 0", [](PeBuilder& b) { b.nt.OptionalHeader.ImageBase = 0; }, nullptr, 0x300},
        // Aligning must not move section data over the table behind it.
        {"optional header above 224 bytes",
         [](PeBuilder& b) { b.nt.FileHeader.SizeOfOptionalHeader = 0x2E0; }, nullptr, 0x300},
        {"overlay after the last section", nullptr,
         [](Bytes& f) { f.resize(f.size() + 0x3000, 0xCC); }, 0x300},
        // Raw data cut off by the end of the file: what is there (up to the
        // 4096 rounding) is kept.
        {"raw data past the end", [](PeBuilder& b) { b.sections[1].rawSize = 0x2000; }, nullptr,
         0x1000 - 0x800},
        {"raw range past 4 GiB", nullptr,
         [](Bytes& f) { evotest::Put32(f, 0x80 + 248 + 40 + 20, 0xFFFFFF00); }, 0},
    };
    for (const auto& c : cases) {
        PeBuilder b;
        b.Add(".text", 0x1000, 0x400, Pattern(0x400, 1));
        b.Add(".data", 0x2000, 0x300, Pattern(0x300, 2)).rawPointer = 0x800;
        if (c.build) c.build(b);
        Bytes file = b.Build();
        if (c.bytes) c.bytes(file);
        CPortableExecutable pe;
        ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None) << c.what;
        ASSERT_EQ(pe.SectionCount(), 2u) << c.what;
        EXPECT_EQ(pe.SectionAt(1)->DataSize(), c.lastRawSize) << c.what;
        EXPECT_GE(pe.SectionAt(1)->Header().VirtualSize, pe.SectionAt(1)->Header().SizeOfRawData);
        uint32_t base = pe.ImageBase();
        EXPECT_EQ(pe.PointerOfVa(base + 0x1000), pe.SectionAt(0)->Data().data()) << c.what;

        TempDir dir;
        ASSERT_EQ(pe.AlignSections(), PEStatus::None) << c.what;
        ASSERT_EQ(pe.Save(dir / "out.exe"), PEStatus::None) << c.what;
        CPortableExecutable again;
        ASSERT_EQ(again.Open(dir / "out.exe"), PEStatus::None) << c.what;
        for (size_t i = 0; i < 2; ++i) {
            auto x = pe.SectionAt(i)->Data(), y = again.SectionAt(i)->Data();
            if (!x.empty()) {
                EXPECT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end())) << c.what << i;
            }
        }
        if (c.lastRawSize) {
            EXPECT_TRUE(std::equal(file.begin() + 0x800, file.begin() + 0xB00,
                                   again.SectionAt(1)->Data().begin()))
                << c.what;
        }
    }
}

// A failing save reports it, keeps the old file and leaves no temporary
// file behind.
TEST(PeSave, FailureKeepsTheExistingFile) {
    TempDir dir;
    const std::string target = dir / "target.exe";
    const Bytes old = Pattern(100, 0x55);
    PeBuilder b;
    b.Add(".text", 0x1000, 0x4000, Pattern(0x4000, 1));

    EXPECT_EQ(
        [&] {
            CPortableExecutable pe;
            pe.LoadFromMemory(b.Build());
            return pe.Save(dir / "missing-folder/out.exe");
        }(),
        PEStatus::Open);

    // The file size limit makes a write fail half-way; run it in a child so
    // the limit does not leak into other tests.
    WriteFile(target, old);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{0x1000, 0x1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        CPortableExecutable pe;
        if (pe.LoadFromMemory(b.Build()) != PEStatus::None) _exit(100);
        _exit(static_cast<int>(pe.Save(target)));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(PEStatus::Unknown));
    EXPECT_EQ(ReadFile(target), old);

    // A header that cannot be placed (negative e_lfanew) is a write failure too.
    CPortableExecutable built;
    built.MarkLoaded();
    built.Headers().Nt().OptionalHeader.FileAlignment = 0x200;
    built.Headers().Nt().OptionalHeader.SectionAlignment = 0x1000;
    built.Headers().Dos().e_magic = PE::kDosSignature;
    built.Headers().Dos().e_lfanew = -8;
    EXPECT_EQ(built.Save(target), PEStatus::Unknown);
    EXPECT_EQ(ReadFile(target), old);

    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);

    // And a good save replaces it.
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
    ASSERT_EQ(pe.Save(target), PEStatus::None);
    CPortableExecutable again;
    EXPECT_EQ(again.Open(target), PEStatus::None);
}

// Saving over a link writes the file it points to; a replaced file keeps its
// permissions.
TEST(PeSave, ThroughALinkAndKeepingTheMode) {
    TempDir dir;
    const std::string real = dir / "real.exe", link = dir / "link.exe";
    WriteFile(real, Pattern(100, 0x55));
    ASSERT_EQ(::chmod(real.c_str(), 0750), 0);
    ASSERT_EQ(::symlink("real.exe", link.c_str()), 0);
    PeBuilder b;
    b.Add(".text", 0x1000, 0x400, Pattern(0x400, 1));
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
    ASSERT_EQ(pe.Save(link), PEStatus::None);

    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    CPortableExecutable again;
    EXPECT_EQ(again.Open(real), PEStatus::None);
}

// Serialize refuses what Save refuses, with the same status, and gives no
// bytes then.
TEST(PeSerialize, RefusesWhatSaveRefuses) {
    std::vector<uint8_t> out{1, 2, 3};
    CPortableExecutable empty;
    EXPECT_EQ(empty.Serialize(out), PEStatus::NoFileLoaded);
    EXPECT_TRUE(out.empty());

    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(CodeAndBss().Build()), PEStatus::None);
    ASSERT_EQ(pe.Serialize(out), PEStatus::None);
    EXPECT_EQ(out.size(), 0x600u);  // headers to 0x200, then .text
    pe.Headers().Nt().OptionalHeader.FileAlignment = 3;
    EXPECT_EQ(pe.Serialize(out), PEStatus::NullPointer);
    EXPECT_TRUE(out.empty());
    pe.Headers().Nt().OptionalHeader.FileAlignment = 0x200;
    pe.Headers().Dos().e_lfanew = -8;
    EXPECT_EQ(pe.Serialize(out), PEStatus::Unknown);
    EXPECT_TRUE(out.empty());
}

// A save keeps what the file had besides the model's structures: the
// overlay (moved behind the sections with the certificate and symbol table
// pointers), header slack before the first section's data, and a declared
// SizeOfImage larger than the sections need. Saved, loaded and saved again,
// the bytes stay the same.
TEST(PeSave, KeepsWhatTheFileHad) {
    constexpr size_t kOptional = 0x80 + 24;
    constexpr size_t kSecurity = kOptional + 96 + 8 * PE::kDirSecurity;
    PeBuilder b;
    b.Add(".text", 0x1000, 0x400, Pattern(0x400, 1)).rawPointer = 0x400;
    b.Add(".data", 0x2000, 0x300, Pattern(0x300, 2)).rawPointer = 0x800;  // not file-aligned
    b.nt.OptionalHeader.SizeOfImage = 0x200000;                           // reserves more memory
    b.nt.FileHeader.PointerToSymbolTable = 0xB00 + 0x200;
    b.Directory(PE::kDirSecurity, 0xB00 + 0x10, 0x100);
    Bytes file = b.Build();
    ASSERT_EQ(file.size(), 0xB00u);
    const Bytes slack = Pattern(0x200, 0x33), overlay = Pattern(0x300, 0x77);
    std::copy(slack.begin(), slack.end(), file.begin() + 0x200);
    file.insert(file.end(), overlay.begin(), overlay.end());

    for (bool aligned : {false, true}) {
        SCOPED_TRACE(aligned ? "aligned" : "as loaded");
        CPortableExecutable pe;
        ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
        EXPECT_EQ(pe.SizeOfImage(), 0x200000u);
        EXPECT_EQ(pe.OverlayOffset(), 0xB00u);
        EXPECT_TRUE(pe.HasCertificate());
        if (aligned) {
            ASSERT_EQ(pe.AlignSections(), PEStatus::None);
        }
        Bytes saved;
        ASSERT_EQ(pe.Serialize(saved), PEStatus::None);
        // Aligning grows .data by 0x100, so the overlay moves by as much.
        const size_t end = aligned ? 0xC00 : 0xB00;
        ASSERT_EQ(saved.size(), end + overlay.size());
        EXPECT_EQ(Bytes(saved.begin() + 0x200, saved.begin() + 0x400), slack);
        EXPECT_EQ(Bytes(saved.begin() + static_cast<long>(end), saved.end()), overlay);
        EXPECT_EQ(evotest::Get32(saved, kSecurity), end + 0x10);
        EXPECT_EQ(evotest::Get32(saved, 0x80 + 12), end + 0x200);  // PointerToSymbolTable
        EXPECT_EQ(evotest::Get32(saved, kOptional + 56), 0x200000u);

        CPortableExecutable again;
        ASSERT_EQ(again.LoadFromMemory(saved), PEStatus::None);
        Bytes twice;
        ASSERT_EQ(again.Serialize(twice), PEStatus::None);
        EXPECT_EQ(twice, saved);
    }
}

// A section table that claims far more raw data than the file holds must
// not make a save gigabytes long. Here overlapping sections use up the
// loader's data budget, so the last one gets no data: it is uninitialised
// in the model and takes no room, and .data stays behind the headers.
TEST(PeSave, SectionsWithoutDataTakeNoRoom) {
    PeBuilder b;
    b.Add(".data", 0x1000, 0x200, Pattern(0x200, 2)).rawPointer = 0x400;
    for (int i = 0; i < 5; ++i) {
        SectionSpec& big = b.Add(".big", 0x2000 + 0x1000 * static_cast<uint32_t>(i), 0x1000, {});
        big.rawPointer = 0x200;
        big.rawSize = i < 4 ? 0xE00 : 0x7FFFFF00;
    }
    b.fileSize = 0x1000;
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
    ASSERT_FALSE(pe.SectionAt(5)->HasData());
    EXPECT_EQ(pe.SectionAt(5)->Header().PointerToRawData, 0u);
    EXPECT_TRUE(pe.SaveSizeReasonable());
    ASSERT_EQ(pe.AlignSections(), PEStatus::None);
    Bytes out;
    ASSERT_EQ(pe.Serialize(out), PEStatus::None);
    EXPECT_LE(out.size(), 5 * 0x1000u);
}

// NumberOfSections far beyond the table the file holds: the headers past the
// end of the file are not sections, and the count says so from loading on,
// so the saved file neither grows nor changes when saved again.
TEST(PeSave, SectionCountBeyondTheFile) {
    PeBuilder b = CodeAndBss();
    b.numberOfSections = 0xFFFF;
    b.fileSize = 0x1000;
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(b.Build()), PEStatus::None);
    const size_t count = pe.SectionCount();
    EXPECT_LT(count, 0x1000u / 40);
    EXPECT_EQ(pe.Headers().Nt().FileHeader.NumberOfSections, count);
    Bytes once, twice;
    ASSERT_EQ(pe.Serialize(once), PEStatus::None);
    EXPECT_LE(once.size(), 0x1000u);
    CPortableExecutable again;
    ASSERT_EQ(again.LoadFromMemory(once), PEStatus::None);
    ASSERT_EQ(again.Serialize(twice), PEStatus::None);
    EXPECT_EQ(twice, once);
}

// A layout far larger than the bytes the image holds (here a raw pointer
// set by hand) is refused by Serialize and Save alike.
TEST(PeSave, RefusesALayoutFarLargerThanTheImage) {
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(CodeAndBss().Build()), PEStatus::None);
    pe.SectionAt(0)->Header().PointerToRawData = 0x7FFF0000;
    EXPECT_FALSE(pe.SaveSizeReasonable());
    EXPECT_EQ(pe.SaveSize(), 0x7FFF0000u + 0x400);
    Bytes out;
    EXPECT_EQ(pe.Serialize(out), PEStatus::Size);
    EXPECT_TRUE(out.empty());
    TempDir dir;
    EXPECT_EQ(pe.Save(dir / "out.exe"), PEStatus::Size);
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
}

// Only a regular file (or a link to one) is replaced by a save; a FIFO, a
// device or a folder in its place is refused and left as it was.
TEST(PeSave, RefusesTargetsThatAreNotRegularFiles) {
    TempDir dir;
    const std::string fifo = dir / "fifo", folder = dir / "folder";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(fs::create_directory(folder));
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(CodeAndBss().Build()), PEStatus::None);
    for (const std::string& target : {fifo, folder, std::string("/dev/null")}) {
        base::FileResult failure;
        EXPECT_EQ(pe.Save(target, &failure), PEStatus::Open) << target;
        EXPECT_EQ(failure.step, base::FileStep::Kind) << target;
        EXPECT_NE(failure.message.find(target), std::string::npos) << failure.message;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    ASSERT_EQ(::lstat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);  // no temporary file left behind
}

// 64-bit images and other machines are named and refused; any other magic
// of an i386 image still loads as the 32-bit layout.
TEST(PeLoad, RefusesOtherKindsOfImageNamingThem) {
    struct Case {
        uint16_t machine, magic;
        const char* refusal;  // nullptr: loads
    } cases[] = {
        {0x8664, 0x20B, "64-bit (PE32+) image, machine x64"},
        {0xAA64, 0x20B, "64-bit (PE32+) image, machine ARM64"},
        {0x014C, 0x20B, "64-bit (PE32+) image, machine i386"},
        {0x01C4, 0x10B, "32-bit (PE32) image, machine ARM Thumb-2"},
        {0x1234, 0x10B, "32-bit (PE32) image, machine 1234"},
        {0x0EBC, 0x107, "image, machine EFI byte code"},
        {0x014C, 0x10B, nullptr},
        {0x014C, 0x107, nullptr},
    };
    EXPECT_STREQ(PE::StatusText(PEStatus::Unsupported), "Unsupported image");
    CPortableExecutable pe;
    for (const auto& c : cases) {
        PeBuilder b = CodeAndBss();
        b.nt.FileHeader.Machine = c.machine;
        b.nt.OptionalHeader.Magic = c.magic;
        ASSERT_EQ(pe.LoadFromMemory(CodeAndBss().Build()), PEStatus::None);
        PEStatus status = pe.LoadFromMemory(b.Build());
        if (!c.refusal) {
            EXPECT_EQ(status, PEStatus::None) << c.machine;
            EXPECT_EQ(pe.Refusal(), "");
            continue;
        }
        EXPECT_EQ(status, PEStatus::Unsupported) << c.refusal;
        EXPECT_FALSE(pe.IsLoaded());
        EXPECT_EQ(pe.Refusal(), std::string(c.refusal) + ": only 32-bit i386 images can be opened");
    }
}

// Raw pointers are read as the loader reads them: rounded down to a
// multiple of 0x200 once FileAlignment is at least that (clam.exe stores 1
// for 0, Upack 0x10), as stored below it. A save keeps the stored value
// while the data stays put; aligning moves data out of the headers.
TEST(PeLoad, ReadsRawDataWhereTheLoaderDoes) {
    struct Case {
        uint32_t fileAlignment, stored, used;
    } cases[] = {
        {0x200, 0x201, 0x200}, {0x200, 0x3FF, 0x200}, {0x1000, 0x210, 0x200},
        {0x200, 0x1, 0x0},     {0x200, 0x10, 0x0},    {0x100, 0x201, 0x201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.stored << " / " << c.fileAlignment);
        PeBuilder b = CodeAndBss();
        b.nt.OptionalHeader.FileAlignment = c.fileAlignment;
        b.fileSize = 0x1400;
        Bytes file = b.Build();
        evotest::Put32(file, 0x18C, c.stored);  // .text's PointerToRawData
        CPortableExecutable pe;
        ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
        const PE::CSection& text = *pe.SectionAt(0);
        EXPECT_EQ(text.Header().PointerToRawData, c.used);
        EXPECT_EQ(text.StoredRawPointer(), c.stored);
        auto view = pe.BytesOfRva(0x1000);
        const Bytes bytes(view.begin(), view.end());
        ASSERT_EQ(bytes.size(), 0x400u);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + c.used));
        Bytes saved;
        ASSERT_EQ(pe.Serialize(saved), PEStatus::None);
        EXPECT_EQ(saved, file) << "a save with no edit changed the file";

        ASSERT_EQ(pe.AlignSections(), PEStatus::None);
        uint32_t at = pe.SectionAt(0)->Header().PointerToRawData;
        EXPECT_GE(at, pe.SizeOfHeaders());
        EXPECT_EQ(at % c.fileAlignment, 0u);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), pe.SectionAt(0)->Data().begin()));
        ASSERT_EQ(pe.Serialize(saved), PEStatus::None);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), saved.begin() + at));
        CPortableExecutable again;
        ASSERT_EQ(again.LoadFromMemory(saved), PEStatus::None);
        ASSERT_EQ(again.AlignSections(), PEStatus::None);
        Bytes twice;
        ASSERT_EQ(again.Serialize(twice), PEStatus::None);
        EXPECT_EQ(twice, saved) << "aligning again changed the file";
    }
}

// DOS fields pointing past e_lfanew or the file are no header size (as in
// memtest86+'s EFI program): a save keeps the file's size and adds no
// overlay. A stray pointer of a section without data (0x123 below the
// data) does not move the others off the file alignment.
TEST(PeSave, OddFieldsKeepTheSizeAndTheAlignment) {
    PeBuilder b = CodeAndBss();
    b.dos.e_cparhdr = 0x8EC8, b.dos.e_cs = 0x20AC, b.dos.e_ip = 0x40;
    b.dos.e_cp = 0xC000, b.dos.e_cblp = 0x7EA;
    Bytes file = b.Build();
    evotest::Put32(file, 0x1B4, 0x123);  // .bss's PointerToRawData
    CPortableExecutable pe;
    ASSERT_EQ(pe.LoadFromMemory(file), PEStatus::None);
    EXPECT_EQ(pe.Headers().GetDosHeaderSize(), 64u);
    Bytes saved;
    ASSERT_EQ(pe.Serialize(saved), PEStatus::None);
    EXPECT_EQ(saved, file);
    ASSERT_EQ(pe.AlignSections(), PEStatus::None);
    ASSERT_EQ(pe.Serialize(saved), PEStatus::None);
    EXPECT_EQ(saved.size(), file.size());
    EXPECT_EQ(pe.SectionAt(0)->Header().PointerToRawData, 0x200u);
    ASSERT_EQ(pe.LoadFromMemory(saved), PEStatus::None);
    EXPECT_TRUE(pe.Overlay().empty());
}

}  // namespace
