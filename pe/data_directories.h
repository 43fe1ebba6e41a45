// Views of the data directories. A view does not copy its directory: it reads
// the raw data of the section that holds it, so it lives only as long as the
// image's section buffers (the image reloads or empties its views whenever it
// replaces them).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pe/byte_reader.h"
#include "pe/pe_format.h"

namespace PE {

class CPortableExecutable;

// Text up to the first zero byte or the end of the bytes, whichever is first.
std::string CStringAt(std::span<const uint8_t> bytes);
// The counted UTF-16 string at `offset` in resource data, each character cut
// to its low byte; cut short at the end of the data.
std::string ResourceString(std::span<const uint8_t> data, uint32_t offset);
// Name of a top-level resource type ID ("#%u" above the known ones).
std::string ResourceTypeName(uint32_t id);

class CDataDirectory {
  public:
    explicit CDataDirectory(const CPortableExecutable& image) : image_(image) {}
    // `location` runs from the directory's first byte to the end of the
    // section data holding it (empty: not inside any section's data).
    virtual void Load(std::span<const uint8_t> location, uint32_t size);
    virtual ~CDataDirectory() = default;

    bool IsValid() const { return size_ != 0 && !location_.empty() && size_ <= location_.size(); }
    const uint8_t* Location() const { return location_.empty() ? nullptr : location_.data(); }
    uint32_t Size() const { return size_; }
    virtual void Clear();

    // The most memory the next Load may keep (the image shares its memory
    // goal among its views), and the memory the view keeps.
    void SetMemoryBudget(uint64_t bytes) { memoryBudget_ = bytes; }
    virtual uint64_t HeldBytes() const { return 0; }

  protected:
    std::span<const uint8_t> location_;
    uint32_t size_ = 0;
    uint64_t memoryBudget_ = UINT64_MAX;
    const CPortableExecutable& image_;
};

class CDD_Debug : public CDataDirectory {
  public:
    using CDataDirectory::CDataDirectory;
    void Load(std::span<const uint8_t> location, uint32_t size) override;
    void Clear() override;
    uint64_t HeldBytes() const override;
    const std::vector<ImageDebugDirectory>& Entries() const { return entries_; }

  private:
    std::vector<ImageDebugDirectory> entries_;
};

// One entry of an import thunk table.
struct ImportThunk {
    uint32_t slot = 0;   // RVA of the entry itself
    uint32_t value = 0;  // what it holds; 0 ends a well-formed table
    bool ByOrdinal() const { return (value & 0x80000000u) != 0; }
    uint16_t Ordinal() const { return static_cast<uint16_t>(value); }  // when ByOrdinal
    uint32_t HintNameRva() const { return value; }                     // otherwise
};

// Walks a thunk table one 32-bit entry at a time for as long as the bytes
// hold a whole entry. It does not stop at the zero entry: the readers of
// import tables differ in where they stop and in what they skip.
class ThunkIterator {
  public:
    ThunkIterator() = default;
    // The entry at `offset` in `table` has the RVA `rva`.
    ThunkIterator(ByteReader table, uint64_t offset, uint32_t rva)
        : table_(table), offset_(offset), rva_(rva) {}

    std::optional<ImportThunk> Next() {
        auto value = table_.U32(offset_);
        if (!value) return std::nullopt;
        ImportThunk thunk{rva_, *value};
        offset_ += 4;
        rva_ += 4;
        return thunk;
    }

  private:
    ByteReader table_;
    uint64_t offset_ = 0;
    uint32_t rva_ = 0;
};

struct ImportedFunction {
    bool byOrdinal = false;
    uint16_t ordinal = 0;  // when byOrdinal
    uint16_t hint = 0;     // otherwise
    std::string name;
    uint32_t slot = 0;   // RVA of its entry in the table walked
    uint32_t thunk = 0;  // the entry's value
};

class CDD_Import : public CDataDirectory {
  public:
    using CDataDirectory::CDataDirectory;
    void Load(std::span<const uint8_t> location, uint32_t size) override;
    void Clear() override;
    uint64_t HeldBytes() const override;
    // The most memory one name or function list handed out may take.
    void SetResultBudget(uint64_t bytes) { resultBudget_ = bytes; }
    const std::vector<ImageImportDescriptor>& Descriptors() const { return descriptors_; }

    std::string DllName(const ImageImportDescriptor& descriptor) const;
    // The thunk table at tableRva, up to the end of its section's data.
    ThunkIterator Thunks(uint32_t tableRva) const;
    // The lookup table (or the address table when there is none), up to its
    // zero entry or the end of its section's data.
    std::vector<ImportedFunction> Functions(const ImageImportDescriptor& descriptor) const;

