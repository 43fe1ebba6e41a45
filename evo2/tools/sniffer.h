// The PE sniffer: names the compiler, linker or packer of the open file by
// comparing the bytes at its entry point with the signatures of sigs.dat.
//
// sigs.dat is text. Everything up to and including the first line beginning
// with "<<BEGIN>>" is a free header. After it every line of the form
//   [NAME=PATTERN]
// is a signature: PATTERN is a run of two-character items, two upper-case
// hexadecimal digits for a byte that must match or "::" for any byte. The
// first signature that matches wins; other lines are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {
class Messages;
}

namespace evo2 {

class TEditor;
struct Tdocinfo;

enum class SniffOutcome {
    Match,        // a signature matched; `name` is its name
    Unknown,      // no signature matched
    NoBegin,      // the file has no "<<BEGIN>>" line
    InvalidData,  // a pattern holds a character that is not part of an item
};

struct SniffResult {
    SniffOutcome outcome = SniffOutcome::Unknown;
    std::string name;  // the matching signature's name, whole
    // Which line of the file decided the outcome (1-based, the pieces of a
    // cut line counted as lines; 0 when none did): the matching signature or
    // the one with the bad character.
    int line = 0;

    // The assembler message the window shows for it.
    std::string Text() const;
};

// The signature file's contents against `entry`: the bytes from the entry
// point to the end of its section's raw data (empty when it has none).
SniffResult Sniff(std::string_view signatures, std::span<const uint8_t> entry);

// Reads the signature file at `path` and sniffs `entry`; nullopt when the
// file cannot be read.
std::optional<SniffResult> SniffWithFile(const std::string& path, std::span<const uint8_t> entry);

inline constexpr const char* kSigsCannotOpen = "Can't open sigs.dat :(";

// FUNC_PE_SNIFF on the open document: its verdict becomes the assembler
// message and the view is refreshed; a missing signature file is reported
// in a warning box and changes nothing.
void PeSniff(Tdocinfo& doc, TEditor& editor, platform::Messages& messages,
             const std::string& sigsPath);

}  // namespace evo2
