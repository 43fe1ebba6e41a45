// In-memory model of one 32-bit PE image: headers, DOS stub, sections with
// their raw data, and the data-directory views. The model never keeps a file
// open; loading copies every section's raw bytes into a buffer of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pe/data_directories.h"
#include "pe/pe_format.h"

namespace base {
struct FileResult;
}

namespace PE {

namespace detail {
class FileSource;
}

enum class PEStatus : uint8_t {
    None = 0,
    Open = 1,
    Mapping = 2,
    MapView = 3,
    Size = 4,
    Close = 5,
    NotMZ = 6,
    NotPE = 7,
    NoFileLoaded = 8,
    NullPointer = 9,
    MemoryAccess = 10,
    Unknown = 11,
    // A PE file of another kind (64-bit, another machine): Refusal() says
    // which.
    Unsupported = 12,
    // No room for what was asked (a new section, a larger one): the
    // operation's `reason` says why.
    NoRoom = 13,
};

const char* StatusText(PEStatus status);
// What a status means to a user, "" when the text says it all: "the file is
// empty" for Size.
const char* StatusMeaning(PEStatus status);

class CHeaders {
  public:
    virtual ~CHeaders() = default;

    void SetDosHeader(const ImageDosHeader& header) { dos_ = header; }
    void SetNtHeaders(const ImageNtHeaders32& headers) { nt_ = headers; }
    void GetNtHeaders(ImageNtHeaders32& out) const { out = nt_; }
    const ImageDosHeader& Dos() const { return dos_; }
    ImageDosHeader& Dos() { return dos_; }
    const ImageNtHeaders32& Nt() const { return nt_; }
    ImageNtHeaders32& Nt() { return nt_; }

    uint32_t GetDosHeaderSize() const { return dosHeaderSize_; }
    void SetDosHeaderSize(uint32_t size) { dosHeaderSize_ = size; }

    uint32_t AlignToFile(uint32_t value) const;
    uint32_t AlignToSection(uint32_t value) const;
    // The section table follows the optional header the file declares, which
    // is where readers look for it.
    uint64_t SectionTableOffset() const;
    void UpdateHeaderSize();

  private:
    uint32_t dosHeaderSize_ = 0;
    ImageDosHeader dos_{};
    ImageNtHeaders32 nt_{};
};

class CDOSStub {
  public:
    virtual ~CDOSStub() = default;

