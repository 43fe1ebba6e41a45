// Builds small PE images in memory, every header field settable so a test
// can break exactly one thing; also the seeds of the fuzz targets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pe/pe_format.h"

namespace evotest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t offset, uint16_t v) {
    if (b.size() < offset + 2) b.resize(offset + 2);
    b[offset] = static_cast<uint8_t>(v), b[offset + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t offset, uint32_t v) {
    Put16(b, offset, static_cast<uint16_t>(v));
    Put16(b, offset + 2, static_cast<uint16_t>(v >> 16));
}
inline uint32_t Get32(const Bytes& b, size_t offset) {
    if (b.size() < offset + 4) return 0;
    return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | uint32_t{b[offset + 3]} << 24;
}
inline void PutText(Bytes& b, size_t offset, std::string_view text) {  // zero-terminated
    if (b.size() < offset + text.size() + 1) b.resize(offset + text.size() + 1);
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    b[offset + text.size()] = 0;
}
inline Bytes Pattern(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

struct SectionSpec {
    std::string name;
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    Bytes raw;                // written at rawPointer
    uint32_t rawPointer = 0;  // 0: placed after the previous one, file-aligned
    int64_t rawSize = -1;     // SizeOfRawData; -1: raw.size()
    uint32_t characteristics = 0xE0000060;
    // Set: the file holds all rawSize bytes, raw followed by this byte.
    std::optional<uint8_t> fill;

    Bytes Written() const {
        Bytes bytes = raw;
        if (fill && rawSize > static_cast<int64_t>(bytes.size()))
            bytes.resize(static_cast<size_t>(rawSize), *fill);
        return bytes;
    }
};

class PeBuilder {
  public:
    PE::ImageDosHeader dos{};
    PE::ImageNtHeaders32 nt{};
    Bytes stub;
    std::vector<SectionSpec> sections;
    int numberOfSections = -1;       // -1: sections.size()
    std::optional<size_t> fileSize;  // cut or padded to; default: where the data ends

    // A DOS header with a 64-byte stub, the NT block at 0x80, no sections.
    PeBuilder() {
        dos.e_magic = PE::kDosSignature;
        dos.e_cparhdr = 4;
        dos.e_cp = 1;
        dos.e_cblp = 0x80;  // DOS image ends at 0x80: a 64-byte stub
        dos.e_lfanew = 0x80;
        stub = Pattern(64, 0x0E);
        nt.Signature = PE::kNtSignature;
        nt.FileHeader.Machine = 0x14C;
        nt.FileHeader.SizeOfOptionalHeader = 224;
        nt.FileHeader.Characteristics = 0x0102;
        auto& opt = nt.OptionalHeader;
        opt.Magic = 0x10B;
        opt.ImageBase = 0x400000;
        opt.SectionAlignment = 0x1000;
        opt.FileAlignment = 0x200;
        opt.MajorSubsystemVersion = 4;
        opt.Subsystem = 3;
        opt.NumberOfRvaAndSizes = 16;
    }

    // The patcher's test program: the NT block right behind the DOS header
    // (no stub), entry at 0x401000 in a 0x200-byte .text of NOPs at file
    // offset 0x200, and fixed sizes in the optional header.
    static PeBuilder SmallExe() {
        PeBuilder b;
        b.dos.e_cparhdr = b.dos.e_cp = b.dos.e_cblp = 0;
        b.dos.e_lfanew = 0x40;
        b.stub.clear();
        auto& opt = b.nt.OptionalHeader;
        opt.SizeOfCode = 0x200;
        opt.SizeOfInitializedData = 0x400;
        opt.SizeOfUninitializedData = 0x10;
        opt.AddressOfEntryPoint = 0x1000;
        opt.BaseOfCode = 0x1000;
        opt.BaseOfData = 0x2000;
        opt.SizeOfImage = 0x5000;
        opt.MajorSubsystemVersion = opt.Subsystem = 0;
        b.sections.push_back(FilledSection(".text", 0x1000, 0x200, 0x60000020));
        return b;
    }

    // 0x200 bytes of NOPs at rawPointer, as large in memory.
    static SectionSpec FilledSection(std::string name, uint32_t va, uint32_t rawPointer,
                                     uint32_t characteristics) {
        return {std::move(name), va, 0x200, {}, rawPointer, 0x200, characteristics, 0x90};
    }

    SectionSpec& Add(std::string name, uint32_t va, uint32_t vsize, Bytes raw) {
        SectionSpec& s = sections.emplace_back();
        s.name = std::move(name), s.virtualAddress = va, s.virtualSize = vsize;
        s.raw = std::move(raw);
        return s;
    }
    void Directory(int index, uint32_t rva, uint32_t size) {
        nt.OptionalHeader.DataDirectory[static_cast<size_t>(index)] = {rva, size};
    }

    uint32_t HeaderEnd() const {
        uint32_t ntSize = std::max<uint32_t>(248, 24 + nt.FileHeader.SizeOfOptionalHeader);
        return static_cast<uint32_t>(dos.e_lfanew) + ntSize +
               40 * static_cast<uint32_t>(sections.size());
    }

    // NumberOfSections, SizeOfHeaders and SizeOfImage follow the sections
    // (SizeOfImage is only ever raised).
    Bytes Build() const {
        PE::ImageNtHeaders32 headers = nt;
        auto& opt = headers.OptionalHeader;
        uint32_t align = opt.FileAlignment ? opt.FileAlignment : 1;
        auto up = [&](uint32_t v) { return (v + align - 1) / align * align; };
        headers.FileHeader.NumberOfSections = static_cast<uint16_t>(
            numberOfSections >= 0 ? numberOfSections : static_cast<int>(sections.size()));
        opt.SizeOfHeaders = up(HeaderEnd());
        std::vector<Bytes> written;
        std::vector<uint32_t> pointers;
        uint32_t next = opt.SizeOfHeaders;
        for (const auto& s : sections) {
            written.push_back(s.Written());
            uint32_t pointer = s.rawPointer;
            if (pointer == 0 && !written.back().empty()) pointer = next;
            if (pointer)
                next = std::max(next, up(pointer + static_cast<uint32_t>(written.back().size())));
            pointers.push_back(pointer);
            opt.SizeOfImage = std::max(opt.SizeOfImage, s.virtualAddress + s.virtualSize);
        }
        opt.SizeOfImage = (opt.SizeOfImage + 0xFFF) & ~0xFFFu;

        Bytes file(std::max<uint32_t>(opt.SizeOfHeaders, 64), 0);
        auto place = [&](size_t offset, const uint8_t* p, size_t n) {
            if (file.size() < offset + n) file.resize(offset + n);
            std::copy(p, p + n, file.begin() + static_cast<std::ptrdiff_t>(offset));
        };
        uint8_t record[248];
        PE::Encode(dos, record);
        place(0, record, 64);
        place(64, stub.data(), stub.size());
        PE::Encode(headers, record);
        place(static_cast<size_t>(dos.e_lfanew), record, 248);
        size_t at = static_cast<size_t>(dos.e_lfanew) + 24 + nt.FileHeader.SizeOfOptionalHeader;
        for (size_t i = 0; i < sections.size(); ++i) {
            const SectionSpec& s = sections[i];
            PE::ImageSectionHeader h{};
            std::copy_n(s.name.begin(), std::min<size_t>(8, s.name.size()), h.Name.begin());
            h.VirtualSize = s.virtualSize;
            h.VirtualAddress = s.virtualAddress;
            h.SizeOfRawData = s.rawSize >= 0 ? static_cast<uint32_t>(s.rawSize)
                                             : static_cast<uint32_t>(s.raw.size());
            h.PointerToRawData = pointers[i];
            h.Characteristics = s.characteristics;
            PE::Encode(h, record);
            place(at, record, 40);
            at += 40;
        }
        for (size_t i = 0; i < sections.size(); ++i)
            if (!written[i].empty()) place(pointers[i], written[i].data(), written[i].size());
        if (fileSize) file.resize(*fileSize, 0);
        return file;
    }
};

}  // namespace evotest
