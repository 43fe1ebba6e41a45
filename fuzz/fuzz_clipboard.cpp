// Any text as block clipboard text: a block that parses writes back to the
// same text fields and reads back to the same block, and is then pasted into
// a small image raw and relocated, at a place and with choices taken from
// the block. A paste that is refused leaves the image as it was; nothing is
// ever written outside the section.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "evo2/editor/block.h"
#include "evo2/editor/paste.h"
#include "tests/support/pe_builder.h"

namespace {

// .text of 0x200 bytes at 401000 between two sections whose bytes must stay.
std::vector<uint8_t> ImageBytes() {
    evotest::PeBuilder b;
    b.sections.push_back(evotest::PeBuilder::FilledSection(".head", 0x1000, 0, 0x60000020));
    b.sections.push_back(evotest::PeBuilder::FilledSection(".text", 0x2000, 0, 0x60000020));
    b.sections.push_back(evotest::PeBuilder::FilledSection(".tail", 0x3000, 0, 0x60000020));
    return b.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    evo2::ClipBlock block;
    bool recognised = false;
    const char* message = evo2::ParseClipboard(text, block, &recognised);
    if (message) {
        if (recognised != (std::strcmp(message, evo2::kClipParseError) == 0)) __builtin_trap();
        return 0;
    }
    if (!recognised || block.data.size() != block.size) __builtin_trap();
    evo2::ClipBlock again;
    if (evo2::ParseClipboard(evo2::BlockClipboardText(block.origin, block.data), again) ||
        again.origin != block.origin || again.data != block.data)
        __builtin_trap();

    static const std::vector<uint8_t> image = ImageBytes();
    const uint32_t at = 0x402000 + (block.origin & 0x1FF);
    for (int mode = 0; mode < 4; ++mode) {
        evo2::Tdocinfo doc(std::make_unique<PE::CPortableExecutable>());
        if (doc.Pe().LoadFromMemory(image) != PE::PEStatus::None) __builtin_trap();
        evo2::PasteOptions options{mode == 0, (mode & 1) != 0, (mode & 2) != 0};
        evo2::PasteResult result = evo2::PasteBlock(doc, at, block, options);
        if (result.written > 0x402200 - at) __builtin_trap();
        for (uint32_t va : {0x401000u, 0x403000u}) {
            std::span<const uint8_t> kept = std::as_const(doc).Pe().BytesOfVa(va);
            for (uint8_t b : kept.first(0x200))
                if (b != 0x90) __builtin_trap();
        }
        if (result.status == evo2::PasteStatus::Refused &&
            (doc.Modified || std::as_const(doc).Pe().BytesOfVa(at)[0] != 0x90))
            __builtin_trap();
    }
    return 0;
}
