// Real files through a save with no edit: every byte the model does not own
// stays where it was (or moves with the header field pointing at it), GNU
// objdump and python3-pefile read the saved file as they read the original,
// and a second save writes the same bytes.
//
// The EFI programs are fetched from Debian packages at test time. Without a
// network (or apt lists that name the package) the case is skipped with the
// reason; the other files need no network.
#include "pe/tests/real_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pe/pe_image.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using PE::CPortableExecutable;
using PE::PEStatus;

// The headers as the file has them (the model packs and normalises them on
// loading, so they are read from the bytes).
struct RawLayout {
    uint64_t ntAt = 0, tableAt = 0;
    PE::ImageNtHeaders32 nt{};
    std::vector<PE::ImageSectionHeader> sections;
    uint64_t firstData = 0, dataEnd = 0;  // of the raw data the file holds

    // Where the loader reads section i from.
    uint64_t At(size_t i) const {
        return PE::LoaderRawOffset(sections[i].PointerToRawData, nt.OptionalHeader.FileAlignment);
    }
    // The bytes of section i the file holds.
    uint64_t Held(size_t i, uint64_t fileSize) const {
        const auto& h = sections[i];
        if (h.PointerToRawData == 0 || h.SizeOfRawData == 0 || At(i) >= fileSize) return 0;
        return std::min<uint64_t>(h.SizeOfRawData, fileSize - At(i));
    }
};

RawLayout ReadLayout(const Bytes& file) {
    RawLayout l;
    auto dos = PE::Decode<PE::ImageDosHeader>(file);
    l.ntAt = static_cast<uint32_t>(dos.e_lfanew);
    l.nt = PE::Decode<PE::ImageNtHeaders32>(std::span(file).subspan(l.ntAt));
    l.tableAt = l.ntAt + 24 + l.nt.FileHeader.SizeOfOptionalHeader;
    l.firstData = file.size();
    for (size_t i = 0; i < l.nt.FileHeader.NumberOfSections; ++i) {
        l.sections.push_back(
            PE::Decode<PE::ImageSectionHeader>(std::span(file).subspan(l.tableAt + 40 * i)));
        if (uint64_t held = l.Held(i, file.size())) {
            l.firstData = std::min<uint64_t>(l.firstData, l.At(i));
            l.dataEnd = std::max(l.dataEnd, l.At(i) + held);
        }
    }
    return l;
}

// The model owns the NT headers and the section table; the rest of the
// header block, the sections' raw data and the overlay are the file's.
void ExpectBytesKept(const Bytes& original, const Bytes& saved) {
    RawLayout a = ReadLayout(original), b = ReadLayout(saved);
    ASSERT_EQ(b.sections.size(), a.sections.size());

    auto owned = [&](uint64_t at) {
        return (at >= a.ntAt && at < a.ntAt + PE::kDiskSize<PE::ImageNtHeaders32>) ||
               (at >= a.tableAt && at < a.tableAt + 40 * a.sections.size());
    };
    uint64_t header = std::min(a.firstData, b.firstData), differ = 0, firstDiffer = 0;
    // (Unless the loader reads section data from inside the headers.)
    if (a.firstData >= a.nt.OptionalHeader.SizeOfHeaders) {
        EXPECT_GE(header, a.nt.OptionalHeader.SizeOfHeaders) << "the header block shrank";
    }
    for (uint64_t at = 0; at < header; ++at)
        if (!owned(at) && original[at] != saved[at] && differ++ == 0) firstDiffer = at;
    EXPECT_EQ(differ, 0u) << "header bytes changed, the first at 0x" << std::hex << firstDiffer;

    for (size_t i = 0; i < a.sections.size(); ++i) {
        uint64_t held = a.Held(i, original.size());
        if (held == 0) continue;
        const auto from = static_cast<ptrdiff_t>(a.At(i)), to = static_cast<ptrdiff_t>(b.At(i));
        const auto& saysTo = b.sections[i];
        ASSERT_GE(saysTo.SizeOfRawData, held) << i;
        ASSERT_LE(to + uint64_t{saysTo.SizeOfRawData}, saved.size()) << i;
        // Data the loader reads from inside the headers includes them; the
        // model's header fields there may change.
        if (a.At(i) < a.nt.OptionalHeader.SizeOfHeaders) continue;
        EXPECT_TRUE(
            std::equal(original.begin() + from, original.begin() + from + held, saved.begin() + to))
            << "section " << i << " data";
        EXPECT_TRUE(std::all_of(saved.begin() + to + held,
                                saved.begin() + to + saysTo.SizeOfRawData,
                                [](uint8_t v) { return v == 0; }))
            << "section " << i << " padding";
    }

    // The overlay ends both files, and what points into it moved with it.
    ASSERT_LE(a.dataEnd, original.size());
    ASSERT_LE(b.dataEnd, saved.size());
    EXPECT_TRUE(std::equal(original.begin() + a.dataEnd, original.end(), saved.begin() + b.dataEnd,
                           saved.end()))
        << "overlay of " << original.size() - a.dataEnd << " bytes";
    auto moved = [&](uint32_t before, uint32_t after, const char* what) {
        if (before < a.dataEnd || before >= original.size()) return;
        EXPECT_EQ(after - b.dataEnd, before - a.dataEnd) << what;
    };
    moved(a.nt.FileHeader.PointerToSymbolTable, b.nt.FileHeader.PointerToSymbolTable,
          "PointerToSymbolTable");
    moved(a.nt.OptionalHeader.DataDirectory[PE::kDirSecurity].VirtualAddress,
          b.nt.OptionalHeader.DataDirectory[PE::kDirSecurity].VirtualAddress, "certificates");
    EXPECT_GE(b.nt.OptionalHeader.SizeOfImage, a.nt.OptionalHeader.SizeOfImage);
}

