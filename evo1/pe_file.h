// The file the patcher works on: its bytes as read at opening, the header
// locations and the section table. Reads follow the mapping rule: a range is
// readable when it ends within the file size rounded up to 4096, and bytes
// past the end of the file read as zero.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/files.h"
#include "pe/byte_reader.h"
#include "pe/pe_format.h"

namespace evo1 {

struct Section {
    std::string name;  // the 8 name bytes up to the first zero
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t pointerToRawData = 0;
    uint32_t sizeOfRawData = 0;
    uint32_t characteristics = 0;
};

using base::FileIdentity;
using base::IdentityOf;

class PeFile {
  public:
    static constexpr size_t kMaxSections = 512;

    enum class Verdict {
        Ok,
        NotPe,             // "Not Win32 PE !"
        NotI386,           // "Not a valid I386 EXE file, or corrupt EXE file."
        Unsupported,       // 64-bit or another machine: Refusal() names it
        NotImage,          // characteristics lack executable image / 32-bit machine
        NoOptionalHeader,  // "Can't read optional header - ..."
        BadMagic,          // "Unknown PE optional header magic value!"
        NoSectionHeader,   // "Error occured retrieving section header entry."
        SectionCount,      // no sections, or more than the table holds
    };

    // Validates the headers in the documented order and reads the section
    // table. The bytes are kept whatever the verdict.
    Verdict Load(std::vector<uint8_t> bytes);

    std::span<const uint8_t> Bytes() const {
        return std::span(view_).first(static_cast<size_t>(fileSize_));
    }
    uint64_t FileSize() const { return fileSize_; }
    uint64_t ViewSize() const { return view_.size(); }
    // The view: the file's bytes, then zeros up to the next multiple of 4096.
    PE::ByteReader View() const { return PE::ByteReader(view_); }
    bool Inside(uint64_t offset, uint64_t length) const { return View().Has(offset, length); }
    // Copies bytes, zero outside the view; the caller checks Inside.
    void Read(uint64_t offset, uint8_t* out, size_t length) const;
    uint16_t U16(uint64_t offset) const { return View().U16(offset).value_or(0); }
    uint32_t U32(uint64_t offset) const { return View().U32(offset).value_or(0); }
    // Zero-terminated text at `offset`, cut at the view's end and at `limit`.
    std::string Text(uint64_t offset, size_t limit) const;

    // The headers as read by Load (zero where it stopped before them).
    const PE::ImageFileHeader& FileHeader() const { return fileHeader_; }
    // What the file is when the verdict is Unsupported, as the PE model says.
    const std::string& Refusal() const { return refusal_; }
    const PE::ImageOptionalHeader32& OptionalHeader() const { return optionalHeader_; }
    uint16_t NumberOfSections() const { return fileHeader_.NumberOfSections; }
    uint32_t ImageBase() const { return optionalHeader_.ImageBase; }
    uint32_t EntryPoint() const { return optionalHeader_.AddressOfEntryPoint; }
    const std::vector<Section>& Sections() const { return sections_; }

    // First section with VirtualAddress <= rva < VirtualAddress + SizeOfRawData.
    const Section* SectionOfRva(uint32_t rva) const;
    std::optional<uint32_t> RvaToOffset(uint32_t rva) const;

    // Entry point found inside a section's virtual size; whether one such
    // section lacked the code and execute flags.
    std::optional<uint32_t> EntryVa() const { return entryVa_; }
    bool EntryOutsideCode() const { return entryOutsideCode_; }

  private:
    std::vector<uint8_t> view_;
    uint64_t fileSize_ = 0;
    PE::ImageFileHeader fileHeader_{};
    PE::ImageOptionalHeader32 optionalHeader_{};
    std::string refusal_;
    std::vector<Section> sections_;
    std::optional<uint32_t> entryVa_;
    bool entryOutsideCode_ = false;
};

}  // namespace evo1
