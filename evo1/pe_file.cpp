/*
 * Parses a 32-bit PE image held in memory. Load pads the bytes with zeros to a multiple of 4096,
 * then checks the DOS signature, NT signature, file header, machine, characteristics, optional
 * header magic and section count in that order, returning the first verdict that fails. Sections
 * are kept only when the whole table reads. Read and Text serve bytes from the padded view, and
 * RvaToOffset maps a relative address through the first section whose raw size covers it.
 */
#include "evo1/pe_file.h"

#include <algorithm>
#include <cstring>

namespace evo1 {

void PeFile::Read(uint64_t offset, uint8_t* out, size_t length) const {
    std::memset(out, 0, length);
    // An offset past the view leaves the output all zeros from the memset.
    if (offset >= ViewSize()) return;
    // For example, with a 4096-byte view, offset 4090 and length 16, six bytes are copied and ten
    // stay zero.
    size_t available = static_cast<size_t>(std::min<uint64_t>(length, ViewSize() - offset));
    std::memcpy(out, view_.data() + offset, available);
}

std::string PeFile::Text(uint64_t offset, size_t limit) const {
    std::string text;
    // Text stops at a zero byte, the view's end or `limit`, whichever comes first.
    for (uint64_t at = offset; at < ViewSize() && text.size() < limit; ++at) {
        char c = static_cast<char>(view_[at]);
        if (c == '\0') break;
        text += c;
    }
    return text;
}

PeFile::Verdict PeFile::Load(std::vector<uint8_t> bytes) {
    view_ = std::move(bytes);
    fileSize_ = view_.size();
    // For example, a 5000-byte file gives an 8192-byte view; an empty file gives an empty view.
    view_.resize(static_cast<size_t>((fileSize_ + 4095) / 4096 * 4096), 0);
    // All parsed state is reset first, so a failed load keeps nothing from the previous file.
    sections_.clear();
    entryVa_.reset();
    entryOutsideCode_ = false;
    fileHeader_ = {};
    optionalHeader_ = {};
    refusal_.clear();

    const PE::ByteReader view = View();
    auto dos = view.Get<PE::ImageDosHeader>(0);
    if (!dos || dos->e_magic != PE::kDosSignature) return Verdict::NotPe;
    // The cast through uint32_t makes a negative e_lfanew a large offset, which then fails the NT
    // signature read instead of pointing backwards.
    const uint64_t ntHeaders = static_cast<uint32_t>(dos->e_lfanew);
    if (view.U32(ntHeaders) != PE::kNtSignature) return Verdict::NotPe;
    const uint64_t fileHeader = ntHeaders + 4;
    auto file = view.Get<PE::ImageFileHeader>(fileHeader);
    if (!file) return Verdict::NotI386;
    fileHeader_ = *file;
    // The 20-byte file header is followed by the optional header's magic, which is read here so
    // the refusal can tell 64-bit images apart.
    refusal_ = PE::UnsupportedImage(file->Machine, view.U16(fileHeader + 20).value_or(0));
    if (!refusal_.empty()) {
        refusal_ += ": only 32-bit i386 images can be opened";
        return Verdict::Unsupported;
    }
    if ((file->Characteristics & PE::kFileExecutableImage) == 0 ||
        (file->Characteristics & PE::kFile32BitMachine) == 0)
        return Verdict::NotImage;
    // Both headers are stored before their later checks, so FileHeader and OptionalHeader show
    // what was read even on a failing verdict.
    const uint64_t optionalHeader = fileHeader + PE::kDiskSize<PE::ImageFileHeader>;
    auto optional = view.Get<PE::ImageOptionalHeader32>(optionalHeader);
    if (!optional) return Verdict::NoOptionalHeader;
    optionalHeader_ = *optional;
    if (optional->Magic != PE::kOptionalHeaderMagic32) return Verdict::BadMagic;
    constexpr uint64_t kSectionHeader = PE::kDiskSize<PE::ImageSectionHeader>;
    // The table starts after SizeOfOptionalHeader as the file states it, not after the size of the
    // struct.
    uint64_t header = optionalHeader + file->SizeOfOptionalHeader;
    if (!view.Has(header, kSectionHeader)) return Verdict::NoSectionHeader;
    // The table holds 512 rows and the walk needs at least one.
    uint16_t count = NumberOfSections();
    if (count == 0 || count > kMaxSections) return Verdict::SectionCount;

    uint32_t entry = EntryPoint();
    uint32_t imageBase = ImageBase();
    for (uint16_t i = 0; i < count; ++i, header += kSectionHeader) {
        auto h = view.Get<PE::ImageSectionHeader>(header);
        if (!h) {
            // Clearing the table ensures no partial table is kept.
            sections_.clear();
            return Verdict::NoSectionHeader;
        }
        Section section;
        const auto& name = h->Name;
        section.name.assign(name.begin(), std::find(name.begin(), name.end(), uint8_t{0}));
        section.virtualSize = h->VirtualSize;
        section.virtualAddress = h->VirtualAddress;
        section.sizeOfRawData = h->SizeOfRawData;
        section.pointerToRawData = h->PointerToRawData;
        section.characteristics = h->Characteristics;
        if (section.virtualAddress <= entry &&
            entry < uint64_t{section.virtualAddress} + section.virtualSize) {
            entryVa_ = entry + imageBase;
            if ((section.characteristics & PE::kSectionCode) == 0 ||
                (section.characteristics & PE::kSectionExecute) == 0)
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
    // For example, rva 0x1010 in a section at 0x1000 with raw data at 0x400 gives offset 0x410.
    // The offset is not checked against the file size.
    return rva - section->virtualAddress + section->pointerToRawData;
}

}  // namespace evo1
