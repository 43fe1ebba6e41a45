// Users' own signature collections in the widely used text format
//   ; a comment
//   [Name]
//   signature = 60 BE ?? ?? ?? ?? 8D BE
//   ep_only = true
// A signature item is a hexadecimal byte (either case), "??" for any byte
// or a nibble with one "?" ("4?", "?F"); spaces between items are optional.
// ep_only signatures are compared at the entry point, the others anywhere
// in the first kUserSearchWindow bytes of the first section.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace PE {
class CPortableExecutable;
}

namespace evo2 {

inline constexpr size_t kUserSearchWindow = 1024 * 1024;
// Longer lines are refused: no signature needs them, and a line is held whole.
inline constexpr size_t kUserMaxLine = 16384;

struct UserSignature {
    std::string name;
    std::vector<uint8_t> values, masks;
    bool epOnly = false;
    int line = 0;  // of its [Name]
};

struct UserSigs {
    std::vector<UserSignature> signatures;
    std::string error;  // "line 7: ..." when the text is not in the format; nothing kept then
};

// True when `text` is in this format rather than sigs.dat's: it has no
// "<<BEGIN>>" line and at least one "signature =" line.
bool LooksLikeUserSigs(std::string_view text);

UserSigs ParseUserSigs(std::string_view text);

// The signatures that match, in file order: ep_only ones against `entry`
// (the bytes from the entry point), the others anywhere in `firstSection`
// up to kUserSearchWindow bytes.
std::vector<size_t> MatchUserSigs(const UserSigs& sigs, std::span<const uint8_t> entry,
                                  std::span<const uint8_t> firstSection);

// The one to name a file by: an entry-point match before a match elsewhere,
// then the longest pattern, then the first in the file; npos for none.
size_t BestUserMatch(const UserSigs& sigs, std::span<const size_t> matches);

// The first section's bytes, which the others are searched in.
std::span<const uint8_t> FirstSectionBytes(const PE::CPortableExecutable& pe);

}  // namespace evo2
