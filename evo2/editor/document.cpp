/*
 * Holds the two functions that change a document's image: WriteImage copies bytes into it,
 * ReplaceImage swaps in a whole new image. Both set Modified and report an ImageChange to
 * OnImageChange. WriteImage fills that record only when a listener is set.
 */
#include "evo2/editor/document.h"

#include <algorithm>
#include <cstring>

namespace evo2 {

namespace {

// Maps a virtual address to its file offset through its section; 0 when no section holds it.
// Example: base 0x400000, section RVA 0x1000, raw data at 0x400, va 0x401010 gives 0x410.
uint32_t FileOffsetOfVa(const PE::CPortableExecutable& image, uint32_t va) {
    const PE::CSection* section = image.SectionOfVa(va);
    if (!section) return 0;
    const PE::ImageSectionHeader& header = section->Header();
    return header.PointerToRawData + (va - image.ImageBase() - header.VirtualAddress);
}

}  // namespace

bool WriteImage(Tdocinfo& doc, ChangeKind kind, uint32_t va, std::span<const uint8_t> bytes) {
    std::span<uint8_t> target = doc.Pe().BytesOfVa(va);
    if (bytes.empty() || target.size() < bytes.size()) return false;
    target = target.first(bytes.size());
    ImageChange change;
    if (doc.OnImageChange) {
        change.kind = kind;
        change.va = va;
        change.offset = FileOffsetOfVa(doc.Pe(), va);
        // The old bytes are captured before the memmove overwrites them.
        change.before.assign(target.begin(), target.end());
        change.after.assign(bytes.begin(), bytes.end());
    }
    std::memmove(target.data(), bytes.data(), bytes.size());
    doc.Modified = true;
    if (doc.OnImageChange) doc.OnImageChange(change);
    return true;
}

std::unique_ptr<PE::CPortableExecutable> ReplaceImage(
    Tdocinfo& doc, std::unique_ptr<PE::CPortableExecutable> image, std::string_view fileName) {
    // The swap leaves the previous image in `image`, which is what gets returned.
    std::swap(doc.Image, image);
    // Longer names are cut to 255 characters so the terminator still fits.
    const size_t n = std::min(fileName.size(), sizeof doc.FileName - 1);
    std::memcpy(doc.FileName, fileName.data(), n);
    doc.FileName[n] = 0;
    // Nothing of it is on disk yet.
    doc.Modified = true;
    if (doc.OnImageChange) {
        ImageChange change;
        change.kind = ChangeKind::NewImage;
        change.va = doc.Pe().ImageBase();
        doc.OnImageChange(change);
    }
    return image;
}

}  // namespace evo2
