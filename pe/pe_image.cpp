#include "pe/pe_image.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <utility>

#include "base/files.h"
#include "pe/byte_reader.h"

namespace PE {

const char* StatusText(PEStatus status) {
    switch (status) {
        case PEStatus::None:
            return "None";
        case PEStatus::Open:
            return "Open";
        case PEStatus::Mapping:
            return "Mapping";
        case PEStatus::MapView:
            return "Map view";
        case PEStatus::Size:
            return "Size";
        case PEStatus::Close:
            return "Close";
        case PEStatus::NotMZ:
            return "Not MZ";
        case PEStatus::NotPE:
            return "Not PE";
        case PEStatus::NoFileLoaded:
            return "No file loaded";
        case PEStatus::NullPointer:
            return "NULL pointer";
        case PEStatus::MemoryAccess:
            return "Memory access";
        case PEStatus::Unknown:
            return "Unknown";
        case PEStatus::Unsupported:
            return "Unsupported image";
        case PEStatus::NoRoom:
            return "No room";
    }
    return "Unknown";
}

const char* StatusMeaning(PEStatus status) {
    switch (status) {
        case PEStatus::Open:
            return "the file cannot be opened or replaced";
        case PEStatus::Mapping:
            return "not a regular file";
        case PEStatus::MapView:
            return "the file cannot be read";
        case PEStatus::Size:
            return "the file is empty";
        case PEStatus::NotMZ:
            return "no MZ header: not an executable";
        case PEStatus::NotPE:
            return "no PE header";
        case PEStatus::NullPointer:
            return "unusable alignment or section layout";
        case PEStatus::Unknown:
            return "writing the file failed";
        case PEStatus::Unsupported:
            return "only 32-bit i386 images can be opened";
        default:
            return "";
    }
}

namespace {

uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

// The order in which this exchange sort leaves the keys, which decides the
// order among equal offsets:
//     for i < n: for j in i+1..n-1: if key[j] < key[i]: swap(i, j)
// Run as it is, it takes quadratic time, seconds for a crafted table of
// 65535 sections. Its result is the keys in ascending order; among the
// copies of a key m only the keys below m matter: copies of m move only
// when the first of them leads what is left, and then it goes behind the
// copies that follow it directly, taking the place of the next key below m
// (which leaves). So each group is its copies in file order, the leading
// run turned left once for every smaller key after it, and a following run
// joins once the smaller keys between them are gone. The smaller keys
// between copies are counted with a Fenwick tree; the turns cost less than
// the smaller keys and the square of the group's size.
std::vector<size_t> ExchangeSortOrder(const std::vector<uint32_t>& keys) {
    const size_t n = keys.size();
    std::vector<size_t> byKey(n);
    for (size_t i = 0; i < n; ++i) byKey[i] = i;
    std::stable_sort(byKey.begin(), byKey.end(),
                     [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<uint32_t> tree(n + 1, 0);  // smaller keys seen, by position
    auto add = [&](size_t position) {
        for (size_t i = position + 1; i <= n; i += i & (0 - i)) ++tree[i];
    };
    auto before = [&](size_t position) {  // smaller keys at positions < position
        uint64_t count = 0;
        for (size_t i = position; i > 0; i -= i & (0 - i)) count += tree[i];
        return count;
    };
    std::vector<size_t> order;
    order.reserve(n);
    std::deque<size_t> run;
    for (size_t first = 0; first < n;) {
        size_t end = first;
        while (end < n && keys[byKey[end]] == keys[byKey[first]]) ++end;
        run.clear();
        auto turn = [&](uint64_t steps) {
            for (steps %= run.size(); steps > 0; --steps) {
                run.push_back(run.front());
                run.pop_front();
            }
        };
        for (size_t k = first; k < end; ++k) {
            if (k > first) turn(before(byKey[k]) - before(byKey[k - 1] + 1));
            run.push_back(byKey[k]);
        }
        turn(before(n) - before(byKey[end - 1] + 1));
        order.insert(order.end(), run.begin(), run.end());
        for (size_t k = first; k < end; ++k) add(byKey[k]);
        first = end;
    }
    return order;
}

bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// Bigger file alignments would let AlignSections grow every section's buffer
// by up to that much; the format allows at most 64 KiB anyway.
constexpr uint32_t kMaxFileAlignment = 0x10000;

// Memory: for a file of N bytes (R: N rounded up to a page) the model and
// its views take at most 4 R plus a constant. The file's own ranges take
// their share: the header bytes and the overlay lie on disjoint parts of
// the file (at most R together), the DOS stub is one more copy of at most
// R, and the sections' raw data, copied once per section even where
// ranges overlap, get twice the file's size less the stub. What is left of
// the 4 R, at least R, goes to the views and to one result a view hands
// out (kViewSlack on top lets sound files never run short). Constant on
// top: the section records (at most 65535), the section table read once,
// kViewSlack and kAlignSlack; all of it well within 64 MiB.
constexpr uint64_t kMemoryFactor = 4;
constexpr uint64_t kSectionDataFactor = 2;
constexpr uint64_t kViewSlack = uint64_t{16} << 20;
// AlignSections may grow the section data this far beyond the load budget
// (file alignment padding of sound files stays far below it).
constexpr uint64_t kAlignSlack = uint64_t{16} << 20;

constexpr uint32_t kNtHeadersSize = kDiskSize<ImageNtHeaders32>;
constexpr uint32_t kSectionHeaderSize = kDiskSize<ImageSectionHeader>;

}  // namespace

// --- Section buffers ---------------------------------------------------------

namespace detail {

#if defined(__SANITIZE_ADDRESS__)
#define EVO_PE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EVO_PE_ASAN 1
#endif
#endif

#ifndef EVO_PE_ASAN
// Below this, the allocator's own pools are as good; under ASan every buffer
// comes from it so that reads past the end are caught.
constexpr size_t kDirectAllocation = 64 * 1024;
#endif

bool SectionBytesMapped([[maybe_unused]] size_t size) {
#ifndef EVO_PE_ASAN
    return size >= kDirectAllocation;
#else
    return false;
#endif
}

void* AllocateSectionBytes(size_t size) {
#ifndef EVO_PE_ASAN
    if (SectionBytesMapped(size)) {
        void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (bytes == MAP_FAILED) throw std::bad_alloc();
        return bytes;
    }
#endif
    return ::operator new(size);
}

void FreeSectionBytes(void* bytes, [[maybe_unused]] size_t size) {
#ifndef EVO_PE_ASAN
    if (SectionBytesMapped(size)) {
        munmap(bytes, size);
        return;
    }
#endif
    ::operator delete(bytes);
}

}  // namespace detail

// --- CHeaders, CDOSStub, CSection ------------------------------------------

uint32_t CHeaders::AlignToFile(uint32_t value) const {
    return AlignUp(value, nt_.OptionalHeader.FileAlignment);
}

uint32_t CHeaders::AlignToSection(uint32_t value) const {
    return AlignUp(value, nt_.OptionalHeader.SectionAlignment);
}

uint64_t CHeaders::SectionTableOffset() const {
    return static_cast<uint32_t>(dos_.e_lfanew) + uint64_t{24} +
           nt_.FileHeader.SizeOfOptionalHeader;
}

// Covers the whole NT block as written and the section table where Save puts
// it, so section data aligned behind the headers never lands on the table.
void CHeaders::UpdateHeaderSize() {
    uint64_t ntEnd = static_cast<uint32_t>(dos_.e_lfanew) + uint64_t{kNtHeadersSize};
    uint64_t tableEnd =
        SectionTableOffset() + uint64_t{kSectionHeaderSize} * nt_.FileHeader.NumberOfSections;
    uint64_t end = std::min<uint64_t>(std::max(ntEnd, tableEnd), UINT32_MAX);
    nt_.OptionalHeader.SizeOfHeaders = AlignToFile(static_cast<uint32_t>(end));
}

uint32_t CDOSStub::GetStub(uint8_t* buffer) const {
    if (buffer && !bytes_.empty()) std::memcpy(buffer, bytes_.data(), bytes_.size());
    return static_cast<uint32_t>(bytes_.size());
}

std::string CSection::Name() const {
    const auto& n = header_.Name;
    return std::string(n.begin(), std::find(n.begin(), n.end(), uint8_t{0}));
}

uint32_t CSection::RawPointerToWrite(uint32_t fileAlignment) const {
    // Rounded down to where the data still is, the stored value is the
    // file's own byte; anything else moved.
    if (storedPointer_ != 0 &&
        LoaderRawOffset(storedPointer_, fileAlignment) == header_.PointerToRawData)
        return storedPointer_;
    return header_.PointerToRawData;
}

uint32_t CSection::GetData(uint8_t* buffer) const {
    if (buffer && !data_.empty()) std::memcpy(buffer, data_.data(), data_.size());
    return DataSize();
}

// --- Reading the file ------------------------------------------------------

namespace detail {

// The file as loading sees it: a range is available when it ends within the
// size rounded up to 4096; bytes past the real end read as zero.
class FileSource {
  public:
    explicit FileSource(uint64_t size) : size_(size), readable_((size + 4095) & ~uint64_t{4095}) {}
    virtual ~FileSource() = default;

    uint64_t size() const { return size_; }
    uint64_t readable() const { return readable_; }
    bool failed() const { return failed_; }
    bool Available(uint64_t offset, uint64_t length) const {
        return RangeInside(offset, length, readable_);
    }
    bool Read(uint64_t offset, uint64_t length, uint8_t* out) {
        if (!Available(offset, length)) return false;
        if (length == 0) return true;  // `out` may be null (no header bytes)
        uint64_t inFile = offset < size_ ? std::min(length, size_ - offset) : 0;
        if (inFile && !ReadFile(offset, static_cast<size_t>(inFile), out)) {
            failed_ = true;
            return false;
        }
        std::memset(out + inFile, 0, static_cast<size_t>(length - inFile));
        return true;
    }

  protected:
    // Only called for ranges inside the real file.
    virtual bool ReadFile(uint64_t offset, size_t length, uint8_t* out) = 0;

  private:
    uint64_t size_, readable_;
    bool failed_ = false;
};

}  // namespace detail

namespace {

class DescriptorSource : public detail::FileSource {
  public:
    DescriptorSource(int fd, uint64_t size) : FileSource(size), fd_(fd) {}

  private:
    bool ReadFile(uint64_t offset, size_t length, uint8_t* out) override {
        while (length) {
            ssize_t got = pread(fd_, out, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;  // an error, or the file shrank under us
            out += got, offset += static_cast<uint64_t>(got), length -= static_cast<size_t>(got);
        }
        return true;
    }
    int fd_;
};

class MemorySource : public detail::FileSource {
  public:
    explicit MemorySource(std::span<const uint8_t> bytes)
        : FileSource(bytes.size()), bytes_(bytes) {}

  private:
    bool ReadFile(uint64_t offset, size_t length, uint8_t* out) override {
        std::memcpy(out, bytes_.data() + offset, length);
        return true;
    }
    std::span<const uint8_t> bytes_;
};

}  // namespace

// --- CPortableExecutable ----------------------------------------------------

CPortableExecutable::CPortableExecutable()
    : debug_(*this), export_(*this), import_(*this), copyright_(*this), resource_(*this) {}

CPortableExecutable::~CPortableExecutable() {
    Close();
}

void CPortableExecutable::Close() {
    ClearViews();
    sections_.clear();
    headerBytes_.clear();
    overlay_.clear();
    overlayOffset_ = 0;
    refusal_.clear();
    declaredImageSize_ = 0;
    fileBytes_ = 0;
    loaded_ = false;
}

PEStatus CPortableExecutable::Open(const std::string& fileName) {
    Close();
    // Opened without waiting: a FIFO is refused instead of blocking for a
    // writer. The file is read piece by piece, not whole, so loading holds
    // little more than the sections' bytes.
    base::OpenedFile file = base::OpenRegularFile(fileName);
    if (file.status.step == base::FileStep::Open) return PEStatus::Open;
    if (!file.status) return PEStatus::Mapping;  // only regular files can be mapped
    return LoadFromHandle(file.fd.get());
}

PEStatus CPortableExecutable::LoadFromHandle(int fd) {
    Close();
    struct stat st;
    if (fd < 0) return PEStatus::Open;
    if (fstat(fd, &st) != 0) return PEStatus::Mapping;
    // Only regular files can be mapped (and sized).
    if (!S_ISREG(st.st_mode)) return PEStatus::Mapping;
    if (st.st_size == 0) return PEStatus::Size;
    DescriptorSource source(fd, static_cast<uint64_t>(st.st_size));
    return Load(source);
}

PEStatus CPortableExecutable::LoadFromMemory(std::span<const uint8_t> file) {
    Close();
    if (file.empty()) return PEStatus::Size;
    MemorySource source(file);
    return Load(source);
}

PEStatus CPortableExecutable::Load(detail::FileSource& source) {
    uint8_t dosBytes[kDiskSize<ImageDosHeader>];
    if (!source.Read(0, sizeof dosBytes, dosBytes))
        return source.failed() ? PEStatus::MapView : PEStatus::MemoryAccess;
    headers_.SetDosHeader(Decode<ImageDosHeader>(dosBytes));
    const ImageDosHeader& dos = headers_.Dos();
    if (dos.e_magic != kDosSignature) return PEStatus::NotMZ;

    int64_t ntOffset = dos.e_lfanew;
    uint8_t ntBytes[kDiskSize<ImageNtHeaders32>];
    if (ntOffset <= 0 || !source.Read(static_cast<uint64_t>(ntOffset), sizeof ntBytes, ntBytes))
        return source.failed() ? PEStatus::MapView : PEStatus::NotPE;
    headers_.SetNtHeaders(Decode<ImageNtHeaders32>(ntBytes));
    const ImageNtHeaders32& nt = headers_.Nt();
    if (nt.Signature != kNtSignature) return PEStatus::NotPE;
    refusal_ = UnsupportedImage(nt.FileHeader.Machine, nt.OptionalHeader.Magic);
    if (!refusal_.empty()) {
        refusal_ += ": only 32-bit i386 images can be opened";
        return PEStatus::Unsupported;
    }

    // DOS fields pointing past the PE header or the file are no header size
    // (EFI programs carry odd values there): taken as one, every save would
    // grow the file by zeros that reload as an overlay.
    const uint64_t peHeader = static_cast<uint64_t>(ntOffset);
    uint32_t entry = dos.e_cparhdr * 16u + dos.e_cs * 16u + dos.e_ip;
    if (entry >= 0x100000) entry -= 0x100000;
    if (entry > peHeader || entry > source.size()) entry = 64;
    headers_.SetDosHeaderSize(std::max<uint32_t>(entry, 64));

    stub_.SetStub({});
    // The stub is written back behind the DOS header; an entry inside the
    // header would shift the bytes it shares with the header on every save,
    // so the stub starts where it is written.
    const uint32_t stubStart = headers_.GetDosHeaderSize();
    // The DOS program ends at the PE header at the latest (the signature
    // lies inside the file): taken from the header fields alone, the stub
    // stays the same when a save changes the file's size, and a DOS image
    // said to run past the end of the file (memtest86+) takes no more.
    int64_t imageEnd = std::min<int64_t>(int64_t{dos.e_cp} * 512 + dos.e_cblp - 512,
                                         static_cast<int64_t>(peHeader));
    int64_t stubLength = imageEnd - stubStart;
    if (stubLength > 0 && source.Available(stubStart, static_cast<uint64_t>(stubLength))) {
        std::vector<uint8_t> stub(static_cast<size_t>(stubLength));
        if (source.Read(stubStart, stub.size(), stub.data())) stub_.SetStub(stub);
    }

    // Headers are available up to some index and not after it, so the table
    // is read in one go.
    uint64_t tableOffset = headers_.SectionTableOffset();
    uint64_t fits = tableOffset < source.readable()
                        ? (source.readable() - tableOffset) / kSectionHeaderSize
                        : 0;
    size_t count = static_cast<size_t>(std::min<uint64_t>(nt.FileHeader.NumberOfSections, fits));
    // Headers past the end of the file are not sections of the image. Left
    // in the count, every save would make room for more of them and load as
    // another image.
    headers_.Nt().FileHeader.NumberOfSections = static_cast<uint16_t>(count);
    std::vector<uint8_t> table(count * kSectionHeaderSize);
    if (count && !source.Read(tableOffset, table.size(), table.data())) return PEStatus::MapView;

    fileBytes_ = source.readable();
    uint64_t budget = SectionDataBudget();
    sections_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        CSection& section = sections_[i];
        ImageSectionHeader& h = section.header_;
        h = Decode<ImageSectionHeader>(std::span(table).subspan(i * kSectionHeaderSize));
        section.storedVirtualSize_ = h.VirtualSize;
        if (h.SizeOfRawData == 0 || h.PointerToRawData == 0) continue;
        // The data is where the loader reads it (an Upack file stores 0x10
        // for 0, clam.exe 1); a save writes the stored value back.
        section.storedPointer_ = h.PointerToRawData;
        h.PointerToRawData = LoaderRawOffset(h.PointerToRawData, nt.OptionalHeader.FileAlignment);
        uint64_t length = h.SizeOfRawData;
        // A section the file holds no bytes for is uninitialised data in the
        // model: with its pointer kept, packing would leave room for bytes
        // that are not there (gigabytes for a corrupted table), and the file
        // saved would put other bytes at that pointer.
        if (!source.Available(h.PointerToRawData, length)) {
            // Raw data cut short by the end of the file: keep what is there
            // rather than dropping the section's bytes on the next save.
            if (h.PointerToRawData >= source.readable()) {
                h.PointerToRawData = section.storedPointer_ = 0;
                continue;
            }
            length = source.readable() - h.PointerToRawData;
        }
        if (length > budget) {
            h.PointerToRawData = section.storedPointer_ = 0;
            continue;
        }
        budget -= length;
        section.data_.resize(static_cast<size_t>(length));
        if (!source.Read(h.PointerToRawData, length, section.data_.data())) {
            Close();
            return PEStatus::MapView;
        }
        if (length != h.SizeOfRawData) {
            h.VirtualSize = std::max(h.VirtualSize, h.SizeOfRawData);
            h.SizeOfRawData = static_cast<uint32_t>(length);
        }
    }

    // What lies around the section data: the header block up to the first
    // section's data (all of the file when no section has data) and the
    // overlay behind the last one. Together at most the file's size.
    uint64_t first = source.size(), end = 0;
    for (const CSection& s : sections_) {
        if (!s.HasData()) continue;
        first = std::min<uint64_t>(first, s.header_.PointerToRawData);
        end = std::max<uint64_t>(end, uint64_t{s.header_.PointerToRawData} + s.data_.size());
    }
    headerBytes_.resize(static_cast<size_t>(first));
    if (!source.Read(0, first, headerBytes_.data())) {
        Close();
        return PEStatus::MapView;
    }
    if (end != 0 && end < source.size()) {
        overlayOffset_ = end;
        overlay_.resize(static_cast<size_t>(source.size() - end));
        if (!source.Read(end, overlay_.size(), overlay_.data())) {
            Close();
            return PEStatus::MapView;
        }
    }
    declaredImageSize_ = nt.OptionalHeader.SizeOfImage;

    loaded_ = true;
    // The raw data stays where the file has it (not packed): the loader
    // reads it there, and a save keeps the file's layout and size.
    NormalizeVirtualSizes();
    UpdateImageSize();
    headers_.UpdateHeaderSize();
    LoadViews();
    return PEStatus::None;
}

void CPortableExecutable::ClearViews() {
    debug_.Clear();
    export_.Clear();
    import_.Clear();
    copyright_.Clear();
    resource_.Clear();
}

uint64_t CPortableExecutable::SectionDataBudget() const {
    uint64_t stub = stub_.Bytes().size();
    uint64_t share = kSectionDataFactor * fileBytes_;
    return share > stub ? share - stub : 0;
}

// The views share what the model's memory goal leaves beside the bytes it
// holds; what they leave bounds any one name or function list they hand out.
void CPortableExecutable::LoadViews() {
    ClearViews();
    uint64_t goal = kMemoryFactor * fileBytes_, held = HeldBytes();
    uint64_t left = (goal > held ? goal - held : 0) + kViewSlack;
    auto load = [&](CDataDirectory& view, int index) {
        const CPortableExecutable& self = *this;
        view.SetMemoryBudget(left);
        view.Load(self.BytesOfRva(Directory(index).VirtualAddress), Directory(index).Size);
        left -= std::min(left, view.HeldBytes());
    };
    load(debug_, kDirDebug);
    load(export_, kDirExport);
    load(import_, kDirImport);
    load(copyright_, kDirCopyright);
    load(resource_, kDirResource);
    export_.SetResultBudget(left);
    import_.SetResultBudget(left);
}

uint64_t CPortableExecutable::ViewBytes() const {
    return debug_.HeldBytes() + export_.HeldBytes() + import_.HeldBytes() + copyright_.HeldBytes() +
           resource_.HeldBytes();
}

// --- Address conversion -----------------------------------------------------

const CSection* CPortableExecutable::SectionOfRva(uint32_t rva) const {
    if (!loaded_) return nullptr;
    for (const CSection& section : sections_)
        if (section.ContainsRva(rva)) return &section;
    return nullptr;
}

CSection* CPortableExecutable::SectionOfRva(uint32_t rva) {
    return const_cast<CSection*>(std::as_const(*this).SectionOfRva(rva));
}

const CSection* CPortableExecutable::SectionOfVa(uint32_t va) const {
    if (!loaded_) return nullptr;
    return SectionOfRva(va - ImageBase());
}

CSection* CPortableExecutable::SectionOfVa(uint32_t va) {
    return const_cast<CSection*>(std::as_const(*this).SectionOfVa(va));
}

std::span<const uint8_t> CPortableExecutable::BytesOfRva(uint32_t rva) const {
    const CSection* section = SectionOfRva(rva);
    if (!section) return {};
    uint32_t offset = rva - section->header_.VirtualAddress;
    if (offset >= section->header_.SizeOfRawData || offset >= section->data_.size()) return {};
    // A caller may use at most SizeOfRawData - offset bytes.
    size_t length = std::min<size_t>(section->data_.size(), section->header_.SizeOfRawData);
    return std::span(section->data_).subspan(offset, length - offset);
}

std::span<uint8_t> CPortableExecutable::BytesOfRva(uint32_t rva) {
    auto bytes = std::as_const(*this).BytesOfRva(rva);
    return {const_cast<uint8_t*>(bytes.data()), bytes.size()};
}

const uint8_t* CPortableExecutable::PointerOfRva(uint32_t rva) const {
    auto bytes = BytesOfRva(rva);
    return bytes.empty() ? nullptr : bytes.data();
}

uint8_t* CPortableExecutable::PointerOfRva(uint32_t rva) {
    auto bytes = BytesOfRva(rva);
    return bytes.empty() ? nullptr : bytes.data();
}

std::span<const uint8_t> CPortableExecutable::BytesOfVa(uint32_t va) const {
    if (!loaded_) return {};
    return BytesOfRva(va - ImageBase());
}

std::span<uint8_t> CPortableExecutable::BytesOfVa(uint32_t va) {
    auto bytes = std::as_const(*this).BytesOfVa(va);
    return {const_cast<uint8_t*>(bytes.data()), bytes.size()};
}

const uint8_t* CPortableExecutable::PointerOfVa(uint32_t va) const {
    auto bytes = BytesOfVa(va);
    return bytes.empty() ? nullptr : bytes.data();
}

uint8_t* CPortableExecutable::PointerOfVa(uint32_t va) {
    auto bytes = BytesOfVa(va);
    return bytes.empty() ? nullptr : bytes.data();
}

const CSection* CPortableExecutable::SectionAt(size_t index) const {
    if (!loaded_ || index >= sections_.size()) return nullptr;
    return &sections_[index];
}

CSection* CPortableExecutable::SectionAt(size_t index) {
    return const_cast<CSection*>(std::as_const(*this).SectionAt(index));
}

CSection* CPortableExecutable::HighestSection() {
    if (!loaded_ || sections_.empty()) return nullptr;
    CSection* best = &sections_[0];
    for (CSection& s : sections_)
        if (s.header_.VirtualAddress > best->header_.VirtualAddress) best = &s;
    return best;
}

CSection* CPortableExecutable::LastRawSection() {
    if (!loaded_ || sections_.empty()) return nullptr;
    CSection* best = &sections_[0];
    for (CSection& s : sections_)
        if (s.header_.PointerToRawData > best->header_.PointerToRawData) best = &s;
    return best;
}

// --- Layout -----------------------------------------------------------------

PEStatus CPortableExecutable::NormalizeVirtualSizes() {
    if (!loaded_) return PEStatus::NoFileLoaded;
    for (CSection& s : sections_)
        s.header_.VirtualSize = std::max(s.header_.VirtualSize, s.header_.SizeOfRawData);
    return PEStatus::None;
}

PEStatus CPortableExecutable::PackRawData() {
    if (!loaded_) return PEStatus::NoFileLoaded;
    std::vector<ImageSectionHeader*> raw;
    // A section without raw bytes takes no room; moved along, the order of
    // equal offsets would decide where it lands and a second load could
    // place it elsewhere.
    for (CSection& s : sections_)
        if (s.HasData() && s.header_.SizeOfRawData != 0) raw.push_back(&s.header_);
    std::vector<uint32_t> offsets;
    offsets.reserve(raw.size());
    for (const ImageSectionHeader* h : raw) offsets.push_back(h->PointerToRawData);
    std::vector<ImageSectionHeader*> sorted;
    sorted.reserve(raw.size());
    for (size_t i : ExchangeSortOrder(offsets)) sorted.push_back(raw[i]);
    raw = std::move(sorted);
    for (size_t i = 1; i < raw.size(); ++i)
        raw[i]->PointerToRawData = raw[i - 1]->PointerToRawData + raw[i - 1]->SizeOfRawData;
    return PEStatus::None;
}

PEStatus CPortableExecutable::UpdateImageSize() {
    if (!loaded_) return PEStatus::NoFileLoaded;
    NormalizeVirtualSizes();
    if (const CSection* highest = HighestSection()) {
        // Never below what the file declared: an image may reserve memory
        // past its last section.
        headers_.Nt().OptionalHeader.SizeOfImage =
            std::max(declaredImageSize_, headers_.AlignToSection(highest->header_.VirtualAddress +
                                                                 highest->header_.VirtualSize));
    }
    return PEStatus::None;
}

bool CPortableExecutable::AlignmentsUsable() const {
    return IsPowerOfTwo(FileAlignment()) && IsPowerOfTwo(SectionAlignment()) &&
           FileAlignment() <= kMaxFileAlignment;
}

PEStatus CPortableExecutable::AlignSections() {
    if (!loaded_) return PEStatus::NoFileLoaded;
    if (!AlignmentsUsable()) return PEStatus::NullPointer;
    PackRawData();
    NormalizeVirtualSizes();

    // Growing one section moves every section that lies behind it; growth
    // keeps the order of raw offsets, so each section moves by the growth of
    // all sections with data that start before it (computed in one pass
    // instead of once per pair).
    struct Growth {
        uint32_t offset, delta;
    };
    std::vector<Growth> growth;
    for (const CSection& s : sections_) {
        if (!s.HasData()) continue;
        uint32_t aligned = headers_.AlignToFile(s.header_.SizeOfRawData);
        if (aligned < s.header_.SizeOfRawData) return PEStatus::NullPointer;  // wraps
        growth.push_back({s.header_.PointerToRawData, aligned - s.header_.SizeOfRawData});
    }
    // The padding may not take the model past its memory goal: a crafted
    // table of many one-byte sections would grow each by up to 64 KiB.
    uint64_t now = 0, grown = 0;
    for (const CSection& s : sections_) now += s.data_.size();
    for (const Growth& g : growth) grown += g.delta;
    if (now + grown > std::max(now, SectionDataBudget()) + kAlignSlack) return PEStatus::Size;
    std::sort(growth.begin(), growth.end(),
              [](const Growth& a, const Growth& b) { return a.offset < b.offset; });
    std::vector<uint32_t> before(growth.size() + 1, 0);  // growth of the first k entries
    for (size_t k = 0; k < growth.size(); ++k) before[k + 1] = before[k] + growth[k].delta;
    // The views read the buffers about to be replaced; they are loaded again
    // below, and their memory is free for the growth meanwhile.
    ClearViews();

    // Sections without data take no room and stay as they are: a stray
    // pointer of theirs must not move the others.
    for (CSection& s : sections_) {
        if (!s.HasData()) continue;
        uint32_t offset = s.header_.PointerToRawData;
        auto firstNotBelow =
            std::lower_bound(growth.begin(), growth.end(), offset,
                             [](const Growth& g, uint32_t value) { return g.offset < value; });
        s.header_.PointerToRawData = offset + before[firstNotBelow - growth.begin()];
        uint32_t aligned = headers_.AlignToFile(s.header_.SizeOfRawData);
        s.header_.VirtualSize = std::max(s.header_.VirtualSize, aligned);
        s.data_.reserve(aligned);  // exactly: growing by resize may double the buffer
        s.data_.resize(aligned, 0);
        s.header_.SizeOfRawData = aligned;
    }

    UpdateImageSize();
    headers_.UpdateHeaderSize();

    // The raw data starts right behind the headers. Measured from the lowest
    // offset, not the first section in the list: a list not in raw order
    // would otherwise put a section's data over the headers.
    // Data the loader read from inside the headers (offset 0 included) moves
    // behind them.
    uint32_t lowest = UINT32_MAX;
    for (const CSection& s : sections_)
        if (s.HasData()) lowest = std::min(lowest, s.header_.PointerToRawData);
    // Header bytes beyond SizeOfHeaders that the file had (a packer's header
    // block) keep their room unless they are all zeros.
    uint32_t start = SizeOfHeaders();
    if (headerBytes_.size() > start &&
        std::any_of(headerBytes_.begin() + start, headerBytes_.end(), [](uint8_t v) { return v; }))
        start = std::max(start, headers_.AlignToFile(static_cast<uint32_t>(headerBytes_.size())));
    for (CSection& s : sections_)
        if (s.HasData()) s.header_.PointerToRawData = s.header_.PointerToRawData - lowest + start;

    LoadViews();
    return PEStatus::None;
}

// --- Section list -----------------------------------------------------------

PEStatus CPortableExecutable::AddSection(CSection* section) {
    if (sections_.empty()) {
        if (!section) return PEStatus::NullPointer;
        sections_.push_back(*section);
        if (loaded_) LoadViews();
        return PEStatus::None;
    }
    return AppendSection(section);
}

PEStatus CPortableExecutable::AppendSection(CSection* section) {
    if (!loaded_) return PEStatus::NoFileLoaded;
    NormalizeVirtualSizes();
    if (!section) return PEStatus::NullPointer;
    const CSection* last = LastRawSection();
    if (!last) return PEStatus::NullPointer;
    section->header_.PointerToRawData =
        last->header_.PointerToRawData + last->header_.SizeOfRawData;
    const CSection* highest = HighestSection();
    section->header_.VirtualAddress =
        highest->header_.VirtualAddress + headers_.AlignToSection(highest->header_.VirtualSize);
    return InsertSection(section, nullptr);
}

PEStatus CPortableExecutable::InsertSection(CSection* section, const CSection* before) {
    if (!loaded_) return PEStatus::NoFileLoaded;
    if (section) {
        uint16_t& count = headers_.Nt().FileHeader.NumberOfSections;
        // The count is 16 bits wide; one more would wrap it to zero.
        if (count == 0xFFFF || sections_.size() >= 0xFFFF) return PEStatus::NullPointer;
        for (CSection& s : sections_)
            if (s.header_.PointerToRawData >= section->header_.PointerToRawData)
                s.header_.PointerToRawData += section->header_.SizeOfRawData;
        ++count;
        auto at = std::find_if(sections_.begin(), sections_.end(),
                               [&](const CSection& s) { return &s == before; });
        sections_.insert(at, *section);
    }
    UpdateImageSize();
    headers_.UpdateHeaderSize();
    LoadViews();
    return PEStatus::None;
}

// --- Room for new code -------------------------------------------------------

namespace {

// Room for code, not a way to build gigabyte files by accident.
constexpr uint64_t kMaxNewBytes = uint64_t{256} << 20;

}  // namespace

uint64_t CPortableExecutable::DataEnd() const {
    uint64_t end = 0;
    for (const CSection& s : sections_)
        if (s.HasData())
            end = std::max<uint64_t>(end, uint64_t{s.header_.PointerToRawData} + s.data_.size());
    return end;
}

void CPortableExecutable::CountSize(uint32_t characteristics, int64_t delta) {
    ImageOptionalHeader32& o = headers_.Nt().OptionalHeader;
    auto add = [&](uint32_t& field) { field = static_cast<uint32_t>(field + delta); };
    if (characteristics & kSectionCode) add(o.SizeOfCode);
    if (characteristics & kSectionInitializedData) add(o.SizeOfInitializedData);
    if (characteristics & kSectionUninitializedData) add(o.SizeOfUninitializedData);
}

bool CPortableExecutable::MakeHeaderRoom(std::string& reason) {
    const uint64_t table = headers_.SectionTableOffset();
    const uint64_t tableEnd = table + uint64_t{kSectionHeaderSize} * sections_.size();
    const uint64_t needed = tableEnd + kSectionHeaderSize;
    uint64_t firstData = UINT64_MAX;
    for (const CSection& s : sections_)
        if (s.HasData()) firstData = std::min<uint64_t>(firstData, s.header_.PointerToRawData);
    if (firstData < tableEnd) {
        reason = "section data lies inside the headers (save the file aligned first)";
        return false;
    }
    // The bytes the new header takes must be free: a bound import table
    // lives right behind the section table.
    auto free = [&](uint64_t from, uint64_t to) {
        for (uint64_t at = from; at < to && at < headerBytes_.size(); ++at)
            if (headerBytes_[at]) return false;
        return true;
    };
    if (!free(tableEnd, std::min(needed, firstData))) {
        reason = "the bytes behind the section table are in use (bound imports?)";
        return false;
    }
    if (needed > UINT32_MAX) {
        reason = "no room for another section header";
        return false;
    }
    const uint32_t roomEnd = headers_.AlignToFile(static_cast<uint32_t>(needed));
    if (roomEnd <= firstData) return true;

    // Move every section's data up by whole file alignments. File offsets
    // inside the image (debug data) would go stale.
    if (const CDD_Debug& debug = debug_; debug.IsValid())
        for (const ImageDebugDirectory& entry : debug.Entries())
            if (entry.PointerToRawData != 0) {
                reason =
                    "no room for another section header, and the debug directory holds file "
                    "offsets that moving the section data would break";
                return false;
            }
    const uint32_t shift = headers_.AlignToFile(static_cast<uint32_t>(roomEnd - firstData));
    if (DataEnd() + shift > UINT32_MAX) {
        reason = "no room for another section header";
        return false;
    }
    for (CSection& s : sections_)
        if (s.HasData()) s.header_.PointerToRawData += shift;
    return true;
}

PEStatus CPortableExecutable::NewSection(const std::string& name, uint32_t size,
                                         uint32_t characteristics, std::string& reason) {
    if (!loaded_) return PEStatus::NoFileLoaded;
    reason.clear();
    auto refuse = [&](const char* why) {
        if (reason.empty()) reason = why;
        return PEStatus::NoRoom;
    };
    if (!AlignmentsUsable()) return refuse("the file or section alignment is not a power of two");
    if (sections_.empty()) return refuse("the image has no section to follow");
    if (sections_.size() >= 0xFFFF) return refuse("the section table is full");
    if (size == 0) return refuse("a section needs at least one byte");
    if (size > kMaxNewBytes) return refuse("a new section takes at most 256 MiB");
    uint64_t virtualEnd = 0;
    for (const CSection& s : sections_)
        virtualEnd = std::max<uint64_t>(virtualEnd,
                                        uint64_t{s.header_.VirtualAddress} + s.header_.VirtualSize);
    const uint64_t va = (virtualEnd + SectionAlignment() - 1) & ~uint64_t{SectionAlignment() - 1};
    const uint64_t raw = (uint64_t{size} + FileAlignment() - 1) & ~uint64_t{FileAlignment() - 1};
    if (va + std::max<uint64_t>(raw, size) + SectionAlignment() > UINT32_MAX)
        return refuse("the image would pass 4 GiB");

    // The layout is changed only once nothing can fail any more.
    std::vector<uint32_t> pointers;
    for (const CSection& s : sections_) pointers.push_back(s.header_.PointerToRawData);
    if (!MakeHeaderRoom(reason)) return PEStatus::NoRoom;
    const uint64_t pointer =
        (std::max<uint64_t>(DataEnd(), SizeOfHeaders()) + FileAlignment() - 1) &
        ~uint64_t{FileAlignment() - 1};
    CSection section;
    if (pointer + raw > UINT32_MAX) {
        for (size_t i = 0; i < sections_.size(); ++i)
            sections_[i].header_.PointerToRawData = pointers[i];
        return refuse("the file would pass 4 GiB");
    }
    ImageSectionHeader& h = section.header_;
    std::copy_n(name.begin(), std::min<size_t>(name.size(), h.Name.size()), h.Name.begin());
    h.VirtualSize = size;
    h.VirtualAddress = static_cast<uint32_t>(va);
    h.SizeOfRawData = static_cast<uint32_t>(raw);
    h.PointerToRawData = static_cast<uint32_t>(pointer);
    h.Characteristics = characteristics;
    section.FillData(static_cast<size_t>(raw), 0);
    InsertSection(&section, nullptr);  // also sizes, header size and views
    CountSize(characteristics, static_cast<int64_t>(raw));
    return PEStatus::None;
}

PEStatus CPortableExecutable::GrowLastSection(uint32_t by, std::string& reason) {
    if (!loaded_) return PEStatus::NoFileLoaded;
    reason.clear();
    auto refuse = [&](const char* why) {
        reason = why;
        return PEStatus::NoRoom;
    };
    if (!AlignmentsUsable()) return refuse("the file or section alignment is not a power of two");
    CSection* last = HighestSection();
    if (!last) return refuse("the image has no section");
    ImageSectionHeader& h = last->header_;
    if (!last->HasData()) return refuse("the last section has no raw data");
    const uint64_t end = uint64_t{h.PointerToRawData} + last->data_.size();
    for (const CSection& s : sections_)
        if (&s != last && s.HasData() &&
            uint64_t{s.header_.PointerToRawData} + s.data_.size() > h.PointerToRawData)
            return refuse("the last section's raw data is not the last in the file");
    if (by == 0) return refuse("a section grows by at least one byte");
    const uint64_t used = std::max(h.VirtualSize, h.SizeOfRawData);
    const uint64_t virtualSize = used + by;
    const uint64_t raw = (virtualSize + FileAlignment() - 1) & ~uint64_t{FileAlignment() - 1};
    if (uint64_t{h.VirtualAddress} + raw + SectionAlignment() > UINT32_MAX)
        return refuse("the image would pass 4 GiB");
    // The virtual tail becomes file bytes too (zeros, as the loader gives).
    if (raw - h.SizeOfRawData > kMaxNewBytes)
        return refuse("the section would take more than 256 MiB of new file bytes");
    if (end - last->data_.size() + raw > UINT32_MAX) return refuse("the file would pass 4 GiB");
    const int64_t grown = static_cast<int64_t>(raw) - h.SizeOfRawData;
    ClearViews();
    last->data_.reserve(static_cast<size_t>(raw));
    last->data_.resize(static_cast<size_t>(raw), 0);
    h.SizeOfRawData = static_cast<uint32_t>(raw);
    h.VirtualSize = static_cast<uint32_t>(virtualSize);
    CountSize(h.Characteristics, grown);
    UpdateImageSize();
    LoadViews();
    return PEStatus::None;
}

// --- Saving -----------------------------------------------------------------

namespace {

// A section whose raw data Save writes (the loader may read it from offset
// 0, inside the headers).
bool Written(const CSection& s) {
    const ImageSectionHeader& h = s.Header();
    return h.SizeOfRawData != 0 && s.Data().size() >= h.SizeOfRawData;
}

// Every piece of the file at its offset, in order: where two overlap the
// later one wins, and gaps read as zeros. False for a piece that has no
// place in a file (before its start).
template <class Put>
bool LayOut(const CPortableExecutable& pe, Put&& put) {
    const CHeaders& headers = pe.Headers();
    uint64_t firstData = UINT64_MAX, dataEnd = 0;
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        const CSection& s = *pe.SectionAt(i);
        if (!Written(s)) continue;
        firstData = std::min<uint64_t>(firstData, s.Header().PointerToRawData);
        dataEnd = std::max<uint64_t>(
            dataEnd, uint64_t{s.Header().PointerToRawData} + s.Header().SizeOfRawData);
    }

    // The overlay follows the sections (or the headers when no section has
    // data); the header fields that point into it move with it.
    ImageNtHeaders32 nt = headers.Nt();
    auto overlay = pe.Overlay();
    uint64_t overlayAt = dataEnd;
    if (!overlay.empty()) {
        if (overlayAt == 0) {
            overlayAt = std::max<uint64_t>(pe.HeaderBytes().size(),
                                           std::max(headers.GetDosHeaderSize(), 64u) +
                                               uint64_t{pe.DosStub().GetStub(nullptr)});
            if (headers.Dos().e_lfanew >= 0) {
                uint64_t table =
                    headers.SectionTableOffset() + kSectionHeaderSize * pe.SectionCount();
                overlayAt =
                    std::max({overlayAt, table,
                              static_cast<uint64_t>(headers.Dos().e_lfanew) + kNtHeadersSize});
                if (table <= UINT32_MAX)
                    overlayAt = std::max<uint64_t>(
                        overlayAt, headers.AlignToFile(static_cast<uint32_t>(table)));
            }
        }
        auto move = [&](uint32_t& pointer) {
            uint64_t from = pe.OverlayOffset();
            if (pointer >= from && pointer - from < overlay.size())
                pointer = static_cast<uint32_t>(pointer - from + overlayAt);
        };
        // The certificate directory holds a file offset, not an RVA.
        move(nt.OptionalHeader.DataDirectory[kDirSecurity].VirtualAddress);
        move(nt.FileHeader.PointerToSymbolTable);
    }

    // Header bytes the model does not own stay where the new layout leaves
    // them room: up to the first section's data.
    // Zeros come from one static block: a size-only pass allocates nothing.
    static constexpr std::array<uint8_t, kMaxFileAlignment> kZeros{};
    auto putZeros = [&](int64_t at, uint64_t length) {
        for (; length > 0; at += kZeros.size(), length -= std::min<uint64_t>(length, kZeros.size()))
            if (!put(at, std::span(kZeros).first(std::min<uint64_t>(length, kZeros.size()))))
                return false;
        return true;
    };
    const uint32_t dosSize = std::max<uint32_t>(headers.GetDosHeaderSize(), 64);
    if (!putZeros(0, dosSize)) return false;
    auto kept = pe.HeaderBytes();
    if (kept.size() > firstData) kept = kept.first(static_cast<size_t>(firstData));
    if (!put(0, kept)) return false;
    // Written behind a fixed 248 bytes the table would be lost for any file
    // whose optional header has another size.
    const auto table = static_cast<int64_t>(headers.SectionTableOffset());
    const int64_t tableEnd =
        table + int64_t{kSectionHeaderSize} * static_cast<int64_t>(pe.SectionCount());
    if (tableEnd <= UINT32_MAX) {
        int64_t from = std::max<int64_t>(tableEnd, static_cast<int64_t>(kept.size()));
        // Up to the first data only: padding past it would grow the file.
        int64_t end =
            std::min<int64_t>(headers.AlignToFile(static_cast<uint32_t>(tableEnd)),
                              static_cast<int64_t>(std::min<uint64_t>(firstData, INT64_MAX)));
        if (end > from && !putZeros(from, static_cast<uint64_t>(end - from))) return false;
    }
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        const CSection& s = *pe.SectionAt(i);
        if (!Written(s)) continue;
        const ImageSectionHeader& h = s.Header();
        if (!put(h.PointerToRawData, s.Data().first(h.SizeOfRawData))) return false;
    }
    if (!put(static_cast<int64_t>(overlayAt), overlay)) return false;

    // The structures last: section data or an overlay lying over them (only
    // a crafted file does that) must not change what the file says, or the
    // saved file would load as another image.
    uint8_t record[kNtHeadersSize];
    Encode(headers.Dos(), record);
    if (!put(0, std::span(record, kDiskSize<ImageDosHeader>)) ||
        !put(dosSize, pe.DosStub().Bytes()))
        return false;
    Encode(nt, record);
    if (!put(headers.Dos().e_lfanew, std::span(record, kNtHeadersSize))) return false;
    int64_t position = table;
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        ImageSectionHeader h = pe.SectionAt(i)->Header();
        h.PointerToRawData = pe.SectionAt(i)->RawPointerToWrite(nt.OptionalHeader.FileAlignment);
        Encode(h, record);
        if (!put(position, std::span(record, kSectionHeaderSize))) return false;
        position += kSectionHeaderSize;
    }
    return true;
}

// The file size a layout gives; nullopt when a piece has no place.
std::optional<uint64_t> LayoutSize(const CPortableExecutable& pe) {
    uint64_t size = 0;
    bool placed = LayOut(pe, [&](int64_t offset, std::span<const uint8_t> bytes) {
        if (offset < 0) return false;
        if (!bytes.empty()) size = std::max(size, static_cast<uint64_t>(offset) + bytes.size());
        return true;
    });
    if (!placed) return std::nullopt;
    return size;
}

// Room a save may take beyond four times the bytes the image holds: section
// alignment and zero-filled gaps in sound files stay far below it.
constexpr uint64_t kSaveSlack = uint64_t{64} << 20;

}  // namespace

