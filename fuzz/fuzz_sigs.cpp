// Any text as sigs.dat against any entry bytes: the first byte says how many
// of the next bytes are the entry point's (up to 64), the rest is the file.
// The verdict is one of the four, and a match names a signature that is there.
#include <cstdint>
#include <span>
#include <string_view>

#include "evo2/tools/sniffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t entrySize = data[0] % 65;
    if (entrySize > size - 1) entrySize = size - 1;
    std::span<const uint8_t> entry(data + 1, entrySize);
    std::string_view sigs(reinterpret_cast<const char*>(data + 1 + entrySize),
                          size - 1 - entrySize);
    evo2::SniffResult result = evo2::Sniff(sigs, entry);
    const std::string text = result.Text();
    if (text.size() > 99 || text.rfind("No ASM Error - PE Sniff ", 0) != 0) __builtin_trap();
    switch (result.outcome) {
        case evo2::SniffOutcome::Match:
            // A name is kept to 255 characters: only a shorter one is
            // followed by its "=" in the file.
            if (result.name.size() > 255 || result.line < 2 ||
                sigs.find("[" + result.name + (result.name.size() < 255 ? "=" : "")) ==
                    std::string_view::npos)
                __builtin_trap();
            break;
        case evo2::SniffOutcome::InvalidData:
            if (result.line < 2) __builtin_trap();
            break;
        case evo2::SniffOutcome::Unknown:
        case evo2::SniffOutcome::NoBegin:
            if (result.line != 0) __builtin_trap();
            break;
    }
    return 0;
}
