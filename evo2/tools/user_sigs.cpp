/*
 * Turns users' signature text into named byte patterns with a mask per byte, finds which patterns
 * match a program, and picks the one to name it by. ParseUserSigs builds the list, stopping at the
 * first bad line and returning only that line's error. MatchUserSigs returns indexes into that
 * list, in file order. BestUserMatch chooses among those indexes. FirstSectionBytes supplies the
 * span that non-ep_only patterns are searched in, and LooksLikeUserSigs lets a caller pick this
 * parser over the sigs.dat one.
 */
#include "evo2/tools/user_sigs.h"

#include <algorithm>
#include <array>

#include "pe/pe_image.h"

namespace evo2 {

namespace {

// Spaces and tabs go from both ends, and a trailing '\r' also goes, so lines from CRLF text parse
// like LF ones. A leading '\r' is kept.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Only ASCII letters are folded. Strings of different lengths never compare equal.
bool EqualsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Returns -1 for anything that is not a hex digit, including '?'; callers test for '?' themselves.
int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Splits `text` into lines without their line ends.
template <typename Visit>
bool ForEachLine(std::string_view text, Visit visit) {
    // Lines are numbered from 1, for error messages.
    int number = 0;
    // Empty text visits nothing, and a final '\n' adds no empty last line, because `at` then
    // equals the size and the loop ends.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        // A visitor returning false stops the walk and makes ForEachLine return false.
        if (!visit(++number, text.substr(at, end - at))) return false;
        at = end + 1;
    }
    return true;
}

std::string LineError(int line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}

// The items of a signature value into `out`; a message when one is bad.
std::string ParseItems(std::string_view value, UserSignature& out) {
    // Whitespace is dropped before pairing, so "60BE" and "60 BE" give the same items and "6 0"
    // reads as 60.
    std::string compact;
    for (char c : value)
        if (c != ' ' && c != '\t') compact += c;
    if (compact.empty()) return "the signature is empty";
    if (compact.size() % 2) return "the signature has an odd number of digits";
    for (size_t i = 0; i < compact.size(); i += 2) {
        char high = compact[i], low = compact[i + 1];
        int h = Nibble(high), l = Nibble(low);
        // Each character of a pair must be a hex digit or '?'.
        if ((h < 0 && high != '?') || (l < 0 && low != '?')) {
            // Built by appending: g++ 12 warns falsely on a chain of + here.
            std::string message = "\"";
            message.append(compact, i, 2).append("\" is not a hex byte, ?? or a nibble like 4?");
            return message;
        }
        out.values.push_back(static_cast<uint8_t>((h < 0 ? 0 : h << 4) | (l < 0 ? 0 : l)));
        out.masks.push_back(static_cast<uint8_t>((h < 0 ? 0 : 0xF0) | (l < 0 ? 0 : 0x0F)));
    }
    return {};
}

// The bounds test is split so that `bytes.size() - at` is only computed when it cannot wrap
// around. A pattern must fit entirely inside `bytes`.
bool MatchesAt(const UserSignature& s, std::span<const uint8_t> bytes, size_t at) {
    if (at > bytes.size() || s.values.size() > bytes.size() - at) return false;
    for (size_t i = 0; i < s.values.size(); ++i)
        if ((bytes[at + i] & s.masks[i]) != s.values[i]) return false;
    return true;
}

}  // namespace

// Any line that begins with "<<BEGIN>>" makes the whole text a no, even if a signature line came
// before it. That line is checked before trimming, so it must start at column 0.
bool LooksLikeUserSigs(std::string_view text) {
    bool signature = false;
    ForEachLine(text, [&](int, std::string_view line) {
        if (line.starts_with("<<BEGIN>>")) {
            signature = false;
            return false;
        }
        std::string_view t = Trim(line);
        size_t equals = t.find('=');
        if (equals != std::string_view::npos &&
            EqualsFolded(Trim(t.substr(0, equals)), "signature"))
            signature = true;
        return true;
    });
    return signature;
}