  private:
    // Descriptors, thunk lists and names may all overlap: walked one list at
    // a time, a small file would cost work growing with the cube of its
    // size. Every name byte and thunk entry read is charged to one budget,
    // the bytes of all sections' data, shared by all lists in order; each
    // descriptor keeps what it was given, so a later walk of it reads the
    // same and no more.
    uint64_t BudgetOf(const ImageImportDescriptor& descriptor) const;
    std::string Name(std::span<const uint8_t> bytes, uint64_t& budget) const;
    // Lists the functions while both budgets last; `memory` is charged what
    // each kept function takes.
    std::vector<ImportedFunction> Walk(const ImageImportDescriptor& descriptor, uint64_t& budget,
                                       uint64_t& memory, bool keep) const;

    std::vector<ImageImportDescriptor> descriptors_;
    std::vector<uint64_t> budgets_;  // per descriptor
    uint64_t resultBudget_ = UINT64_MAX;
};

class CDD_Copyright : public CDataDirectory {
  public:
    using CDataDirectory::CDataDirectory;
};

class CDD_Export : public CDataDirectory {
  public:
    using CDataDirectory::CDataDirectory;
    void Load(std::span<const uint8_t> location, uint32_t size) override;
    void Clear() override;
    uint64_t HeldBytes() const override;
    // The most memory one name handed out may take.
    void SetResultBudget(uint64_t bytes) { resultBudget_ = bytes; }

    void GetExportDirectory(ImageExportDirectory& out) const;
    uint32_t FunctionAddress(uint32_t index) const;
    // Length of the index-th name; copies it zero-terminated when `buffer` is
    // given (callers ask for the length first and allocate length + 1).
    uint32_t NameByIndex(uint32_t index, char* buffer) const;
    int32_t FindNameIndex(uint32_t ordinal) const;
    uint32_t NameOfOrdinal(uint32_t ordinal, char* buffer) const;
    // FindNameIndex by function index (ordinal - Base); constant time.
    int32_t NameIndexOfFunction(uint32_t index) const;

    std::string NameByIndex(uint32_t index) const;
    // Entries the tables actually hold, never more than the directory claims.
    uint32_t FunctionCount() const;
    uint32_t NameCount() const;
    uint16_t NameOrdinal(uint32_t index) const;  // 0 when absent

  private:
    std::span<const uint8_t> NameBytes(uint32_t index) const;
    void IndexNames();

    ImageExportDirectory directory_{};
    std::span<const uint8_t> functions_, names_, ordinals_;
    // First name position of each function index, -1 for none: listing a
    // DLL's exports must not search the names once per function.
    std::vector<int32_t> nameOfFunction_;
    // The longest each name may be read: names may overlap and lack their
    // terminator, so all of them together read no more than the bytes of
    // the sections' data. One entry per name the view lists.
    std::vector<uint32_t> nameLimit_;
    uint64_t resultBudget_ = UINT64_MAX;
};

class CResourceEntry {
  public:
    CResourceEntry(std::span<const uint8_t> data, const ImageResourceDirectoryEntry& entry);
    virtual ~CResourceEntry() = default;

    const uint8_t* DataStart() const { return data_.data(); }
    const ImageResourceDirectoryEntry& Entry() const { return entry_; }
    const ImageResourceDataEntry& DataEntry() const { return dataEntry_; }

  private:
    std::span<const uint8_t> data_;
    ImageResourceDirectoryEntry entry_{};
    ImageResourceDataEntry dataEntry_{};
};

class CResourceDirectory {
  public:
    // Subtrees move into their parents without being copied.
    CResourceDirectory() = default;
    CResourceDirectory(const CResourceDirectory&) = default;
    CResourceDirectory(CResourceDirectory&&) noexcept = default;
    CResourceDirectory& operator=(const CResourceDirectory&) = default;
    CResourceDirectory& operator=(CResourceDirectory&&) noexcept = default;
    virtual ~CResourceDirectory() = default;

    const ImageResourceDirectory& Header() const { return header_; }
    const uint8_t* DataStart() const { return data_.data(); }
    const std::string& Name() const { return name_; }
    const std::vector<CResourceEntry>& Entries() const { return entries_; }
    const std::vector<CResourceDirectory>& Subdirectories() const { return subdirectories_; }

  private:
    friend class ResourceTreeBuilder;
    ImageResourceDirectory header_{};
    std::span<const uint8_t> data_;
    std::string name_;
    std::vector<CResourceEntry> entries_;
    std::vector<CResourceDirectory> subdirectories_;
};

class CDD_Resource : public CDataDirectory {
  public:
    using CDataDirectory::CDataDirectory;
    void Load(std::span<const uint8_t> location, uint32_t size) override;
    void Clear() override;
    uint64_t HeldBytes() const override { return held_; }
    // Empty directory (no entries) when the view is not valid.
    const CResourceDirectory& Root() const { return root_; }

  private:
    CResourceDirectory root_;
    uint64_t held_ = 0;
};

}  // namespace PE
