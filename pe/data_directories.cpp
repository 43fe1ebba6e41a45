#include "pe/data_directories.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "pe/byte_reader.h"
#include "pe/pe_image.h"

namespace PE {

std::string CStringAt(std::span<const uint8_t> bytes) {
    auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

std::string ResourceString(std::span<const uint8_t> data, uint32_t offset) {
    ByteReader reader(data);
    auto length = reader.U16(offset);
    if (!length) return {};
    uint64_t start = uint64_t{offset} + 2;
    uint64_t fits = start <= reader.size() ? (reader.size() - start) / 2 : 0;
    uint64_t count = std::min<uint64_t>(*length, fits);
    std::string name;
    name.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) name.push_back(static_cast<char>(data[start + 2 * i]));
    return name;
}

namespace {

std::string NumberedName(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "#%u", id);
    return text;
}

// Room for one more element within `budget`. The capacity doubles through
// reserve, which takes exactly what it is asked; the old buffer lives until
// the new one is filled, so the new one must fit the budget whole, and the
// growth is charged.
template <class T>
bool RoomForOne(std::vector<T>& v, uint64_t& budget) {
    if (v.size() < v.capacity()) return true;
    size_t capacity = std::max<size_t>(4, 2 * v.capacity());
    if (uint64_t{capacity} * sizeof(T) > budget) return false;
    budget -= uint64_t{capacity - v.capacity()} * sizeof(T);
    v.reserve(capacity);
    return true;
}

// Heap bytes a string holds beyond its own object.
uint64_t HeapBytes(const std::string& text) {
    return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

}  // namespace

std::string ResourceTypeName(uint32_t id) {
    static constexpr const char* kTypeNames[] = {"Unknown",
                                                 "Cursor",
                                                 "Bitmap",
                                                 "Icon",
                                                 "Menu",
                                                 "Dialog",
                                                 "String table",
                                                 "Font directory",
                                                 "Font",
                                                 "Accelerators",
                                                 "Unformatted resource data",
                                                 "Message table",
                                                 "Group cursor",
                                                 "Unknown",
                                                 "Group icon",
                                                 "Unknown",
                                                 "Version information"};
    if (id < std::size(kTypeNames)) return kTypeNames[id];
    return NumberedName(id);
}

// --- Base --------------------------------------------------------------------

void CDataDirectory::Load(std::span<const uint8_t> location, uint32_t size) {
    location_ = location;
    size_ = size;
}

void CDataDirectory::Clear() {
    location_ = {};
    size_ = 0;
}

// --- Debug -------------------------------------------------------------------

void CDD_Debug::Clear() {
    CDataDirectory::Clear();
    entries_.clear();
}

void CDD_Debug::Load(std::span<const uint8_t> location, uint32_t size) {
    Clear();
    CDataDirectory::Load(location, size);
    if (!IsValid()) return;
    ByteReader reader(location_.first(size_));
    constexpr uint32_t kEntry = kDiskSize<ImageDebugDirectory>;
    uint64_t count =
        std::min<uint64_t>(size_ / kEntry, memoryBudget_ / sizeof(ImageDebugDirectory));
    entries_.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        entries_.push_back(*reader.Get<ImageDebugDirectory>(i * kEntry));
}

uint64_t CDD_Debug::HeldBytes() const {
    return entries_.capacity() * sizeof(ImageDebugDirectory);
}

// --- Import ------------------------------------------------------------------

void CDD_Import::Clear() {
    CDataDirectory::Clear();
    descriptors_ = {};
    budgets_ = {};
    resultBudget_ = UINT64_MAX;
}

uint64_t CDD_Import::HeldBytes() const {
    return descriptors_.capacity() * sizeof(ImageImportDescriptor) +
           budgets_.capacity() * sizeof(uint64_t);
}

namespace {

uint64_t TotalSectionData(const CPortableExecutable& image) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < image.SectionCount(); ++i) bytes += image.SectionAt(i)->DataSize();
    return bytes;
}

}  // namespace