// Name, address and flags of every section as GNU objdump lists them; empty
// when objdump refuses the file.
std::vector<std::string> ObjdumpSections(const std::string& file) {
    int status;
    std::istringstream lines(
        evotest::Capture("i686-w64-mingw32-objdump -h '" + file + "' 2>&1", status));
    std::vector<std::string> rows;
    if (status != 0) return rows;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        unsigned index;
        std::string name, size, vma;
        if (fields >> index >> name >> size >> vma) {
            std::string flags;
            std::getline(lines, flags);
            rows.push_back(name + " " + vma + flags);
        }
    }
    return rows;
}

struct Sample {
    const char* name;
    std::function<evotest::RealFile(const evotest::TempDir&)> get;
};

// Test listings and failures show the sample by name.
void PrintTo(const Sample& sample, std::ostream* out) {
    *out << sample.name;
}

class RealFiles : public testing::TestWithParam<Sample> {};

// Open, align and save as `evo save` does (and as loaded, unaligned), then
// check the result against the original with our eyes and two readers.
TEST_P(RealFiles, SaveWithoutEditKeepsTheFile) {
    evotest::TempDir dir;
    evotest::RealFile sample = GetParam().get(dir);
    if (!sample.missing.empty()) GTEST_SKIP() << sample.missing;
    const Bytes original = evotest::ReadFile(sample.path);
    for (bool aligned : {false, true}) {
        SCOPED_TRACE(aligned ? "aligned" : "as loaded");
        CPortableExecutable pe;
        ASSERT_EQ(pe.Open(sample.path), PEStatus::None);
        if (aligned) {
            ASSERT_EQ(pe.AlignSections(), PEStatus::None);
        }
        const std::string saved = dir / "saved";
        ASSERT_EQ(pe.Save(saved), PEStatus::None);
        const Bytes bytes = evotest::ReadFile(saved);
        ExpectBytesKept(original, bytes);

        CPortableExecutable again;
        ASSERT_EQ(again.Open(saved), PEStatus::None);
        if (aligned) {
            ASSERT_EQ(again.AlignSections(), PEStatus::None);
        }
        Bytes twice;
        ASSERT_EQ(again.Serialize(twice), PEStatus::None);
        EXPECT_TRUE(twice == bytes) << "a second save differs";

        // Saved as loaded, the file keeps its layout and size.
        if (!aligned) {
            EXPECT_EQ(bytes.size(), original.size());
        }

        // The entry bytes are the ones python3-pefile reads.
        auto entry = pe.BytesOfRva(pe.EntryPoint());
        std::string hex;
        for (size_t i = 0; i < std::min<size_t>(16, entry.size()); ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", entry[i]);
            hex += digits;
        }
        int status;
        std::string pefileEntry = evotest::Capture(
            std::string("/usr/bin/python3 ") + EVO_PEFILE_COMPARE + " --entry '" + saved + "'",
            status);
        EXPECT_EQ(pefileEntry, hex + "\n") << "entry bytes";

        // objdump refuses some packed files; what it reads it must read alike.
        auto sections = ObjdumpSections(sample.path);
        if (!sections.empty()) {
            EXPECT_EQ(ObjdumpSections(saved), sections);
        }
        status = std::system((std::string("/usr/bin/python3 ") + EVO_PEFILE_COMPARE +
                              (aligned ? " --aligned '" : " '") + sample.path + "' '" + saved + "'")
                                 .c_str());
        EXPECT_EQ(status, 0) << "pefile sees another file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Debian, RealFiles,
    testing::Values(
        Sample{"nsis_installer", evotest::NsisInstaller},
        Sample{"mingw_libssp", [](const auto&) { return evotest::MingwDll("libssp-0.dll"); }},
        Sample{"mingw_libwinpthread",
               [](const auto&) { return evotest::MingwDll("libwinpthread-1.dll"); }},
        Sample{"wine_version", [](const auto&) { return evotest::WineDll("version.dll"); }},
        Sample{"efi_systemd_boot",
               [](const auto&) {
                   return evotest::FetchedSample("systemd-boot-efi:i386",
                                                 "usr/lib/systemd/boot/efi/systemd-bootia32.efi",
                                                 "systemd-bootia32.efi");
               }},
        // Raw pointers the loader rounds down: 1 (clam.exe), 0x10 (Upack).
        Sample{"clam",
               [](const auto&) {
                   return evotest::FetchedSample("clamav-testfiles",
                                                 "usr/share/clamav-testfiles/clam.exe", "clam.exe");
               }},
        Sample{"clam_upack",
               [](const auto&) {
                   return evotest::FetchedSample("clamav-testfiles",
                                                 "usr/share/clamav-testfiles/clam-upack.exe",
                                                 "clam-upack.exe");
               }},
        // An NSIS installer with its overlay and a certificate table.
        Sample{"clam_nsis",
               [](const auto&) {
                   return evotest::FetchedSample("clamav-testfiles",
                                                 "usr/share/clamav-testfiles/clam-nsis.exe",
                                                 "clam-nsis.exe");
               }},
        // DOS header fields pointing far past the file.
        Sample{"efi_memtest",
               [](const auto&) {
                   return evotest::FetchedSample("memtest86+", "boot/memtest86+ia32.efi",
                                                 "memtest86+ia32.efi");
               }},
        Sample{"efi_grub",
               [](const auto&) {
                   return evotest::FetchedSample("grub-efi-ia32-bin",
                                                 "usr/lib/grub/i386-efi/monolithic/gcdia32.efi",
                                                 "gcdia32.efi");
               }}),
    [](const auto& info) { return std::string(info.param.name); });

// Images of other kinds are refused with what they are.
TEST(RealFiles, RefusesOtherKindsNamingThem) {
    struct Case {
        evotest::RealFile file;
        const char* refusal;
    } cases[] = {
        {evotest::FetchedSample("memtest86+", "boot/memtest86+x64.efi", "memtest86+x64.efi"),
         "64-bit (PE32+) image, machine x64"},
        {evotest::NpmSample("@rollup/rollup-win32-arm64-msvc@4.9.0", "rollup.win32-arm64-msvc.node",
                            "rollup-arm64.node"),
         "64-bit (PE32+) image, machine ARM64"},
    };
    for (const auto& c : cases) {
        if (!c.file.missing.empty()) {
            std::printf("skipped: %s\n", c.file.missing.c_str());
            continue;
        }
        CPortableExecutable pe;
        EXPECT_EQ(pe.Open(c.file.path), PEStatus::Unsupported) << c.file.path;
        EXPECT_EQ(pe.Refusal(), std::string(c.refusal) + ": only 32-bit i386 images can be opened");
    }
}

}  // namespace
