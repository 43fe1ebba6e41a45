/*
 * Builds the three read-only views of an open PE file that the dialog shows: ASCII strings found
 * in section raw data, a tree of imported libraries and their functions, and twelve header values.
 * Each view is a free function that reads the `PeFile` and returns plain data; none keeps state
 * between calls. The string column tag decides which address form each string carries, and
 * `NextStringColumn` with `StringColumnCaption` let the header click cycle that tag. The import
 * tree walks the import descriptors and their thunk tables, turning any unreadable entry into
 * `<Bad Entry>` text instead of failing.
 */
#include "evo1/views.h"

#include <algorithm>
#include <cstdio>

#include "evo1/common.h"
#include "pe/data_directories.h"

namespace evo1 {

namespace {

// Library captions are built in 512 characters; names are cut there too so
// a file of endless text cannot blow up the tree.
constexpr size_t kNameLimit = 512;

}  // namespace

// Any tag outside the three known ones, including 0, moves on to VirtAddr.
int NextStringColumn(int tag) {
    switch (tag) {
        case kVirtAddr:
            return kRva;
        case kRva:
            return kFilePos;
        default:
            return kVirtAddr;
    }
}

// Unknown tags fall back to the VirtAddr caption, in line with the default of `NextStringColumn`.
const char* StringColumnCaption(int tag) {
    switch (tag) {
        case kRva:
            return "RVA";
        case kFilePos:
            return "File Pos";
        default:
            return "VirtAddr";
    }
}

std::vector<FoundString> ScanStrings(const PeFile& file, int minimum, std::string_view search,
                                     int columnTag) {
    std::vector<FoundString> found;
    const auto& bytes = file.Bytes();
    for (const auto& section : file.Sections()) {
        uint64_t begin = section.pointerToRawData;
        // The end is clamped to the view so a section claiming more raw data than the file holds
        // stops at the file's end.
        uint64_t end = std::min<uint64_t>(begin + section.sizeOfRawData, file.ViewSize());
        uint64_t runStart = begin;
        for (uint64_t at = begin; at < end; ++at) {
            // Positions past the byte buffer read as 0, which closes any run there. A run still
            // open when the section ends is never reported.
            uint8_t byte = at < bytes.size() ? bytes[at] : 0;
            if (byte >= 0x20 && byte <= 0x7E) continue;
            uint64_t length = at - runStart;
            if (length >= static_cast<uint64_t>(minimum)) {
                std::string_view text(reinterpret_cast<const char*>(bytes.data() + runStart),
                                      static_cast<size_t>(length));
                if (search.empty() || text.find(search) != std::string_view::npos) {
                    // Example: a run at file offset 0x1010 in a section with raw data at 0x1000
                    // and virtual address 0x2000 gives RVA 0x2010. With image base 0x400000 its
                    // VirtAddr is 0x402010.
                    auto relative = static_cast<uint32_t>(runStart - section.pointerToRawData) +
                                    section.virtualAddress;
                    uint32_t address = columnTag == kFilePos ? static_cast<uint32_t>(runStart)
                                       : columnTag == kRva   ? relative
                                                             : relative + file.ImageBase();
                    found.push_back({address, std::string(text)});
                }
            }
            // The closing byte belongs to no run, so the next run starts just after it.
            runStart = at + 1;
        }
    }
    return found;
}

ImportTree BuildImportTree(const PeFile* file, const ImportOptions& options) {
    ImportTree tree;
    if (!file) {
        // Only this no-file case sets the status red; a missing import table below leaves it
        // black.
        tree.status = "Imports not updated as no file open.";
        tree.statusRed = true;
        return tree;
    }
    const uint32_t imageBase = file->ImageBase();
    const PE::ImageDataDirectory& directory = file->OptionalHeader().DataDirectory[PE::kDirImport];
    const uint32_t rva = directory.VirtualAddress;
    auto offset = file->RvaToOffset(rva);
    if (!offset) {
        tree.status = "IT not found in data directory.";
        return tree;
    }
    tree.status = "IT found @ VA " + Hex8(rva + imageBase) + " Size = " + Hex(directory.Size);

    // "[VA] " in front of libraries and functions when thunk VAs are shown.
    auto prefix = [&](uint32_t va) {
        std::string text;
        if (options.showThunkVa) text.append("[").append(Hex8(va)).append("] ");
        return text;
    };
    const PE::ByteReader view = file->View();
    constexpr uint32_t kDescriptor = PE::kDiskSize<PE::ImageImportDescriptor>;
    uint64_t at = *offset;
    uint32_t descriptorVa = rva + imageBase;
    // Descriptors follow each other on disk. The walk ends at the first one that cannot be read or
    // whose Name RVA is 0.
    for (;; at += kDescriptor, descriptorVa += kDescriptor) {
        auto descriptor = view.Get<PE::ImageImportDescriptor>(at);
        if (!descriptor || descriptor->Name == 0) break;
        std::string caption = prefix(descriptorVa);
        auto nameOffset = file->RvaToOffset(descriptor->Name);
        caption += nameOffset ? file->Text(*nameOffset, kNameLimit) : "<Unknown>";
        // The limit covers the whole caption, VA prefix included.
        caption.resize(std::min(caption.size(), kNameLimit));

        ImportNode* library = nullptr;
        // Merging matches on the full caption text, prefix included, and adds this descriptor's
        // functions to the first such node.
        if (options.merge)
            for (auto& node : tree.nodes)
                if (node.text == caption) {
                    library = &node;
                    break;
                }
        if (!library) {
            tree.nodes.push_back({caption, {}});
            // The pointer into `tree.nodes` is used only before the next `push_back`, which could
            // move the vector.
            library = &tree.nodes.back();
        }
        uint32_t table =
            options.useOriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
        auto tableOffset = file->RvaToOffset(table);
        if (!tableOffset) {
            // An unreadable thunk table adds its own `<Bad Entry>` node; the library node stays,
            // possibly empty.
            tree.nodes.push_back({"<Bad Entry>", {}});
            continue;
        }
        std::vector<std::string> children;
        PE::ThunkIterator thunks(view, *tableOffset, table);
        while (auto thunk = thunks.Next()) {
            if (thunk->value == 0) break;
            std::string text = prefix(thunk->slot + imageBase);
            if (thunk->ByOrdinal()) {
                char hint[16];
                // Only the low 31 bits are shown, as at least four hex digits; the top bit just
                // flags the ordinal.
                std::snprintf(hint, sizeof hint, "%04X", thunk->value & 0x7FFFFFFFu);
                text += "Hint: ";
                text += hint;
            } else if (auto name = file->RvaToOffset(thunk->HintNameRva())) {
                // The +2 skips the two-byte hint in front of the name.
                text += file->Text(uint64_t{*name} + 2, kNameLimit);
            } else {
                text += "<Bad Entry>";
            }
            children.push_back(std::move(text));
        }
        library->children.insert(library->children.end(), children.begin(), children.end());
    }
    return tree;
}

// Order matches Edit8..Edit19: the first value comes from the file header, the other eleven from
// the optional header.
std::array<std::string, 12> HeaderFields(const PeFile& file) {
    const PE::ImageOptionalHeader32& h = file.OptionalHeader();
    return {Hex(file.FileHeader().SizeOfOptionalHeader),
            Hex(h.SizeOfCode),
            Hex(h.SizeOfInitializedData),
            Hex(h.SizeOfUninitializedData),
            Hex(h.AddressOfEntryPoint),
            Hex(h.BaseOfCode),
            Hex(h.BaseOfData),
            Hex(h.ImageBase),
            Hex(h.SectionAlignment),
            Hex(h.FileAlignment),
            Hex(h.SizeOfImage),
            Hex(h.SizeOfHeaders)};
}

}  // namespace evo1