void CDD_Import::Load(std::span<const uint8_t> location, uint32_t size) {
    Clear();
    CDataDirectory::Load(location, size);
    if (!IsValid()) return;
    // The list ends at its zero descriptor, or at the end of the section data
    // when the terminator is missing.
    // Counted first, so the lists take exactly the memory they need.
    ByteReader reader(location_);
    constexpr uint32_t kEntry = kDiskSize<ImageImportDescriptor>;
    const uint64_t most = memoryBudget_ / (sizeof(ImageImportDescriptor) + sizeof(uint64_t));
    uint64_t count = 0;
    for (; count < most; ++count) {
        auto descriptor = reader.Get<ImageImportDescriptor>(count * kEntry);
        if (!descriptor || descriptor->Name == 0) break;
    }
    descriptors_.reserve(static_cast<size_t>(count));
    budgets_.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        descriptors_.push_back(*reader.Get<ImageImportDescriptor>(i * kEntry));
    uint64_t budget = TotalSectionData(image_);
    for (const auto& descriptor : descriptors_) {
        uint64_t before = budget, memory = UINT64_MAX;
        Name(image_.BytesOfRva(descriptor.Name), budget);
        Walk(descriptor, budget, memory, false);
        budgets_.push_back(before - budget);
    }
}

uint64_t CDD_Import::BudgetOf(const ImageImportDescriptor& descriptor) const {
    // A descriptor of this view gets its share; any other one walks alone.
    const ImageImportDescriptor* first = descriptors_.data();
    if (std::less_equal<const ImageImportDescriptor*>()(first, &descriptor) &&
        std::less<const ImageImportDescriptor*>()(&descriptor, first + descriptors_.size()))
        return budgets_[static_cast<size_t>(&descriptor - first)];
    return TotalSectionData(image_);
}

// The text up to its zero byte, reading no more than the budget; the
// bytes read (terminator included) are charged.
std::string CDD_Import::Name(std::span<const uint8_t> bytes, uint64_t& budget) const {
    if (bytes.size() > budget) bytes = bytes.first(static_cast<size_t>(budget));
    auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    budget -= std::min<uint64_t>(budget, static_cast<uint64_t>(end - bytes.begin()) + 1);
    return std::string(bytes.begin(), end);
}

std::string CDD_Import::DllName(const ImageImportDescriptor& descriptor) const {
    uint64_t budget = std::min(BudgetOf(descriptor), resultBudget_);
    return Name(image_.BytesOfRva(descriptor.Name), budget);
}

ThunkIterator CDD_Import::Thunks(uint32_t tableRva) const {
    return ThunkIterator(ByteReader(image_.BytesOfRva(tableRva)), 0, tableRva);
}

std::vector<ImportedFunction> CDD_Import::Walk(const ImageImportDescriptor& descriptor,
                                               uint64_t& budget, uint64_t& memory,
                                               bool keep) const {
    std::vector<ImportedFunction> functions;
    uint32_t table =
        descriptor.OriginalFirstThunk ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
    if (table == 0) return functions;
    ThunkIterator thunks = Thunks(table);
    while (budget >= 4) {
        auto thunk = thunks.Next();
        if (!thunk || thunk->value == 0) break;
        budget -= 4;
        ImportedFunction function;
        function.slot = thunk->slot;
        function.thunk = thunk->value;
        if (thunk->ByOrdinal()) {
            function.byOrdinal = true;
            function.ordinal = thunk->Ordinal();
        } else {
            ByteReader hintName(image_.BytesOfRva(thunk->HintNameRva()));
            function.hint = hintName.U16(0).value_or(0);
            function.name = Name(hintName.Tail(2), budget);
        }
        if (!keep) continue;
        uint64_t name = HeapBytes(function.name);
        if (name > memory) break;
        memory -= name;
        if (!RoomForOne(functions, memory)) break;
        functions.push_back(std::move(function));
    }
    return functions;
}

std::vector<ImportedFunction> CDD_Import::Functions(const ImageImportDescriptor& descriptor) const {
    uint64_t budget = BudgetOf(descriptor), memory = resultBudget_;
    Name(image_.BytesOfRva(descriptor.Name), budget);  // charged first when the view was loaded
    return Walk(descriptor, budget, memory, true);
}

// --- Export ------------------------------------------------------------------

void CDD_Export::Clear() {
    CDataDirectory::Clear();
    directory_ = {};
    functions_ = names_ = ordinals_ = {};
    nameOfFunction_ = {};
    nameLimit_ = {};
    resultBudget_ = UINT64_MAX;
}

uint64_t CDD_Export::HeldBytes() const {
    return (nameOfFunction_.capacity() + nameLimit_.capacity()) * sizeof(uint32_t);
}

