// Opens arbitrary bytes as a PE file, walks every view, converts addresses,
// aligns, serializes and loads the result again, which must serialize to
// the same bytes, keep the overlay as it was and, aligned, stay aligned
// when aligned again; then adds a section and grows the last one. Loading and the views, as loaded
// and after aligning, stay within the memory goal: every allocation is counted (the target links a
// counting operator new), and the section buffers mapped directly outside
// ASan builds are added.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pe/pe_image.h"
#include "pe/tests/memory_goal.h"
#include "pe/tests/walk_views.h"

namespace {

using evotest::Keep;
using evotest::WalkViews;

// (The first sections only: each lookup walks the list, and thousands of
// sections would make this quadratic.)
void Convert(PE::CPortableExecutable& pe) {
    uint32_t base = pe.ImageBase();
    for (size_t i = 0; i < std::min<size_t>(pe.SectionCount(), 16); ++i) {
        const auto& h = pe.SectionAt(i)->Header();
        for (uint32_t rva :
             {h.VirtualAddress, h.VirtualAddress + h.SizeOfRawData - 1,
              h.VirtualAddress + h.SizeOfRawData, h.VirtualAddress + h.VirtualSize - 1,
              h.VirtualAddress + h.VirtualSize}) {
            auto bytes = pe.BytesOfRva(rva);
            if (!bytes.empty()) Keep(bytes.front() + bytes.back());  // both ends readable
            Keep(pe.SectionOfVa(base + rva) != nullptr);
            Keep(pe.PointerOfVa(base + rva) != nullptr);
        }
    }
    Keep(pe.HighestSection() != nullptr);
    Keep(pe.LastRawSection() != nullptr);
}

// Layouts larger than this (allowed: a 64 KiB file alignment pads every
// section) are not built here; they would take most of the fuzzing time.
constexpr uint64_t kWorthBuilding = 1u << 20;

// The section data after aligning (each section padded to the alignment).
uint64_t AlignedBytes(const PE::CPortableExecutable& pe) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < pe.SectionCount(); ++i)
        if (pe.SectionAt(i)->HasData())
            bytes += pe.Headers().AlignToFile(pe.SectionAt(i)->Header().SizeOfRawData);
    return bytes;
}

// After aligning, every section that has data starts and ends on the file
// alignment.
void CheckAligned(const PE::CPortableExecutable& pe) {
    uint32_t alignment = pe.FileAlignment();
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        const PE::CSection& s = *pe.SectionAt(i);
        if (!s.HasData()) continue;
        if (s.Header().PointerToRawData % alignment || s.Header().SizeOfRawData % alignment)
            std::abort();
    }
}

// What a save writes: refused when far larger than the image (and then
// Serialize refuses too), else exactly SaveSize bytes within the bound, and
// a file that loads and saves again to the very same bytes.
void RoundTrip(const PE::CPortableExecutable& pe, bool aligned) {
    std::vector<uint8_t> file;
    if (!pe.SaveSizeReasonable()) {
        if (pe.Serialize(file) == PE::PEStatus::None) std::abort();
        return;
    }
    uint64_t size = pe.SaveSize();
    if (size > kWorthBuilding) return;  // allowed, but slow to build here
    if (pe.Serialize(file) != PE::PEStatus::None) return;
    if (file.size() != size || size > 4 * pe.HeldBytes() + (64u << 20)) std::abort();
    PE::CPortableExecutable again;
    evotest::PeMemoryMeter meter;
    if (again.LoadFromMemory(file) != PE::PEStatus::None) std::abort();
    WalkViews(again);
    if (meter.Peak(again) > evotest::PeMemoryGoal(file.size())) std::abort();
    // Every section header is written back. (Headers that were out of reach
    // can become readable, as zeros, once the file grows.)
    if (again.SectionCount() < pe.SectionCount()) std::abort();
    // A section table inside the optional header shares bytes with it: a
    // section pointer the model cleared can land on FileAlignment, and then
    // the file cannot come back the same.
    const PE::CHeaders& h = pe.Headers();
    if (h.SectionTableOffset() < static_cast<uint32_t>(h.Dos().e_lfanew) + uint64_t{248} &&
        (again.FileAlignment() != pe.FileAlignment() ||
         again.SectionAlignment() != pe.SectionAlignment()))
        return;
    // A save adds no overlay: what follows the data is what the file had,
    // unless the data ends inside the section table (a crafted file).
    const auto& headers = again.Headers();
    uint64_t tableEnd = headers.SectionTableOffset() + 40 * uint64_t{again.SectionCount()};
    if (again.Overlay().size() != pe.Overlay().size() && again.OverlayOffset() >= tableEnd)
        std::abort();
    std::vector<uint8_t> twice;
    if (again.Serialize(twice) != PE::PEStatus::None || twice != file) std::abort();
    if (!aligned) return;
    // Aligning a saved file changes nothing.
    if (again.AlignSections() != PE::PEStatus::None) std::abort();
    CheckAligned(again);
    if (again.Serialize(twice) != PE::PEStatus::None || twice != file) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PE::CPortableExecutable pe;
    evotest::PeMemoryMeter meter;
    if (pe.LoadFromMemory(std::span(data, size)) != PE::PEStatus::None) return 0;
    WalkViews(pe);
    Convert(pe);
    if (meter.Peak(pe) > evotest::PeMemoryGoal(size)) std::abort();
    RoundTrip(pe, false);  // as loaded
    meter.NewPeak();
    if (AlignedBytes(pe) > kWorthBuilding) return 0;
    if (pe.AlignSections() != PE::PEStatus::None) return 0;
    CheckAligned(pe);
    WalkViews(pe);  // the views must follow the replaced buffers
    Convert(pe);
    if (meter.Peak(pe) > evotest::PeMemoryGoal(size)) std::abort();
    RoundTrip(pe, true);

    // Room for new code: a new section, then the last one larger. Either
    // succeeds or leaves the image as it was; saved, it loads and saves to
    // the same bytes.
    std::vector<uint8_t> before, after;
    bool saved = pe.Serialize(before) == PE::PEStatus::None;
    std::string reason;
    for (int step = 0; step < 2; ++step) {
        // Growing fills the last section's virtual tail with file bytes.
        if (const PE::CSection* last = pe.HighestSection();
            step == 1 && last && last->Header().VirtualSize > kWorthBuilding)
            return 0;
        PE::PEStatus status = step == 0 ? pe.NewSection(".cave", 0x123, 0x60000020, reason)
                                        : pe.GrowLastSection(0x345, reason);
        if (status != PE::PEStatus::None) {
            if (reason.empty() || status != PE::PEStatus::NoRoom) std::abort();
            if (saved && (pe.Serialize(after) != PE::PEStatus::None || after != before))
                std::abort();
            continue;
        }
        WalkViews(pe);
        Convert(pe);
        if (AlignedBytes(pe) > kWorthBuilding) return 0;
        RoundTrip(pe, false);
        saved = pe.Serialize(before) == PE::PEStatus::None;
    }
    return 0;
}
