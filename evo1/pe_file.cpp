#include "evo1/pe_file.h"

#include <algorithm>
#include <cstring>

namespace evo1 {

void PeFile::Read(uint64_t offset, uint8_t* out, size_t length) const {
    std::memset(out, 0, length);
    if (offset >= FileSize()) return;
    size_t available = static_cast<size_t>(std::min<uint64_t>(length, FileSize() - offset));
    std::memcpy(out, bytes_.data() + offset, available);
}

uint16_t PeFile::U16(uint64_t offset) const {
    uint8_t b[2];
    Read(offset, b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t PeFile::U32(uint64_t offset) const {
    uint8_t b[4];
    Read(offset, b, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

std::string PeFile::Text(uint64_t offset, size_t limit) const {
    std::string text;
    for (uint64_t at = offset; at < ViewSize() && text.size() < limit; ++at) {
        char c = at < FileSize() ? static_cast<char>(bytes_[at]) : '\0';
        if (c == '\0') break;
        text += c;
    }
    return text;
}

PeFile::Verdict PeFile::Load(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes);
    sections_.clear();
    entryVa_.reset();
    entryOutsideCode_ = false;
    fileHeader_ = 0;

    if (!Inside(0, 64) || U16(0) != 0x5A4D) return Verdict::NotPe;
    uint32_t peHeader = U32(0x3C);
    if (!Inside(peHeader, 4) || U32(peHeader) != 0x00004550) return Verdict::NotPe;
    if (!Inside(uint64_t{peHeader} + 4, 20)) return Verdict::NotI386;
    fileHeader_ = peHeader + 4;
    if (U16(fileHeader_) != 0x14C) return Verdict::NotI386;
    uint16_t characteristics = U16(fileHeader_ + 18);
    if ((characteristics & 0x0002) == 0 || (characteristics & 0x0100) == 0)
        return Verdict::NotImage;
    uint64_t optional = uint64_t{fileHeader_} + 20;
    if (!Inside(optional, 224)) return Verdict::NoOptionalHeader;
    if (U16(optional) != 0x10B) return Verdict::BadMagic;
    uint64_t header = optional + U16(fileHeader_ + 16);
    if (!Inside(header, 40)) return Verdict::NoSectionHeader;
    // The table holds 512 rows and the walk needs at least one.
    uint16_t count = NumberOfSections();
    if (count == 0 || count > kMaxSections) return Verdict::SectionCount;

    uint32_t entry = EntryPoint();
    uint32_t imageBase = ImageBase();
    for (uint16_t i = 0; i < count; ++i, header += 40) {
        if (!Inside(header, 40)) {
            sections_.clear();
            return Verdict::NoSectionHeader;
        }
        Section section;
        uint8_t name[8];
        Read(header, name, 8);
        section.name.assign(reinterpret_cast<const char*>(name),
                            strnlen(reinterpret_cast<const char*>(name), 8));
        section.virtualSize = U32(header + 8);
        section.virtualAddress = U32(header + 12);
        section.sizeOfRawData = U32(header + 16);
        section.pointerToRawData = U32(header + 20);
        section.characteristics = U32(header + 36);
        if (section.virtualAddress <= entry &&
            entry < uint64_t{section.virtualAddress} + section.virtualSize) {
            entryVa_ = entry + imageBase;
            if ((section.characteristics & 0x00000020) == 0 ||
                (section.characteristics & 0x20000000) == 0)
                entryOutsideCode_ = true;
        }
        sections_.push_back(std::move(section));
    }
    return Verdict::Ok;
}

const Section* PeFile::SectionOfRva(uint32_t rva) const {
    for (const auto& section : sections_)
        if (section.virtualAddress <= rva &&
            rva < uint64_t{section.virtualAddress} + section.sizeOfRawData)
            return &section;
    return nullptr;
}

std::optional<uint32_t> PeFile::RvaToOffset(uint32_t rva) const {
    const Section* section = SectionOfRva(rva);
    if (!section) return std::nullopt;
    return rva - section->virtualAddress + section->pointerToRawData;
}

}  // namespace evo1