uint64_t CPortableExecutable::HeldBytes() const {
    uint64_t held = headerBytes_.size() + overlay_.size() + stub_.Bytes().size() + kNtHeadersSize +
                    uint64_t{kSectionHeaderSize} * sections_.size();
    for (const CSection& s : sections_) held += s.data_.size();
    return held;
}

uint64_t CPortableExecutable::SaveSize() const {
    if (!loaded_) return 0;
    return LayoutSize(*this).value_or(0);
}

bool CPortableExecutable::SaveSizeReasonable() const {
    return SaveSize() <= 4 * HeldBytes() + kSaveSlack;
}

PEStatus CPortableExecutable::Serialize(std::vector<uint8_t>& out) const {
    out.clear();
    if (!loaded_) return PEStatus::NoFileLoaded;
    if (!AlignmentsUsable()) return PEStatus::NullPointer;
    auto size = LayoutSize(*this);
    if (!size || *size > SIZE_MAX) return PEStatus::Unknown;
    if (*size > 4 * HeldBytes() + kSaveSlack) return PEStatus::Size;  // as SaveSizeReasonable
    try {
        out.assign(static_cast<size_t>(*size), 0);
    } catch (const std::bad_alloc&) {
        return PEStatus::Unknown;
    }
    LayOut(*this, [&](int64_t offset, std::span<const uint8_t> bytes) {
        if (!bytes.empty()) std::memcpy(out.data() + offset, bytes.data(), bytes.size());
        return true;
    });
    return PEStatus::None;
}