void CDD_Export::Load(std::span<const uint8_t> location, uint32_t size) {
    Clear();
    CDataDirectory::Load(location, size);
    if (!IsValid()) return;
    auto directory = ByteReader(location_).Get<ImageExportDirectory>(0);
    if (!directory) return;  // the section ends before the directory does
    directory_ = *directory;
    auto table = [&](uint32_t rva) {
        return rva == 0 ? std::span<const uint8_t>() : image_.BytesOfRva(rva);
    };
    functions_ = table(directory_.AddressOfFunctions);
    names_ = table(directory_.AddressOfNames);
    ordinals_ = table(directory_.AddressOfNameOrdinals);
    IndexNames();
    uint64_t budget = TotalSectionData(image_);
    uint64_t room = HeldBytes() < memoryBudget_ ? memoryBudget_ - HeldBytes() : 0;
    const uint32_t count = static_cast<uint32_t>(
        std::min<uint64_t>({directory_.NumberOfNames, names_.size() / 4, room / sizeof(uint32_t)}));
    nameLimit_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        nameLimit_.push_back(static_cast<uint32_t>(std::min<uint64_t>(budget, UINT32_MAX)));
        budget -= std::min<uint64_t>(budget, NameBytes(i).size() + 1);
    }
}

// One pass over the name ordinals. The entries are 16 bits wide, so the
// index never needs more than 65536 slots whatever NumberOfFunctions claims.
void CDD_Export::IndexNames() {
    const uint64_t functions = std::min<uint64_t>(directory_.NumberOfFunctions, 0x10000);
    const uint64_t names = std::min<uint64_t>(directory_.NumberOfNames, ordinals_.size() / 2);
    ByteReader table(ordinals_);
    for (uint64_t i = 0; i < names; ++i) {
        uint16_t k = *table.U16(i * 2);
        if (k >= functions) continue;
        if (k >= nameOfFunction_.size()) nameOfFunction_.resize(size_t{k} + 1, -1);
        if (nameOfFunction_[k] < 0) nameOfFunction_[k] = static_cast<int32_t>(i);
    }
}

void CDD_Export::GetExportDirectory(ImageExportDirectory& out) const {
    out = directory_;
}

uint32_t CDD_Export::FunctionCount() const {
    return static_cast<uint32_t>(
        std::min<uint64_t>(directory_.NumberOfFunctions, functions_.size() / 4));
}

uint32_t CDD_Export::NameCount() const {
    return static_cast<uint32_t>(nameLimit_.size());
}

uint32_t CDD_Export::FunctionAddress(uint32_t index) const {
    if (index >= directory_.NumberOfFunctions) return 0;
    return ByteReader(functions_).U32(uint64_t{index} * 4).value_or(0);
}

uint16_t CDD_Export::NameOrdinal(uint32_t index) const {
    if (index >= directory_.NumberOfNames) return 0;
    return ByteReader(ordinals_).U16(uint64_t{index} * 2).value_or(0);
}

std::span<const uint8_t> CDD_Export::NameBytes(uint32_t index) const {
    if (index >= nameLimit_.size()) return {};
    auto rva = ByteReader(names_).U32(uint64_t{index} * 4);
    if (!rva) return {};
    auto bytes = image_.BytesOfRva(*rva);
    uint64_t limit = std::min<uint64_t>(nameLimit_[index], resultBudget_);
    if (bytes.size() > limit) bytes = bytes.first(static_cast<size_t>(limit));
    return bytes.first(
        static_cast<size_t>(std::find(bytes.begin(), bytes.end(), uint8_t{0}) - bytes.begin()));
}

uint32_t CDD_Export::NameByIndex(uint32_t index, char* buffer) const {
    auto name = NameBytes(index);
    if (buffer) {
        if (!name.empty()) std::memcpy(buffer, name.data(), name.size());
        buffer[name.size()] = '\0';
    }
    return static_cast<uint32_t>(name.size());
}

std::string CDD_Export::NameByIndex(uint32_t index) const {
    auto name = NameBytes(index);
    return std::string(name.begin(), name.end());
}

int32_t CDD_Export::NameIndexOfFunction(uint32_t index) const {
    if (!IsValid() || ordinals_.empty()) return -1;
    if (index >= directory_.NumberOfFunctions || index >= nameOfFunction_.size()) return -1;
    return nameOfFunction_[index];
}

int32_t CDD_Export::FindNameIndex(uint32_t ordinal) const {
    return NameIndexOfFunction(ordinal - directory_.Base);
}

uint32_t CDD_Export::NameOfOrdinal(uint32_t ordinal, char* buffer) const {
    int32_t index = FindNameIndex(ordinal);
    if (index < 0) {
        if (buffer) buffer[0] = '\0';
        return 0;
    }
    return NameByIndex(static_cast<uint32_t>(index), buffer);
}

// --- Resource ----------------------------------------------------------------

