/*
 * Gathers facts about a parsed PE image that point to the tools that made it, and turns them into
 * text. GatherEvidence fills an Evidence from the optional header, the Rich header in the DOS
 * stub, the section names, the entropy of the entry section, the overlay and Go's build
 * information. The helpers above it read raw bytes and map tool ids and linker versions to Visual
 * C++ releases. EvidenceVerdict names a producer from the evidence alone, EvidenceDetail adds to a
 * name found by another means, and Evidence::Notes lists each finding. All three only read an
 * Evidence, so GatherEvidence must run first.
 */
#include "evo2/tools/pe_evidence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pe/pe_image.h"

namespace evo2 {

namespace {

constexpr uint32_t kRichMark = 0x68636952;  // "Rich"
constexpr uint32_t kDansMark = 0x536E6144;  // "DanS"
// Index of the CLR runtime header in the optional header's data directories; it is used only if
// NumberOfRvaAndSizes reaches past it.
constexpr int kDirClr = 14;
// Entropy is measured over this much of the entry section: enough to tell
// compressed data from code, quick on large files.
constexpr size_t kEntropySample = 256 * 1024;
// Code, even dense code, stays well below this; compressed or encrypted
// data lies above it.
constexpr double kPackedEntropy = 7.0;
// Installers look for their data at 512-byte steps of the overlay.
constexpr size_t kOverlayStep = 512;
// Bounds the NSIS scan to the first 1 MiB of the overlay, so at most 2048 offsets are tried.
constexpr size_t kOverlaySearch = 1024 * 1024;

// Little-endian read of four bytes; the span's operator[] is unchecked, so callers must keep at +
// 4 within the bytes.
uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// Compares without computing at + text.size(), so a large `at` cannot wrap around and pass the
// check.
bool HasAt(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
    return at <= bytes.size() && text.size() <= bytes.size() - at &&
           std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// Gives npos for an empty needle or a start at or past the end, the same value callers test for
// "not found".
size_t Find(std::span<const uint8_t> bytes, std::string_view text, size_t from = 0) {
    if (text.empty() || from >= bytes.size()) return std::string_view::npos;
    std::string_view hay(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return hay.find(text, from);
}

// The 14.x tools share their ids; the build tells the Visual Studio.
MsvcRelease Release14(uint16_t build) {
    // Example: build 26715 fails the first test (not below 25000) and passes the second (below
    // 27500), giving 14.1x.
    if (build < 25000) return {"14.0", "Visual Studio 2015"};
    if (build < 27500) return {"14.1x", "Visual Studio 2017"};
    if (build < 30700) return {"14.2x", "Visual Studio 2019"};
    return {"14.3x", "Visual Studio 2022"};
}

// The release by the linker version of the optional header, for images
// whose Rich header has no linker record (Visual C++ 6.0 wrote none).
std::optional<MsvcRelease> ReleaseOfLinkerVersion(uint8_t major, uint8_t minor) {
    switch (major) {
        case 5:
            return MsvcRelease{"5.0", "Visual Studio 97"};
        case 6:
            return MsvcRelease{"6.0", "Visual Studio 6.0"};
        case 7:
            return minor < 10 ? MsvcRelease{"7.0", "Visual Studio .NET 2002"}
                              : MsvcRelease{"7.1", "Visual Studio .NET 2003"};
        case 8:
            return MsvcRelease{"8.0", "Visual Studio 2005"};
        case 9:
            return MsvcRelease{"9.0", "Visual Studio 2008"};
        case 10:
            return MsvcRelease{"10.0", "Visual Studio 2010"};
        case 11:
            return MsvcRelease{"11.0", "Visual Studio 2012"};
        case 12:
            return MsvcRelease{"12.0", "Visual Studio 2013"};
        case 14:
            if (minor < 10) return MsvcRelease{"14.0", "Visual Studio 2015"};
            if (minor < 20) return MsvcRelease{"14.1x", "Visual Studio 2017"};
            if (minor < 30) return MsvcRelease{"14.2x", "Visual Studio 2019"};
            return MsvcRelease{"14.3x", "Visual Studio 2022"};
        default:
            return std::nullopt;
    }
}

// A row of the packer table: an exact section name, or a name start when prefix is set.
struct PackerSection {
    std::string_view name;  // the section name, or its start when `prefix`
    bool prefix;
    std::string_view packer;
};

// Names packers give their sections, each seen on a file they packed.
constexpr PackerSection kPackerSections[] = {
    {"yC", false, "yoda's Crypter"}, {".aspack", false, "ASPack"},  {".adata", false, "ASPack"},
    {".petite", false, "Petite"},    {".WWP32", false, "WWPack32"}, {"MEW", true, "MEW"},
    {"UPX0", false, "UPX"},          {"UPX1", false, "UPX"},
};

// Takes the first matching row in table order; an empty view means no known packer section.
std::string_view PackerOfSection(const std::string& name) {
    for (const PackerSection& s : kPackerSections)
        if (s.prefix ? name.starts_with(s.name) : name == s.name) return s.packer;
    return {};
}

// The version UPX writes before its "UPX!" block in the header ("3.94").
std::string UpxVersion(std::span<const uint8_t> header) {
    // The byte before "UPX!" must be a zero, and the version digits come just before that zero, so
    // a version needs at least two bytes ahead of the mark.
    size_t mark = Find(header, "UPX!");
    if (mark == std::string_view::npos || mark < 2 || header[mark - 1] != 0) return {};
    size_t begin = mark - 1;
    // Walks back over digits and dots, six characters at most. Example: "3.94", a zero, then
    // "UPX!" gives begin four bytes before the zero and the text "3.94".
    while (begin > 0 && mark - 1 - begin < 6 &&
           ((header[begin - 1] >= '0' && header[begin - 1] <= '9') || header[begin - 1] == '.'))
        --begin;
    std::string version(reinterpret_cast<const char*>(header.data() + begin), mark - 1 - begin);
    // Keeps only text of three or more characters holding a dot, so a lone digit before the zero
    // is not taken for a version.
    return version.size() >= 3 && version.find('.') != std::string::npos ? version : std::string{};
}

// Shannon entropy in bits per byte, from 0 for a single repeated value up to 8 when all 256 values
// are equally common; an empty span counts as 0.
double Entropy(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return 0;
    std::array<uint32_t, 256> counts{};
    for (uint8_t b : bytes) ++counts[b];
    double sum = 0, n = static_cast<double>(bytes.size());
    for (uint32_t c : counts)
        if (c) sum -= c / n * std::log2(c / n);
    return sum;
}

// Names the installer or script format whose data the overlay holds, or gives "" when no known
// marker is found.
std::string OverlayMarker(std::span<const uint8_t> overlay) {
    // AutoIt keeps the compiled script right after a 16-byte id.
    for (std::string_view mark : {"AU3!EA05", "AU3!EA06"})
        if (size_t at = Find(overlay.first(std::min<size_t>(overlay.size(), 64)), mark);
            at != std::string_view::npos)
            return std::string("AutoIt v3 script (") + std::string(mark.substr(4)) + ")";
    // NSIS: flags, the signature DEADBEEF and "NullsoftInst".
    size_t end = std::min(overlay.size(), kOverlaySearch);
    // Tests only offsets that are multiples of 512, with the marker four bytes after each offset;
    // HasAt stops the last tries from reading past the overlay.
    for (size_t at = 0; at < end; at += kOverlayStep)
        if (HasAt(overlay, at + 4, "\xEF\xBE\xAD\xDENullsoftInst")) return "NSIS installer";
    return {};
}

// Go (1.18 on) keeps its version in the build information in .data, the
// strings inline after a 32-byte block that begins "\xFF Go buildinf:".
std::string GoVersion(const PE::CPortableExecutable& pe) {
    // Only sections named .data are searched, and the first version found is the one returned.
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        if (pe.SectionAt(i)->Name() != ".data") continue;
        std::span<const uint8_t> data = pe.SectionAt(i)->Data();
        size_t at = Find(data, "\xFF Go buildinf:");
        // Skips the section unless at least 34 bytes follow the mark, so the length byte at offset
        // 32 and one byte after it can be read.
        if (at == std::string_view::npos || data.size() - at < 34) continue;
        if (!(data[at + 15] & 2)) continue;  // the older form holds pointers
        size_t length = data[at + 32];
        // Accepts only lengths below 0x80 that fit in the section, so the string read below cannot
        // pass its end.
        if (length >= 0x80 || length > data.size() - at - 33) continue;
        std::string version(reinterpret_cast<const char*>(data.data() + at + 33), length);
        if (version.starts_with("go1")) return version;
    }
    return {};
}

// The DLL flag is tested before the subsystem, so a DLL is never called console or GUI.
std::string Kind(const Evidence& e) {
    if (e.dll) return "DLL";
    if (e.subsystem == 3) return "console";
    if (e.subsystem == 2) return "GUI";
    return {};
}

std::string MsvcText(const MsvcRelease& r) {
    return "MSVC " + std::string(r.version) + " (" + std::string(r.studio) + ")";
}

// Names a linker by its version only when no Rich header is present, since a Rich header means
// Microsoft's tools; any other case gives "".
std::string LinkerText(const Evidence& e) {
    if (e.linkerMajor == 2 && e.rich.empty()) {
        char text[24];
        std::snprintf(text, sizeof text, "GNU ld 2.%u", unsigned{e.linkerMinor});
        return text;
    }
    if (e.linkerMajor == 14 && e.rich.empty()) return "LLD";
    return {};
}

// Either a known packer section or an entropy at or above kPackedEntropy is enough.
bool Packed(const Evidence& e) {
    return !e.packer.empty() || e.highEntropy;
}

// What a packed image holds, as far as its packer left it visible.
std::string Inside(const Evidence& e) {
    // Overlay data comes first, then the release from the Rich header; "" when neither is known.
    if (!e.overlay.empty()) return e.overlay;
    if (e.msvc) return MsvcText(*e.msvc);
    return {};
}

// Appends with "; " between parts and skips empty parts, so callers can pass results that may be
// "".
void Join(std::string& text, const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += "; ";
    text += part;
}

}  // namespace

// Only the stub before the PE header is searched, so an e_lfanew of 0x40 or less leaves it empty
// and yields no records.
std::vector<RichEntry> ReadRichHeader(std::span<const uint8_t> headerBytes, uint32_t peOffset) {
    std::vector<RichEntry> entries;
    std::span<const uint8_t> stub =
        headerBytes.first(std::min<size_t>(headerBytes.size(), peOffset));
    // "Rich" and the key follow the records; the records are XORed with it
    // back to "DanS" and three padding words.
    size_t rich = std::string_view::npos;
    // Starts at 0x40, past the 64-byte DOS header, and steps by four; the key word after "Rich"
    // must also lie within the stub.
    for (size_t at = 0x40; at + 8 <= stub.size(); at += 4)
        if (Read32(stub, at) == kRichMark) {
            rich = at;
            break;
        }
    if (rich == std::string_view::npos) return entries;
    uint32_t key = Read32(stub, rich + 4);
    size_t dans = std::string_view::npos;
    // Stops once at drops below 0x48, so the word at at - 8 never comes before 0x40.
    for (size_t at = rich; at >= 0x48; at -= 4)
        if ((Read32(stub, at - 8) ^ key) == kDansMark) {
            dans = at - 8;
            break;
        }
    // "DanS" and its three padding words take 16 bytes and each record takes 8, so the span must
    // be a multiple of 8 and at least 16. Example: DanS at 0x80 and Rich at 0xA0 give records at
    // 0x90 and 0x98.
    if (dans == std::string_view::npos || (rich - dans) % 8 != 0 || rich - dans < 16)
        return entries;
    for (size_t at = dans + 16; at + 8 <= rich; at += 8) {
        // The id word holds the product in its high half and the build in its low half; the word
        // after it is the count.
        uint32_t id = Read32(stub, at) ^ key;
        entries.push_back({static_cast<uint16_t>(id >> 16), static_cast<uint16_t>(id & 0xFFFF),
                           Read32(stub, at + 4) ^ key});
    }
    return entries;
}

bool IsLinkerProduct(uint16_t product) {
    static constexpr uint16_t kLinkers[] = {0x02, 0x04, 0x10, 0x13, 0x3D, 0x47, 0x5A,
                                            0x78, 0x91, 0x9D, 0xD0, 0xDF, 0x102};
    return std::find(std::begin(kLinkers), std::end(kLinkers), product) != std::end(kLinkers);
}

std::optional<MsvcRelease> MsvcReleaseOf(const RichEntry& entry) {
    uint16_t p = entry.product;
    // 1 counts imports, 0x97 resources: neither is a tool of one release.
    if (p <= 1 || p == 0x97) return std::nullopt;
    switch (p) {
        case 0x02:
        case 0x03:
        case 0x07:
        case 0x08:
        case 0x10:
        case 0x11:
        case 0x13:
        case 0x14:
            return MsvcRelease{"5.0", "Visual Studio 97"};
    }
    if (p <= 0x18) return MsvcRelease{"6.0", "Visual Studio 6.0"};
    if (p <= 0x45) return MsvcRelease{"7.0", "Visual Studio .NET 2002"};
    if (p <= 0x6C) return MsvcRelease{"7.1", "Visual Studio .NET 2003"};
    if (p <= 0x82) return MsvcRelease{"8.0", "Visual Studio 2005"};
    if (p <= 0x96) return MsvcRelease{"9.0", "Visual Studio 2008"};
    if (p <= 0xC6) return MsvcRelease{"10.0", "Visual Studio 2010"};
    if (p <= 0xD9) return MsvcRelease{"11.0", "Visual Studio 2012"};
    if (p <= 0xFC) return MsvcRelease{"12.0", "Visual Studio 2013"};
    // From 0x FD to 0x110 the product id is shared across 14.x, so the build chooses the release.
    if (p <= 0x110) return Release14(entry.build);
    return std::nullopt;
}

std::optional<MsvcRelease> MsvcLinkerRelease(std::span<const RichEntry> entries) {
    // Only the first record whose product is in the linker list decides; if that record maps to no
    // release, nothing is returned.
    for (const RichEntry& e : entries)
        if (IsLinkerProduct(e.product)) return MsvcReleaseOf(e);
    return std::nullopt;
}

std::vector<std::string> Evidence::Notes() const {
    std::vector<std::string> notes;
    char line[96];
    std::snprintf(line, sizeof line, "linker version %u.%u", unsigned{linkerMajor},
                  unsigned{linkerMinor});
    notes.emplace_back(line);
    if (!rich.empty()) {
        std::string text = "Rich header:";
        for (const RichEntry& e : rich) {
            // Each record is shown as the product in hex and the build in decimal, for example "
            // 104.30133".
            std::snprintf(line, sizeof line, " %X.%u", unsigned{e.product}, unsigned{e.build});
            text += line;
        }
        notes.push_back(text);
        if (msvc) notes.push_back("linked by " + MsvcText(*msvc));
    }
    if (clr) notes.emplace_back("CLR directory: .NET assembly");
    if (!packer.empty()) notes.push_back("packer sections: " + packer);
    std::snprintf(line, sizeof line, "entry section entropy %.2f%s", entropy,
                  highEntropy ? " (packed or compressed)" : "");
    notes.emplace_back(line);
    if (!overlay.empty()) notes.push_back("overlay: " + overlay);
    if (!goVersion.empty()) notes.push_back("Go build information: " + goVersion);
    if (mingwRuntime) notes.emplace_back("MinGW start-up sections (.CRT)");
    return notes;
}

Evidence GatherEvidence(const PE::CPortableExecutable& pe) {
    Evidence e;
    const PE::ImageNtHeaders32& nt = pe.Headers().Nt();
    const PE::ImageOptionalHeader32& optional = nt.OptionalHeader;
    e.linkerMajor = optional.MajorLinkerVersion;
    e.linkerMinor = optional.MinorLinkerVersion;
    e.subsystem = optional.Subsystem;
    // Tests the DLL bit of the file header's characteristics.
    e.dll = (nt.FileHeader.Characteristics & 0x2000) != 0;
    e.clr = optional.NumberOfRvaAndSizes > kDirClr && pe.Directory(kDirClr).VirtualAddress != 0 &&
            pe.Directory(kDirClr).Size != 0;
    e.rich = ReadRichHeader(pe.HeaderBytes(), pe.Headers().Dos().e_lfanew);
    e.msvc = MsvcLinkerRelease(e.rich);
    // When a Rich header exists but names no linker release, the optional header's linker version
    // decides instead.
    if (!e.msvc && !e.rich.empty()) e.msvc = ReleaseOfLinkerVersion(e.linkerMajor, e.linkerMinor);

    const PE::CSection* entry = pe.SectionOfRva(pe.EntryPoint());
    // A packer named by the entry section wins; otherwise the loop takes the first section in
    // image order that names one.
    std::string_view packer = entry ? PackerOfSection(entry->Name()) : std::string_view{};
    bool symtab = false;
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        std::string name = pe.SectionAt(i)->Name();
        if (packer.empty()) packer = PackerOfSection(name);
        e.mingwRuntime |= name == ".CRT";
        symtab |= name == ".symtab";
    }
    e.packer = packer;
    if (packer == "UPX")
        if (std::string version = UpxVersion(pe.HeaderBytes()); !version.empty())
            e.packer += " " + version;
    // .CRT counts as MinGW start-up only with linker major version 2, the version LinkerText
    // reports as GNU ld.
    e.mingwRuntime &= e.linkerMajor == 2;
    if (entry) {
        std::span<const uint8_t> data = entry->Data();
        // Only the first 256 KiB of the entry section are measured; with no entry section the
        // entropy stays 0 and the image is not taken as packed.
        e.entropy = Entropy(data.first(std::min(data.size(), kEntropySample)));
        e.highEntropy = e.entropy >= kPackedEntropy;
    }
    e.overlay = OverlayMarker(pe.Overlay());
    // Go's marks need a .symtab section together with linker version exactly 3.0; only then is the
    // build information searched.
    e.goSections = symtab && e.linkerMajor == 3 && e.linkerMinor == 0;
    if (e.goSections) e.goVersion = GoVersion(pe);
    return e;
}

std::string EvidenceVerdict(const Evidence& e) {
    std::string kind = Kind(e);
    std::string text;
    // The first matching case decides, in this order: .NET, packed, overlay, Rich release, Go,
    // MinGW, EFI subsystem; "" when none applies.
    if (e.clr) {
        text = ".NET assembly";
        if (e.dll) text += ", DLL";
    } else if (Packed(e)) {
        text = e.packer.empty() ? "packed or compressed code" : e.packer + "-packed";
        if (std::string inside = Inside(e); !inside.empty()) text += "; inside: " + inside;
    } else if (!e.overlay.empty()) {
        text = e.overlay;
        if (e.msvc) text += "; stub: " + MsvcText(*e.msvc);
    } else if (e.msvc) {
        text = MsvcText(*e.msvc);
        if (!kind.empty()) text += ", " + kind;
    } else if (e.goSections) {
        text = "Go (gc), windows/386";
        if (!e.goVersion.empty()) text += "; " + e.goVersion;
    } else if (e.mingwRuntime) {
        text = "MinGW-w64 start-up";
        if (!kind.empty()) text += ", " + kind;
        text += "; " + LinkerText(e);
    } else if (e.subsystem >= 10 && e.subsystem <= 13) {
        static constexpr const char* kEfi[] = {"EFI application", "EFI boot service driver",
                                               "EFI runtime driver", "EFI ROM image"};
        // Subsystems 10 to 13 map to the four names in order, so subsystem 12 gives "EFI runtime
        // driver".
        text = kEfi[e.subsystem - 10];
    }
    return text;
}

std::string EvidenceDetail(const Evidence& e, std::string_view name) {
    std::string text;
    if (Packed(e)) {
        // UPX's own version, when the signature named UPX.
        if (e.packer.starts_with("UPX ") && name.find("UPX") != name.npos) Join(text, e.packer);
        if (std::string inside = Inside(e); !inside.empty()) Join(text, "inside: " + inside);
        return text;
    }
    // The overlay is added unless the name already holds its first four characters, such as
    // "NSIS".
    if (!e.overlay.empty() && name.find(e.overlay.substr(0, 4)) == name.npos) Join(text, e.overlay);
    if (e.msvc) Join(text, MsvcText(*e.msvc));
    Join(text, e.goVersion);
    // The linker text is added only to names starting with "MinGW".
    if (name.starts_with("MinGW")) Join(text, LinkerText(e));
    return text;
}

}  // namespace evo2
