/*
 * Answers the editor's questions that take more than one decode. It forwards shortest-encoding
 * requests to the engine with an owned error buffer, finds the address one line or one page above
 * the view, and names instruction targets from the image's import tables. It also composes the
 * target information line. BuildImportNames fills nameMap_ from the import descriptors, and
 * ReferenceName reads that map and adds entries for the jump stubs and slots it resolves, so names
 * pile up between calls until the next rebuild. TargetInfo calls ReferenceName and, for a target
 * on the page, DrawJumpMarks, which rewrites the document's row texts in place.
 */
#include "evo2/editor/asm_help.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/bytes.h"
#include "base/hex.h"
#include "evo2/editor/row_text.h"
#include "pe/byte_reader.h"

namespace evo2 {

namespace {

uint32_t Load32(std::span<const uint8_t> bytes) {
    return base::LoadLe32(bytes.data());
}

}  // namespace

const char* TAsmHelp::AssembleShortest(const char* source, uint32_t address, bool rejectWildcards,
                                       x86::EncodedInstruction& result) {
    // errorText_ is the buffer the engine writes into, so the returned text is overwritten by the
    // next call.
    return x86::AssembleShortest(source, address, rejectWildcards, result, errorText_);
}

// --- Walking back ---------------------------------------------------------------

uint32_t TAsmHelp::PrecedingAddress(const Tdocinfo& doc, int count, uint32_t hexStep) const {
    // A view top outside the image has nothing to walk back from; 0 tells the caller there is no
    // earlier address.
    if (doc.TopAddress < doc.ImageStart || doc.TopAddress >= doc.ImageEnd) return 0;
    if (doc.DisplayMode == AssemblerMode) {
        const PE::CPortableExecutable& pe = doc.Pe();
        const PE::CSection* section = pe.SectionOfVa(doc.TopAddress);
        if (!section) return 0;
        const PE::ImageSectionHeader& header = section->Header();
        // The engine gets the section's raw bytes from its start, so it can find instruction
        // boundaries before TopAddress. A span shorter than SizeOfRawData means the raw data is
        // not all present, and the walk would run past it.
        std::span<const uint8_t> bytes = pe.BytesOfRva(header.VirtualAddress);
        if (bytes.empty() || bytes.size() < header.SizeOfRawData) return 0;
        // The section's base VA is ImageStart plus its RVA, which lets the engine turn TopAddress
        // into an offset into bytes.
        return x86::FindPrecedingInstruction(bytes.data(), doc.ImageStart + header.VirtualAddress,
                                             header.SizeOfRawData, doc.TopAddress, count);
    }
    if (doc.DisplayMode == HexMode) {
        uint32_t a = doc.TopAddress - hexStep;
        // The first test catches unsigned wraparound. With TopAddress 0x8 and hexStep 16, a wraps
        // to 0xFFFFFFF8, which would pass the SectionStart test; either way the result stops at
        // the section start.
        bool below = doc.TopAddress < hexStep || a < doc.SectionStart;
        return below ? doc.SectionStart : a;
    }
    // Other display modes have no way back.
    return 0;
}

uint32_t TAsmHelp::PreviousLineAddress(const Tdocinfo& doc) const {
    return PrecedingAddress(doc, 1, 16);
}

uint32_t TAsmHelp::PreviousPageAddress(const Tdocinfo& doc) const {
    // In assembler mode a page back keeps one row of overlap (VisibleRows - 1 instructions). Hex
    // mode moves a full page of 16-byte rows, so 25 rows give 400 bytes.
    return PrecedingAddress(doc, doc.VisibleRows - 1, 16u * doc.VisibleRows);
}

// --- Names ----------------------------------------------------------------------

void TAsmHelp::BuildImportNames(const Tdocinfo& doc) {
    // Cleared first, so names resolved by ReferenceName for an earlier document do not survive the
    // rebuild.
    nameMap_.clear();
    const PE::CPortableExecutable& pe = doc.Pe();
    PE::ByteReader descriptors(pe.BytesOfRva(doc.ImportDirectory().VirtualAddress));
    constexpr uint32_t kEntry = PE::kDiskSize<PE::ImageImportDescriptor>;
    // Descriptors are read one after another until Get yields none.
    for (uint64_t offset = 0;; offset += kEntry) {
        auto descriptor = descriptors.Get<PE::ImageImportDescriptor>(offset);
        if (!descriptor) break;
        // The original thunk table is preferred; when its RVA maps to no bytes, FirstThunk is
        // walked instead.
        uint32_t table = pe.BytesOfRva(descriptor->OriginalFirstThunk).empty()
                             ? descriptor->FirstThunk
                             : descriptor->OriginalFirstThunk;
        std::span<const uint8_t> thunkBytes = pe.BytesOfRva(table);
        // A table that maps to no bytes ends the whole walk. A table shorter than one entry or a
        // missing DLL name only skips this descriptor.
        if (thunkBytes.empty()) break;
        std::span<const uint8_t> dllName = pe.BytesOfRva(descriptor->Name);
        if (thunkBytes.size() < 4 || dllName.empty()) continue;
        std::string dll = PE::CStringAt(dllName) + "!";
        // Up to the zero entry; values that point nowhere (ordinals among
        // them) name nothing.
        PE::ThunkIterator thunks = pe.Import().Thunks(table);
        while (auto thunk = thunks.Next()) {
            if (thunk->value == 0) break;
            std::span<const uint8_t> hintName = pe.BytesOfRva(thunk->value);
            if (hintName.size() < 2) continue;
            // A hint/name entry starts with the two-byte hint, so the name begins at offset 2. The
            // key is the thunk value, the RVA of that entry; emplace keeps the first name seen for
            // a repeated RVA.
            nameMap_.emplace(thunk->value, dll + PE::CStringAt(hintName.subspan(2)));
        }
    }
}

// Lookup order: first the cached name of t itself. Then, if t decodes as a jump through a constant
// address, the import whose name RVA is stored at that address. Otherwise, the import whose name
// RVA is stored at t. Results are cached under t, so later calls stop at the first lookup.
const std::string* TAsmHelp::ReferenceName(const Tdocinfo& doc, uint32_t t) {
    if (t == 0) return nullptr;
    if (auto it = nameMap_.find(t); it != nameMap_.end()) return &it->second;
    const PE::CPortableExecutable& pe = doc.Pe();
    std::span<const uint8_t> bytes = doc.Pe().BytesOfVa(t);
    if (!pe.SectionOfVa(t) || bytes.empty()) return nullptr;
    // A 32-bit value stored in the image at an address (or RVA below the image).
    auto slotValue = [&](uint32_t q) -> std::optional<uint32_t> {
        // Values at or above ImageStart are treated as VAs and reduced to RVAs; smaller ones are
        // used as RVAs directly. With ImageStart 0x400000, 0x402010 reads RVA 0x2010.
        uint32_t rva = q >= doc.ImageStart ? q - doc.ImageStart : q;
        std::span<const uint8_t> slot = pe.BytesOfRva(rva);
        if (slot.size() < 4) return std::nullopt;
        return Load32(slot);
    };
    x86::DecodedInstruction decoded;
    uint32_t length = x86::DecodeInstruction(bytes.data(), static_cast<uint32_t>(bytes.size()), t,
                                             decoded, x86::FullText);
    // Only a jump with a nonzero address constant counts, such as a jump through an import slot.
    if (length != 0 && decoded.commandType == x86::ClassJump && decoded.addressConstant != 0) {
        uint32_t q = decoded.addressConstant;
        std::optional<uint32_t> k = slotValue(q);
        if (!k) return nullptr;
        auto it = nameMap_.find(*k);
        if (it == nameMap_.end()) return nullptr;
        std::string imported = it->second;
        // Two entries are cached. t gets the bracketed stub name, and q gets the plain import name
        // so a later reference to the slot resolves at once. emplace leaves an existing entry for
        // q unchanged.
        auto [stub, inserted] = nameMap_.emplace(t, "<JMP " + imported + ">");
        nameMap_.emplace(q, imported);
        return &stub->second;
    }
    std::optional<uint32_t> k = slotValue(t);
    if (!k) return nullptr;
    auto it = nameMap_.find(*k);
    if (it == nameMap_.end()) return nullptr;
    std::string imported = it->second;
    // The returned pointer stays valid as more entries are added, since std::map does not move its
    // nodes; the clear in BuildImportNames ends it.
    return &nameMap_.emplace(t, std::move(imported)).first->second;
}

const std::string* TAsmHelp::ReferenceString(const Tdocinfo& doc, uint32_t t) {
    if (t == 0) return nullptr;
    const PE::CPortableExecutable& pe = doc.Pe();
    const PE::CSection* section = pe.SectionOfVa(t);
    if (!section || !pe.IsLoaded()) return nullptr;
    std::span<const uint8_t> bytes = doc.Pe().BytesOfVa(t);
    // At most 80 bytes, and never more than the section's raw size or the bytes that exist at t.
    size_t n = std::min<size_t>({80, section->Header().SizeOfRawData, bytes.size()});
    if (n == 0) return nullptr;
    referenceString_.clear();
    // Stops at the first byte outside 32..126, so the run may be empty.
    for (size_t i = 0; i < n && bytes[i] >= 32 && bytes[i] <= 126; ++i)
        referenceString_ += static_cast<char>(bytes[i]);
    // Runs shorter than four characters give null; "abc" gives null.
    return referenceString_.size() >= 4 ? &referenceString_ : nullptr;
}

// --- Target information line and jump marks -------------------------------------

std::string TAsmHelp::TargetInfo(Tdocinfo& doc) {
    // RowTarget holds each row's target; 0 means the row has none.
    uint32_t t = doc.RowTarget[doc.CursorRow];
    const PE::CPortableExecutable& pe = doc.Pe();
    const PE::CSection* section = t ? pe.SectionOfVa(t) : nullptr;
    if (!section) return {};
    const PE::ImageSectionHeader& header = section->Header();
    std::span<const uint8_t> bytes = doc.Pe().BytesOfVa(t);
    char head[96];
    std::snprintf(head, sizeof head,
                  (header.Characteristics & 0x20000020) ? "Code @ %X (In '%s') is '"
                                                        : "Data @ %X (In '%s') is '",
                  t, section->Name().substr(0, 8).c_str());
    std::string line = head;
    auto hex = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) {
            base::AppendHex(line, bytes[i], 2);
            line += ' ';
        }
    };
    auto characters = [&](size_t n) {
        // Bytes below 32 show as '.'; all others are copied as they are, including those above
        // 126.
        for (size_t i = 0; i < n; ++i) line += bytes[i] < 32 ? '.' : static_cast<char>(bytes[i]);
    };
    uint32_t raw = header.SizeOfRawData;
    switch (doc.InfoType) {
        case 0:
        case 1:
        case 2: {
            // The count depends on InfoType. Type 0 shows 19 bytes as hex followed by the same
            // bytes as characters, type 1 shows 80 as characters, and type 2 shows 25 as hex. Each
            // count is capped at the section's raw size.
            size_t n = std::min<uint32_t>(doc.InfoType == 0   ? 19
                                          : doc.InfoType == 1 ? 80
                                                              : 25,
                                          raw);
            // When fewer bytes exist at t than the count, the note replaces the dump, and for type
            // 0 the character part is left out too.
            bool available = n <= bytes.size();
            if (n > 0) {
                if (!available)
                    line += " <Data not accessible>";
                else if (doc.InfoType == 1)
                    characters(n);
                else
                    hex(n);
                if (doc.InfoType == 0) {
                    line += ' ';
                    if (available) characters(n);
                }
            }
            line += '\'';
            break;
        }
        case 3: {
            size_t n = std::min<size_t>({80, raw, bytes.size()});
            // Type 3 stops at the first byte below 32.
            for (size_t i = 0; i < n && bytes[i] >= 32; ++i) line += static_cast<char>(bytes[i]);
            line += '\'';
            break;
        }
        default:
            line += "< Unknown decode type >'";
    }
    // A known name replaces the whole line built above.
    if (const std::string* name = ReferenceName(doc, t)) line = "Reference to: " + *name;
    // Marks are drawn only when the target lies between TopAddress and PageEnd.
    if (doc.TopAddress <= t && t <= doc.PageEnd) DrawJumpMarks(doc, t);
    return line;
}

