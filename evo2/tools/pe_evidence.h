// The sniffer's second stage: what an image tells about its producer besides
// the bytes at its entry point. The Rich header names the Microsoft tools
// that built it, the optional header the linker's version, a CLR directory
// a .NET assembly, section names and entropy a packer, the overlay an
// installer's or script compiler's data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace PE {
class CPortableExecutable;
}

namespace evo2 {

// One record of the Rich header: a Microsoft tool (product id and build)
// and how many objects it made.
struct RichEntry {
    uint16_t product = 0;
    uint16_t build = 0;
    uint32_t count = 0;
};

// The Rich header's records from the bytes before the PE header (the DOS
// stub area); empty when there is none or it is damaged.
std::vector<RichEntry> ReadRichHeader(std::span<const uint8_t> headerBytes, uint32_t peOffset);

// The Visual C++ release a tool record belongs to: "9.0" and "Visual Studio
// 2008"; 14.x is told apart by the build. Nothing for import records and
// ids this table does not know.
struct MsvcRelease {
    std::string_view version;
    std::string_view studio;
};
std::optional<MsvcRelease> MsvcReleaseOf(const RichEntry& entry);
bool IsLinkerProduct(uint16_t product);

// The release that linked the image by its Rich header: the linker's record,
// else the newest compiler record; nothing without a known record.
std::optional<MsvcRelease> MsvcLinkerRelease(std::span<const RichEntry> entries);

struct Evidence {
    std::vector<RichEntry> rich;
    std::optional<MsvcRelease> msvc;  // from the Rich header
    uint8_t linkerMajor = 0, linkerMinor = 0;
    uint16_t subsystem = 0;
    bool dll = false;
    bool clr = false;           // a CLR (.NET) directory
    std::string packer;         // by section names or the UPX marker: "UPX 3.94", "ASPack"...
    bool highEntropy = false;   // entry section looks compressed or encrypted
    double entropy = 0;         // of the entry section's data (bits per byte)
    std::string overlay;        // "NSIS installer", "AutoIt v3 script (EA06)"
    std::string goVersion;      // "go1.23.5" from Go's build information
    bool mingwRuntime = false;  // sections of the MinGW start-up (.CRT)
    bool goSections = false;    // Go's linker: version 3.0 and a .symtab

    // One line per finding, for listings.
    std::vector<std::string> Notes() const;
};

Evidence GatherEvidence(const PE::CPortableExecutable& pe);

// The producer the evidence alone names ("" when it names none), and the
// detail it adds to a signature's name ("" when none).
std::string EvidenceVerdict(const Evidence& evidence);
std::string EvidenceDetail(const Evidence& evidence, std::string_view signatureName);

}  // namespace evo2