// The pieces go to their offsets in the new file one by one, so a save holds
// no second copy of the image and gaps stay holes on the disk.
PEStatus CPortableExecutable::Save(const std::string& fileName, base::FileResult* failure) {
    if (!loaded_) return PEStatus::NoFileLoaded;
    if (!AlignmentsUsable()) return PEStatus::NullPointer;
    if (!LayoutSize(*this)) return PEStatus::Unknown;
    if (!SaveSizeReasonable()) return PEStatus::Size;
    base::AtomicFile file(fileName, 0666);
    auto report = [&](base::FileResult result) {
        if (failure) *failure = std::move(result);
    };
    if (auto created = file.Create(); !created) {
        report(std::move(created));
        return PEStatus::Open;
    }
    base::FileResult writeFailure;
    bool written = LayOut(*this, [&](int64_t offset, std::span<const uint8_t> bytes) {
        if (offset < 0) return false;
        auto result = file.WriteAt(static_cast<uint64_t>(offset), bytes);
        if (!result) writeFailure = std::move(result);
        return result.ok();
    });
    // No status names a failed write; "Open" would claim the file could not
    // be created, which it was.
    if (!written) {
        report(std::move(writeFailure));
        return PEStatus::Unknown;
    }
    base::WriteResult committed = file.Commit();
    // A failed rename leaves the target as it was: it could not be replaced.
    if (!committed) {
        bool renaming = committed.step == base::FileStep::Rename;
        report(std::move(committed));
        return renaming ? PEStatus::Open : PEStatus::Unknown;
    }
    return PEStatus::None;
}

}  // namespace PE