CResourceEntry::CResourceEntry(std::span<const uint8_t> data,
                               const ImageResourceDirectoryEntry& entry)
    : data_(data), entry_(entry) {
    if (!(entry.OffsetToData & 0x80000000u))
        dataEntry_ = ByteReader(data)
                         .Get<ImageResourceDataEntry>(entry.OffsetToData)
                         .value_or(ImageResourceDataEntry{});
}

// Builds the tree with three guards: a subdirectory that is one of its own
// ancestors ends its directory (no cycles), the depth is bounded (the format
// uses three levels), the entries read in total cannot exceed the number the
// data could hold, so subdirectories shared by several entries cannot
// multiply the work, and the memory the nodes and their names take comes
// from the budget the view is given.
class ResourceTreeBuilder {
  public:
    ResourceTreeBuilder(std::span<const uint8_t> data, uint64_t memoryBudget)
        : data_(data), reader_(data), entryBudget_(data.size() / 8), memoryBudget_(memoryBudget) {}

    uint64_t MemoryLeft() const { return memoryBudget_; }

    void Build(CResourceDirectory& node, uint32_t offset, bool topLevel, int depth) {
        node.data_ = data_;
        auto header = reader_.Get<ImageResourceDirectory>(offset);
        if (!header) return;
        node.header_ = *header;
        ancestors_.insert(offset);
        uint32_t count = uint32_t{header->NumberOfNamedEntries} + header->NumberOfIdEntries;
        constexpr uint64_t kHeader = kDiskSize<ImageResourceDirectory>;
        constexpr uint64_t kEntry = kDiskSize<ImageResourceDirectoryEntry>;
        for (uint32_t i = 0; i < count; ++i) {
            // Taken before the entry is read: subdirectories below use the
            // same budget, so it may be spent by the time the loop goes on.
            if (entryBudget_ == 0) break;
            --entryBudget_;
            auto entry = reader_.Get<ImageResourceDirectoryEntry>(offset + kHeader + i * kEntry);
            if (!entry) break;
            if (!(entry->OffsetToData & 0x80000000u)) {
                if (!RoomForOne(node.entries_, memoryBudget_)) break;
                node.entries_.emplace_back(data_, *entry);
                continue;
            }
            uint32_t child = entry->OffsetToData & 0x7FFFFFFFu;
            // A bad subdirectory ends this directory; what came before stays.
            if (depth + 1 > kMaxDepth || ancestors_.count(child) || !reader_.Has(child, kHeader))
                break;
            // Every node is a copy, even of a subdirectory or name that many
            // entries share: its memory and its name are charged to one
            // budget in proportion to the data.
            uint64_t cost = 0;
            if (entry->Name & 0x80000000u)
                cost = reader_.U16(entry->Name & 0x7FFFFFFFu).value_or(0) + uint64_t{1};
            if (cost > memoryBudget_) break;
            memoryBudget_ -= cost;
            if (!RoomForOne(node.subdirectories_, memoryBudget_)) break;
            CResourceDirectory sub;
            if (entry->Name & 0x80000000u)
                sub.name_ = ResourceString(data_, entry->Name & 0x7FFFFFFFu);
            else
                sub.name_ = topLevel ? ResourceTypeName(entry->Name) : NumberedName(entry->Name);
            Build(sub, child, false, depth + 1);
            node.subdirectories_.push_back(std::move(sub));
        }
        ancestors_.erase(offset);
    }

  private:
    static constexpr int kMaxDepth = 32;
    std::span<const uint8_t> data_;
    ByteReader reader_;
    uint64_t entryBudget_;
    uint64_t memoryBudget_;
    std::unordered_set<uint32_t> ancestors_;
};

void CDD_Resource::Clear() {
    CDataDirectory::Clear();
    root_ = CResourceDirectory();
    held_ = 0;
}

void CDD_Resource::Load(std::span<const uint8_t> location, uint32_t size) {
    Clear();
    CDataDirectory::Load(location, size);
    if (!IsValid()) return;
    // Offsets in the tree may reach anywhere in the section data, not only
    // within the directory's stated size.
    // Within the image's share, and a node costing more than its entry on
    // disk, never more than twice the data plus room for sound trees.
    constexpr uint64_t kSoundTrees = uint64_t{16} << 20;
    ResourceTreeBuilder builder(location_,
                                std::min(memoryBudget_, 2 * location_.size() + kSoundTrees));
    const uint64_t budget = builder.MemoryLeft();
    builder.Build(root_, 0, true, 0);
    held_ = budget - builder.MemoryLeft();
}

}  // namespace PE