void TAsmHelp::DrawJumpMarks(Tdocinfo& doc, uint32_t t) {
    int cursor = doc.CursorRow, rows = doc.VisibleRows, r = -1;
    uint32_t c = doc.RowAddress[cursor];
    // Searches from the cursor towards the target for the first row at or past it. When that row
    // starts beyond t, the target lies inside the row before it, which is then marked. For
    // example, rows at 0x1000, 0x1003 and 0x1008 with t 0x1005 and the cursor at 0x1000 give the
    // row at 0x1003.
    if (c < t) {
        for (int i = cursor + 1; i < rows && r < 0; ++i)
            if (doc.RowAddress[i] >= t) r = doc.RowAddress[i] > t ? i - 1 : i;
    } else if (t < c) {
        for (int i = cursor - 1; i >= 0 && r < 0; --i)
            if (doc.RowAddress[i] <= t) r = doc.RowAddress[i] < t ? i + 1 : i;
    }
    // No marks when the target is not on a visible row, when it is the cursor row, or when it
    // equals the cursor address (r stays -1).
    if (r < 0 || r == cursor) return;
    char targetAddress[9];
    // The marked row's start address as 8 upper-case hex digits, compared with each row text from
    // its second character.
    std::snprintf(targetAddress, sizeof targetAddress, "%08X", doc.RowAddress[r]);
    // The row's text cut so that the mark starts just past the cursor's last column.
    auto shortened = [&](int i, size_t from) {
        std::string text(doc.RowText[i] + std::min(from, std::strlen(doc.RowText[i])));
        // Drops from the end as many characters as the row's visible length exceeds kColCursorLast
        // + 1, so every mark starts at the same column.
        int excess = VisibleCount(doc.RowText[i]) - (kColCursorLast + 1);
        text.resize(text.size() - std::min<size_t>(std::max(excess, 0), text.size()));
        return text;
    };
    // between flips at the cursor row and at the target row, so the rows in between get the bar
    // whichever of the two comes first.
    bool between = false;
    for (int i = 0; i < rows; ++i) {
        char* slot = doc.RowText[i];
        std::string text;
        if (std::strlen(slot) >= 9 && std::memcmp(slot + 1, targetAddress, 8) == 0) {
            // The target row's first character is replaced by ColourJumpRef; its address and the
            // rest of its text are kept.
            text = std::string(1, ColourJumpRef) + targetAddress + shortened(i, 9) + "<=====|";
            between = !between;
        } else if (i == cursor) {
            text = shortened(i, 0) + ">=====|";
            between = !between;
        } else if (between) {
            text = shortened(i, 0) + "      |";
        } else {
            continue;
        }
        // The composed text goes back into the row's buffer through RowWriter.
        RowWriter(slot).Add(text);
    }
}

}  // namespace evo2
