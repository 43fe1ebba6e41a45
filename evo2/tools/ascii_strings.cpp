/*
 * Scans each section's raw bytes for runs of printable ASCII and returns them as AsciiString
 * records, optionally narrowed to the addresses that decoded instructions name. CodeReferences
 * decodes every code or executable section from its start and yields a sorted, de-duplicated
 * address list, which FindAsciiStrings binary-searches for each run. The records carry no text:
 * AsciiText reads it back later from the section index and offset, so it must be given the same
 * image the records were found in.
 */
#include "evo2/tools/ascii_strings.h"

#include <algorithm>

#include "engine/decoder.h"
#include "pe/pe_image.h"

namespace evo2 {

namespace {

bool Printable(uint8_t byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

}  // namespace

std::vector<AsciiString> FindAsciiStrings(const PE::CPortableExecutable& image, uint32_t minLength,
                                          const std::vector<uint32_t>* references) {
    std::vector<AsciiString> found;
    // A minimum of 0 is treated as 1.
    minLength = std::max<uint32_t>(minLength, 1);
    for (size_t s = 0; s < image.SectionCount(); ++s) {
        const PE::CSection& section = *image.SectionAt(s);
        std::span<const uint8_t> data = section.Data();
        // Raw offset i of this section maps to the VA base + i.
        const uint32_t base = image.ImageBase() + section.Header().VirtualAddress;
        // Gets one run of printable bytes as raw offsets [start, end) and records it, or only its
        // referenced tails.
        auto emit = [&](uint32_t start, uint32_t end) {
            if (!references) {
                if (end - start >= minLength)
                    found.push_back({base + start, uint32_t(s), start, end - start});
                return;
            }
            // Addresses are compared as 64-bit values: a section may reach
            // past the 4 GB line.
            const uint64_t first = uint64_t(base) + start, last = uint64_t(base) + end;
            // The whole run must meet the minimum before any tail can, and a run starting above 32
            // bits can match no reference.
            if (last - first < minLength || first > UINT32_MAX) return;
            // lower_bound finds the first reference at or above the run's start; the loop then
            // takes each reference inside [first, last). Example: base 0x401000 and run offsets
            // 0x10..0x20 give first 0x401010 and last 0x401020; reference 0x401018 gives at 0x18
            // and a tail of 8 bytes, kept when minLength is at most 8.
            for (auto it =
                     std::lower_bound(references->begin(), references->end(), uint32_t(first));
                 it != references->end() && *it < last; ++it) {
                const uint32_t at = start + uint32_t(*it - first);
                if (end - at >= minLength) found.push_back({*it, uint32_t(s), at, end - at});
            }
        };
        const uint32_t size = static_cast<uint32_t>(data.size());
        uint32_t runStart = 0;
        // Each non-printable byte closes the current run; the next run starts just after it.
        for (uint32_t i = 0; i < size; ++i) {
            if (Printable(data[i])) continue;
            if (i > runStart) emit(runStart, i);
            runStart = i + 1;
        }
        // A run reaching the end of the section's data has no closing byte, so it is emitted here.
        if (size > runStart) emit(runStart, size);
    }
    return found;
}

std::vector<uint32_t> CodeReferences(const PE::CPortableExecutable& image) {
    std::vector<uint32_t> references;
    x86::DecodedInstruction instruction;
    for (size_t s = 0; s < image.SectionCount(); ++s) {
        const PE::CSection& section = *image.SectionAt(s);
        // Sections with neither the code nor the execute flag are skipped.
        if (!(section.Header().Characteristics & (PE::kSectionCode | PE::kSectionExecute)))
            continue;
        std::span<const uint8_t> data = section.Data();
        const uint32_t base = image.ImageBase() + section.Header().VirtualAddress;
        const uint32_t size = static_cast<uint32_t>(data.size());
        for (uint32_t at = 0; at < size;) {
            // The decoder gets the bytes left in the section and the VA the instruction sits at.
            const uint32_t length = x86::DecodeInstruction(data.data() + at, size - at, base + at,
                                                           instruction, x86::Analysis);
            if (instruction.errorCode == x86::ErrorNone) {
                // Zero constants are skipped, so 0 never appears in the list.
                if (instruction.addressConstant) references.push_back(instruction.addressConstant);
                if (instruction.immediateConstant)
                    references.push_back(instruction.immediateConstant);
            }
            // Advancing at least one byte keeps a zero length from stalling the loop.
            at += std::max<uint32_t>(length, 1);
        }
    }
    // Sorting and removing duplicates is what lets FindAsciiStrings use lower_bound on the list.
    std::sort(references.begin(), references.end());
    references.erase(std::unique(references.begin(), references.end()), references.end());
    return references;
}

std::string_view AsciiText(const PE::CPortableExecutable& image, const AsciiString& string) {
    const PE::CSection* section = image.SectionAt(string.section);
    if (!section) return {};
    std::span<const uint8_t> data = section->Data();
    // Checked as offset, then remaining size, so no offset + length sum can wrap; a record that no
    // longer fits yields an empty view.
    if (string.offset > data.size() || data.size() - string.offset < string.length) return {};
    return {reinterpret_cast<const char*>(data.data()) + string.offset, string.length};
}

}  // namespace evo2
