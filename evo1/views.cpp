#include "evo1/views.h"

#include <algorithm>
#include <cstdio>

#include "evo1/common.h"

namespace evo1 {

namespace {

// Library captions are built in 512 characters; names are cut there too so
// a file of endless text cannot blow up the tree.
constexpr size_t kNameLimit = 512;

}  // namespace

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
        uint64_t end = std::min<uint64_t>(begin + section.sizeOfRawData, file.ViewSize());
        uint64_t runStart = begin;
        for (uint64_t at = begin; at < end; ++at) {
            uint8_t byte = at < bytes.size() ? bytes[at] : 0;
            if (byte >= 0x20 && byte <= 0x7E) continue;
            uint64_t length = at - runStart;
            if (length >= static_cast<uint64_t>(minimum)) {
                std::string_view text(reinterpret_cast<const char*>(bytes.data() + runStart),
                                      static_cast<size_t>(length));
                if (search.empty() || text.find(search) != std::string_view::npos) {
                    auto relative = static_cast<uint32_t>(runStart - section.pointerToRawData) +
                                    section.virtualAddress;
                    uint32_t address = columnTag == kFilePos ? static_cast<uint32_t>(runStart)
                                       : columnTag == kRva   ? relative
                                                             : relative + file.ImageBase();
                    found.push_back({address, std::string(text)});
                }
            }
            runStart = at + 1;
        }
    }
    return found;
}

ImportTree BuildImportTree(const PeFile* file, const ImportOptions& options) {
    ImportTree tree;
    if (!file) {
        tree.status = "Imports not updated as no file open.";
        tree.statusRed = true;
        return tree;
    }
    const uint32_t imageBase = file->ImageBase();
    const uint64_t directory = uint64_t{file->OptionalHeader()} + 96 + 8;
    uint32_t rva = file->U32(directory);
    uint32_t size = file->U32(directory + 4);
    auto offset = file->RvaToOffset(rva);
    if (!offset) {
        tree.status = "IT not found in data directory.";
        return tree;
    }
    tree.status = "IT found @ VA " + Hex8(rva + imageBase) + " Size = " + Hex(size);

    uint64_t descriptor = *offset;
    uint32_t descriptorVa = rva + imageBase;
    for (; file->Inside(descriptor, 20); descriptor += 20, descriptorVa += 20) {
        uint32_t name = file->U32(descriptor + 12);
        if (name == 0) break;
        std::string caption = options.showThunkVa ? "[" + Hex8(descriptorVa) + "] " : "";
        auto nameOffset = file->RvaToOffset(name);
        caption += nameOffset ? file->Text(*nameOffset, kNameLimit) : "<Unknown>";
        caption.resize(std::min(caption.size(), kNameLimit));

        ImportNode* library = nullptr;
        if (options.merge)
            for (auto& node : tree.nodes)
                if (node.text == caption) {
                    library = &node;
                    break;
                }
        if (!library) {
            tree.nodes.push_back({caption, {}});
            library = &tree.nodes.back();
        }
        uint32_t thunks = file->U32(descriptor + (options.useOriginalFirstThunk ? 0 : 16));
        auto thunkOffset = file->RvaToOffset(thunks);
        if (!thunkOffset) {
            tree.nodes.push_back({"<Bad Entry>", {}});
            continue;
        }
        uint32_t entryVa = thunks + imageBase;
        std::vector<std::string> children;
        for (uint64_t at = *thunkOffset; file->Inside(at, 4); at += 4, entryVa += 4) {
            uint32_t entry = file->U32(at);
            if (entry == 0) break;
            std::string text = options.showThunkVa ? "[" + Hex8(entryVa) + "] " : "";
            if (entry & 0x80000000u) {
                char hint[16];
                std::snprintf(hint, sizeof hint, "%04X", entry & 0x7FFFFFFFu);
                text += "Hint: ";
                text += hint;
            } else if (auto at = file->RvaToOffset(entry)) {
                text += file->Text(uint64_t{*at} + 2, kNameLimit);
            } else {
                text += "<Bad Entry>";
            }
            children.push_back(std::move(text));
        }
        library->children.insert(library->children.end(), children.begin(), children.end());
    }
    return tree;
}

std::array<std::string, 12> HeaderFields(const PeFile& file) {
    const uint64_t optional = file.OptionalHeader();
    static constexpr unsigned kOffsets[] = {4, 8, 12, 16, 20, 24, 28, 32, 36, 56, 60};
    std::array<std::string, 12> fields;
    fields[0] = Hex(file.U16(uint64_t{file.FileHeader()} + 16));
    for (size_t i = 0; i < std::size(kOffsets); ++i)
        fields[i + 1] = Hex(file.U32(optional + kOffsets[i]));
    return fields;
}

}  // namespace evo1