UserSigs ParseUserSigs(std::string_view text) {
    UserSigs sigs;
    // Points at the last element of sigs.signatures. It is reset after every push_back, so a
    // reallocation never leaves it dangling.
    UserSignature* current = nullptr;
    bool hasSignature = false;
    std::string error;
    // Checks the section being closed. A [Name] that never got a signature line is an error at
    // that name's own line.
    auto finish = [&](int line) {
        if (current && !hasSignature) {
            error = LineError(current->line, "[" + current->name + "] has no signature");
            return false;
        }
        (void)line;
        return true;
    };
    bool ok = ForEachLine(text, [&](int number, std::string_view raw) {
        // The length is measured before trimming, so padding counts toward kUserMaxLine.
        if (raw.size() > kUserMaxLine) {
            error =
                LineError(number, "longer than " + std::to_string(kUserMaxLine) + " characters");
            return false;
        }
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') return true;
        if (line.front() == '[') {
            // The last ']' closes the name, so "[a]b]" names "a]b" and anything after it is
            // ignored.
            size_t close = line.rfind(']');
            if (close == std::string_view::npos) {
                error = LineError(number, "a name needs its closing ]");
                return false;
            }
            std::string_view name = Trim(line.substr(1, close - 1));
            if (name.empty()) {
                error = LineError(number, "an empty name");
                return false;
            }
            // The previous section is checked before the new one is appended, so its error points
            // at its own line.
            if (!finish(number)) return false;
            sigs.signatures.push_back({std::string(name), {}, {}, false, number});
            current = &sigs.signatures.back();
            hasSignature = false;
            return true;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = LineError(number, "neither [Name], key = value nor a comment");
            return false;
        }
        std::string_view key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
        bool isSignature = EqualsFolded(key, "signature"), isEp = EqualsFolded(key, "ep_only");
        if (!isSignature && !isEp) return true;  // other keys some collections carry
        if (!current) {
            error = LineError(number, std::string(key) + " before any [Name]");
            return false;
        }
        if (isSignature) {
            // A later signature line in the same section replaces the earlier pattern rather than
            // extending it, because ParseItems appends.
            current->values.clear();
            current->masks.clear();
            if (std::string bad = ParseItems(value, *current); !bad.empty()) {
                error = LineError(number, bad);
                return false;
            }
            hasSignature = true;
        } else if (EqualsFolded(value, "true")) {
            current->epOnly = true;
        } else if (EqualsFolded(value, "false")) {
            current->epOnly = false;
        } else {
            error = LineError(number, "ep_only is true or false");
            return false;
        }
        return true;
    });
    // The last section has no following [Name] to trigger the check, so it is checked here. The
    // argument is unused.
    if (ok) finish(0);
    // On any error the signatures are dropped and only the message is returned.
    if (!error.empty()) return {{}, error};
    return sigs;
}

// ep_only patterns are compared only at offset 0 of `entry`. Patterns with no fully fixed byte are
// compared only at offset 0 of the section. The rest are searched for through the anchor table.
std::vector<size_t> MatchUserSigs(const UserSigs& sigs, std::span<const uint8_t> entry,
                                  std::span<const uint8_t> firstSection) {
    std::vector<char> matched(sigs.signatures.size(), 0);
    // The others are looked for in one pass: each is filed under its first
    // fixed byte, so a position is compared only with those that can start
    // there.
    std::array<std::vector<std::pair<uint32_t, size_t>>, 256> anchors;
    bool anyAnchored = false;
    for (size_t i = 0; i < sigs.signatures.size(); ++i) {
        const UserSignature& s = sigs.signatures[i];
        if (s.epOnly) {
            matched[i] = MatchesAt(s, entry, 0);
            continue;
        }
        size_t k = 0;
        while (k < s.masks.size() && s.masks[k] != 0xFF) ++k;
        if (k == s.masks.size()) {
            matched[i] = MatchesAt(s, firstSection, 0);  // no fixed byte: the first place
            continue;
        }
        anchors[s.values[k]].push_back({static_cast<uint32_t>(k), i});
        anyAnchored = true;
    }
    if (anyAnchored) {
        std::span<const uint8_t> window =
            firstSection.first(std::min(firstSection.size(), kUserSearchWindow));
        // When window[p] equals a pattern's anchor byte, the pattern is tried at p - k. With the
        // example above, 0x8D at p = 10 tries offset 8. `p >= k` keeps the start inside the
        // window, and `!matched[i]` reports each pattern once. Because MatchesAt is given the
        // window, a match must end within kUserSearchWindow.
        for (size_t p = 0; p < window.size(); ++p)
            for (const auto& [k, i] : anchors[window[p]])
                if (!matched[i] && p >= k && MatchesAt(sigs.signatures[i], window, p - k))
                    matched[i] = 1;
    }
    std::vector<size_t> out;
    // Walking `matched` by index keeps the result in file order, whatever order the scan found the
    // matches in.
    for (size_t i = 0; i < matched.size(); ++i)
        if (matched[i]) out.push_back(i);
    return out;
}

// Relies on `matches` being in file order. Only a strictly longer pattern replaces the current
// best, so on equal lengths the earlier pattern stays. A 4-byte ep_only match beats a 10-byte
// match elsewhere, because the ep_only test comes first.
size_t BestUserMatch(const UserSigs& sigs, std::span<const size_t> matches) {
    size_t best = std::string_view::npos;
    for (size_t i : matches) {
        if (best == std::string_view::npos) {
            best = i;
            continue;
        }
        const UserSignature &s = sigs.signatures[i], &b = sigs.signatures[best];
        if (s.epOnly != b.epOnly ? s.epOnly : s.values.size() > b.values.size()) best = i;
    }
    return best;
}

// Returns an empty span when there are no sections or the first section cannot be got, so only
// ep_only and offset-0 checks can then match.
std::span<const uint8_t> FirstSectionBytes(const PE::CPortableExecutable& pe) {
    const PE::CSection* first = pe.SectionCount() ? pe.SectionAt(0) : nullptr;
    return first ? first->Data() : std::span<const uint8_t>{};
}

}  // namespace evo2
