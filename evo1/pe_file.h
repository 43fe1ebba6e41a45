// The file the patcher works on: its bytes as read at opening, the header
// locations and the section table. Reads follow the mapping rule: a range is
// readable when it ends within the file size rounded up to 4096, and bytes
// past the end of the file read as zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"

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
        NotImage,          // characteristics lack executable image / 32-bit machine
        NoOptionalHeader,  // "Can't read optional header - ..."
        BadMagic,          // "Unknown PE optional header magic value!"
        NoSectionHeader,   // "Error occured retrieving section header entry."
        SectionCount,      // no sections, or more than the table holds
    };

    // Validates the headers in the documented order and reads the section
    // table. The bytes are kept whatever the verdict.
    Verdict Load(std::vector<uint8_t> bytes);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    uint64_t FileSize() const { return bytes_.size(); }
    uint64_t ViewSize() const { return (FileSize() + 4095) / 4096 * 4096; }
    bool Inside(uint64_t offset, uint64_t length) const {
        return offset <= ViewSize() && length <= ViewSize() - offset;
    }
    // Copies bytes, zero past the end of the file; the caller checks Inside.
    void Read(uint64_t offset, uint8_t* out, size_t length) const;
    uint16_t U16(uint64_t offset) const;
    uint32_t U32(uint64_t offset) const;
    // Zero-terminated text at `offset`, cut at the view's end and at `limit`.
    std::string Text(uint64_t offset, size_t limit) const;

    uint32_t FileHeader() const { return fileHeader_; }
    uint32_t OptionalHeader() const { return fileHeader_ + 20; }
    uint16_t NumberOfSections() const { return U16(fileHeader_ + 2); }
    uint32_t ImageBase() const { return U32(OptionalHeader() + 28); }
    uint32_t EntryPoint() const { return U32(OptionalHeader() + 16); }
    const std::vector<Section>& Sections() const { return sections_; }

    // First section with VirtualAddress <= rva < VirtualAddress + SizeOfRawData.
    const Section* SectionOfRva(uint32_t rva) const;
    std::optional<uint32_t> RvaToOffset(uint32_t rva) const;

    // Entry point found inside a section's virtual size; whether one such
    // section lacked the code and execute flags.
    std::optional<uint32_t> EntryVa() const { return entryVa_; }
    bool EntryOutsideCode() const { return entryOutsideCode_; }

  private:
    std::vector<uint8_t> bytes_;
    uint32_t fileHeader_ = 0;
    std::vector<Section> sections_;
    std::optional<uint32_t> entryVa_;
    bool entryOutsideCode_ = false;
};

}  // namespace evo1
