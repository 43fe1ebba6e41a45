/*
 * Turns the new-file dialog's box texts into numbers and assembles a one-section 32-bit image from
 * them. ReadHexBox and HexBoxAccepts parse and filter the hexadecimal boxes. BuildNewImage sets a
 * fixed DOS header, NT headers and one section header from NewFileValues, then has the image lay
 * itself out. Sizes that cannot fit a 32-bit file, and allocation failure, give nullptr instead of
 * an image.
 */
#include "evo2/tools/new_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace evo2 {

namespace {

// -1 marks any non-hex character, and both ReadHexBox and HexBoxAccepts reject on it.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

PE::ImageDosHeader NewDosHeader() {
    PE::ImageDosHeader dos{};
    dos.e_magic = 0x5A4D;
    dos.e_cblp = 0x90;
    dos.e_cp = 3;
    dos.e_cparhdr = 4;
    dos.e_maxalloc = 0xFFFF;
    dos.e_sp = 0xB8;
    dos.e_lfarlc = 0x40;
    dos.e_lfanew = 0x48;
    return dos;
}

// SizeOfCode is taken from the section's VirtualSize. Stack, heap and version fields are
// constants, and all 16 data directories stay zero.
PE::ImageNtHeaders32 NewNtHeaders(const NewFileValues& v) {
    PE::ImageNtHeaders32 nt{};
    nt.Signature = 0x00004550;
    nt.FileHeader.Machine = 0x14C;
    nt.FileHeader.NumberOfSections = 1;
    nt.FileHeader.SizeOfOptionalHeader = v.OptionalHeaderSize;
    nt.FileHeader.Characteristics = v.Characteristics;
    PE::ImageOptionalHeader32& o = nt.OptionalHeader;
    o.Magic = 0x10B;
    o.SizeOfCode = v.VirtualSize;
    o.AddressOfEntryPoint = v.EntryPoint;
    o.BaseOfCode = v.BaseOfCode;
    o.BaseOfData = v.BaseOfData;
    o.ImageBase = v.ImageBase;
    o.SectionAlignment = v.SectionAlignment;
    o.FileAlignment = v.FileAlignment;
    o.MajorOperatingSystemVersion = 4;
    o.MajorSubsystemVersion = 4;
    o.SizeOfHeaders = v.SizeOfHeaders;
    o.Subsystem = v.Subsystem;
    o.SizeOfStackReserve = 0x100000;
    o.SizeOfStackCommit = 0x1000;
    o.SizeOfHeapReserve = 0x100000;
    o.SizeOfHeapCommit = 0x1000;
    o.NumberOfRvaAndSizes = 16;
    return nt;
}

PE::ImageSectionHeader NewSectionHeader(const NewFileValues& v) {
    PE::ImageSectionHeader header{};
    // The first eight characters; a shorter name is padded with zeros.
    std::memcpy(header.Name.data(), v.SectionName.data(),
                std::min(v.SectionName.size(), header.Name.size()));
    header.VirtualSize = v.VirtualSize;
    header.VirtualAddress = v.VirtualOffset;
    header.SizeOfRawData = v.RawSize;
    header.PointerToRawData = v.RawOffset;
    header.Characteristics = v.SectionFlags;
    return header;
}

}  // namespace

// Each digit is folded into a 64-bit total and checked at once, so long input cannot wrap.
// "000000001" reads as 1, while "100000000" fails on its ninth digit at 0x100000000.
std::optional<uint32_t> ReadHexBox(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// length - selected is what remains once the typed character replaces the selection. With
// "00400000" and an 8-digit limit nothing more enters, but with two characters selected 6 remain
// and a digit passes. Characters at or above 0x80 are refused before the narrowing cast, which
// could otherwise map some of them onto digits.
bool HexBoxAccepts(char16_t character, int length, int selected, int digits) {
    if (character == u'\b') return true;
    if (length - selected >= digits) return false;
    return character < 0x80 && HexDigit(static_cast<char>(character)) >= 0;
}

// RawOffset + RawSize is summed in 64 bits so it cannot wrap. Offset 0x90000000 with size
// 0x70000000 reaches 0x100000000 and is refused.
std::unique_ptr<PE::CPortableExecutable> BuildNewImage(const NewFileValues& values) {
    // The data must fit a 32-bit file and a 32-bit address space.
    if (values.RawSize > kMaxNewSectionData ||
        uint64_t{values.RawOffset} + values.RawSize > UINT32_MAX)
        return nullptr;
    // A fill of up to kMaxNewSectionData bytes can fail to allocate. bad_alloc becomes nullptr, so
    // the caller keeps its current image.
    try {
        auto image = std::make_unique<PE::CPortableExecutable>();
        image->MarkLoaded();
        PE::CHeaders& headers = image->Headers();
        headers.SetDosHeader(NewDosHeader());
        headers.SetNtHeaders(NewNtHeaders(values));
        headers.SetDosHeaderSize(64);
        // With FixHeaderSize off, the SizeOfHeaders value from NewNtHeaders stays as typed.
        if (values.FixHeaderSize) headers.UpdateHeaderSize();
        const uint8_t stub[] = {0xC3};
        image->DosStub().SetStub(stub);

        PE::CSection section;
        section.SetHeader(NewSectionHeader(values));
        image->AddSection(&section);
        // Filled in place: the data may be large and is never copied.
        image->SectionAt(0)->FillData(values.RawSize, values.FillByte);

        image->PackRawData();
        image->NormalizeVirtualSizes();
        image->UpdateImageSize();
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace evo2
