// Any text as a signature file against any entry bytes: the first byte says
// how many of the next bytes are the entry point's (up to 64), the rest is
// the file. As sigs.dat the verdict is one of the four, and a match names a
// signature that is there; as a user collection the text either parses, and
// every match is a signature of it, or is refused with the line at fault.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "evo2/tools/sniffer.h"
#include "evo2/tools/user_sigs.h"

namespace {

void OurFormat(std::string_view sigs, std::span<const uint8_t> entry) {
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
    // Listing every match agrees with the first.
    auto all = evo2::SniffAll(sigs, entry);
    if (!all.empty() && (all.front().outcome != result.outcome || all.front().line != result.line))
        __builtin_trap();
}

void UserFormat(std::string_view text, std::span<const uint8_t> entry) {
    (void)evo2::LooksLikeUserSigs(text);
    evo2::UserSigs sigs = evo2::ParseUserSigs(text);
    if (!sigs.error.empty()) {
        if (sigs.error.rfind("line ", 0) != 0 || !sigs.signatures.empty()) __builtin_trap();
        return;
    }
    for (const evo2::UserSignature& s : sigs.signatures)
        if (s.values.empty() || s.values.size() != s.masks.size() || s.name.empty())
            __builtin_trap();
    // The entry bytes serve as the first section too.
    auto matches = evo2::MatchUserSigs(sigs, entry, entry);
    for (size_t i : matches)
        if (i >= sigs.signatures.size()) __builtin_trap();
    size_t best = evo2::BestUserMatch(sigs, matches);
    if (matches.empty() != (best == std::string_view::npos)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t entrySize = data[0] % 65;
    if (entrySize > size - 1) entrySize = size - 1;
    std::span<const uint8_t> entry(data + 1, entrySize);
    std::string_view sigs(reinterpret_cast<const char*>(data + 1 + entrySize),
                          size - 1 - entrySize);
    OurFormat(sigs, entry);
    UserFormat(sigs, entry);
    return 0;
}