    void SetStub(std::span<const uint8_t> bytes) { bytes_.assign(bytes.begin(), bytes.end()); }
    // Copies the stub into `buffer` when one is given; returns its size.
    uint32_t GetStub(uint8_t* buffer) const;
    std::span<const uint8_t> Bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

namespace detail {
void* AllocateSectionBytes(size_t size);
void FreeSectionBytes(void* bytes, size_t size);
// Whether a section buffer of this size is mapped from the kernel directly
// rather than taken through operator new (never in ASan builds).
bool SectionBytesMapped(size_t size);
}  // namespace detail

// Section buffers: large ones come from the kernel with their pages populated
// in one call (page faults dominate loading otherwise), and growing a buffer
// that is about to be overwritten does not zero it first.
template <class T>
struct SectionAllocator {
    using value_type = T;
    SectionAllocator() = default;
    template <class U>
    SectionAllocator(const SectionAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(detail::AllocateSectionBytes(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { detail::FreeSectionBytes(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const SectionAllocator<U>&) const {
        return true;
    }
};

using SectionBytes = std::vector<uint8_t, SectionAllocator<uint8_t>>;

class CSection {
  public:
    // Sections live in a vector: moves must not copy their raw data.
    CSection() = default;
    CSection(const CSection&) = default;
    CSection(CSection&&) noexcept = default;
    CSection& operator=(const CSection&) = default;
    CSection& operator=(CSection&&) noexcept = default;
    virtual ~CSection() = default;

    void SetHeader(const ImageSectionHeader& header) { header_ = header; }
    void GetHeader(ImageSectionHeader& out) const { out = header_; }
    const ImageSectionHeader& Header() const { return header_; }
    ImageSectionHeader& Header() { return header_; }
    std::string Name() const;

    void SetData(std::span<const uint8_t> bytes) { data_.assign(bytes.begin(), bytes.end()); }
    // `count` bytes of `value`, built in place (a new image's section).
    void FillData(size_t count, uint8_t value) { data_.assign(count, value); }
    // Copies the data into `buffer` when one is given; returns the data size.
    uint32_t GetData(uint8_t* buffer) const;
    uint32_t DataSize() const { return static_cast<uint32_t>(data_.size()); }
    bool HasData() const { return !data_.empty(); }
    std::span<uint8_t> Data() { return data_; }
    std::span<const uint8_t> Data() const { return data_; }
    // PointerToRawData as the file had it; the header holds the offset the
    // loader reads from (LoaderRawOffset), and a save writes the stored value
    // back while the data stays there. 0 for a section not read from a file.
    uint32_t StoredRawPointer() const { return storedPointer_; }
    // VirtualSize as the file had it (loading raises it to the raw size);
    // 0 for a section not read from a file.
    uint32_t StoredVirtualSize() const { return storedVirtualSize_; }
    // The pointer a save writes into the section table.
    uint32_t RawPointerToWrite(uint32_t fileAlignment) const;

    bool ContainsRva(uint32_t rva) const {
        return header_.VirtualAddress <= rva && rva - header_.VirtualAddress < header_.VirtualSize;
    }

  private:
    friend class CPortableExecutable;
    ImageSectionHeader header_{};
    SectionBytes data_;
    uint32_t storedPointer_ = 0, storedVirtualSize_ = 0;
};

class CPortableExecutable {
  public:
    CPortableExecutable();
    virtual ~CPortableExecutable();
    CPortableExecutable(const CPortableExecutable&) = delete;
    CPortableExecutable& operator=(const CPortableExecutable&) = delete;

    PEStatus Open(const std::string& fileName);
    // Loads from an open file descriptor; the descriptor stays open.
    PEStatus LoadFromHandle(int fd);
    // Loads from bytes held by the caller, with the same rules as a file.
    PEStatus LoadFromMemory(std::span<const uint8_t> file);
    // The bytes Save writes, without the disk: headers, stub, section table
    // and every section's raw data at its offset, zeros between. Save lays
    // the file out the same way.
    // Refuses with "Size" a layout far larger than the bytes the image holds
    // (see SaveSizeReasonable).
    PEStatus Serialize(std::vector<uint8_t>& out) const;
    // `failure`, when given, receives why the file could not be written
    // (for example "it is a FIFO": only a regular file is replaced).
    PEStatus Save(const std::string& fileName, base::FileResult* failure = nullptr);
    // The size of the file Save would write (0 when it cannot be laid out),
    // and whether it is in proportion to the bytes the image holds: a
    // corrupted section table must not turn a small file into gigabytes.
    uint64_t SaveSize() const;
    // Bytes the model holds for the file (headers, stub, section data,
    // overlay), and the bytes its views hold beside them. For a file of N
    // bytes, loading keeps the two together within 4 N plus a constant.
    uint64_t HeldBytes() const;
    uint64_t ViewBytes() const;
    bool SaveSizeReasonable() const;
    void Close();
    bool IsLoaded() const { return loaded_; }
    // Why the last load returned "Unsupported": what the file is, for
    // example "64-bit (PE32+) image, machine x64: only 32-bit i386 images
    // can be opened". Empty otherwise.
    const std::string& Refusal() const { return refusal_; }
    void MarkLoaded() { loaded_ = true; }

    CSection* SectionOfRva(uint32_t rva);
    const CSection* SectionOfRva(uint32_t rva) const;
    CSection* SectionOfVa(uint32_t va);
    const CSection* SectionOfVa(uint32_t va) const;
    uint8_t* PointerOfRva(uint32_t rva);
    const uint8_t* PointerOfRva(uint32_t rva) const;
    uint8_t* PointerOfVa(uint32_t va);
    const uint8_t* PointerOfVa(uint32_t va) const;
    // The bytes a caller may touch at rva: from its location to the end of the
    // section's data; empty where PointerOfRva gives none.
    std::span<uint8_t> BytesOfRva(uint32_t rva);
    std::span<const uint8_t> BytesOfRva(uint32_t rva) const;
    // The same for va (empty when not loaded).
    std::span<uint8_t> BytesOfVa(uint32_t va);
    std::span<const uint8_t> BytesOfVa(uint32_t va) const;

    // Header values as the header copy holds them now.
    uint32_t ImageBase() const { return headers_.Nt().OptionalHeader.ImageBase; }
    uint32_t EntryPoint() const { return headers_.Nt().OptionalHeader.AddressOfEntryPoint; }
    uint32_t SectionAlignment() const { return headers_.Nt().OptionalHeader.SectionAlignment; }
    uint32_t FileAlignment() const { return headers_.Nt().OptionalHeader.FileAlignment; }
    uint32_t SizeOfImage() const { return headers_.Nt().OptionalHeader.SizeOfImage; }
    uint32_t SizeOfHeaders() const { return headers_.Nt().OptionalHeader.SizeOfHeaders; }
    const ImageDataDirectory& Directory(int index) const {
        return headers_.Nt().OptionalHeader.DataDirectory[static_cast<size_t>(index)];
    }

    CSection* SectionAt(size_t index);
    const CSection* SectionAt(size_t index) const;
    size_t SectionCount() const { return sections_.size(); }

    PEStatus AddSection(CSection* section);
    PEStatus AppendSection(CSection* section);
    PEStatus InsertSection(CSection* section, const CSection* before);
    PEStatus NormalizeVirtualSizes();
    PEStatus PackRawData();
    // "Size" when the padding would take the section data far past what the
    // file's size allows the model to hold.
    PEStatus AlignSections();
    PEStatus UpdateImageSize();

    // Room for new code. NewSection adds a section of `size` zero bytes
    // behind the last one, in memory and on disk (raw size file-aligned);
    // GrowLastSection makes the last section `by` bytes larger. The section
    // table must have room for one more header: when it has not, the raw
    // data moves up by a file alignment unless a file offset would go
    // stale. SizeOfImage, SizeOfCode and SizeOf(Un)InitializedData follow;
    // the overlay (and a certificate in it) stays behind the data. "No
    // room" with the reason when it cannot be done; nothing is changed then.
    PEStatus NewSection(const std::string& name, uint32_t size, uint32_t characteristics,
                        std::string& reason);
    PEStatus GrowLastSection(uint32_t by, std::string& reason);
    CSection* HighestSection();
    CSection* LastRawSection();

    CHeaders& Headers() { return headers_; }
    const CHeaders& Headers() const { return headers_; }
    CDOSStub& DosStub() { return stub_; }
    const CDOSStub& DosStub() const { return stub_; }
    const CDD_Debug& Debug() const { return debug_; }
    const CDD_Export& Export() const { return export_; }
    const CDD_Import& Import() const { return import_; }
    const CDD_Copyright& Copyright() const { return copyright_; }
    const CDD_Resource& Resource() const { return resource_; }

    // What the file had besides the structures the model rewrites. The
    // overlay (bytes after the last section's raw data) is written after the
    // sections again, and the header fields pointing into it (certificate
    // table, COFF symbol table) move with it. The header bytes (from the
    // file's start to its first section's raw data) lie under the rewritten
    // structures, so bytes the model does not own keep their places.
    std::span<const uint8_t> Overlay() const { return overlay_; }
    uint64_t OverlayOffset() const { return overlayOffset_; }  // in the file loaded
    std::span<const uint8_t> HeaderBytes() const { return headerBytes_; }
    // The certificate directory names a table (an Authenticode signature).
    bool HasCertificate() const { return Directory(kDirSecurity).Size != 0; }

  private:
    PEStatus Load(detail::FileSource& source);
    void LoadViews();
    void ClearViews();
    bool AlignmentsUsable() const;
    // Makes the section table hold one more header; false with the reason.
    bool MakeHeaderRoom(std::string& reason);
    uint64_t DataEnd() const;
    void CountSize(uint32_t characteristics, int64_t delta);
    uint64_t SectionDataBudget() const;

    CHeaders headers_;
    CDOSStub stub_;
    CDD_Debug debug_;
    CDD_Export export_;
    CDD_Import import_;
    CDD_Copyright copyright_;
    CDD_Resource resource_;
    std::vector<CSection> sections_;
    std::vector<uint8_t> headerBytes_, overlay_;
    std::string refusal_;
    uint64_t overlayOffset_ = 0;
    // SizeOfImage as the file declared it: never made smaller.
    uint32_t declaredImageSize_ = 0;
    // The size of the file loaded, rounded up to a page: memory is budgeted
    // in proportion to it.
    uint64_t fileBytes_ = 0;
    bool loaded_ = false;
};

}  // namespace PE
