// The PE sniffer: names the compiler, linker or packer of the open file by
// comparing the bytes at its entry point with the signatures of sigs.dat.
//
// sigs.dat is text. Everything up to and including the first line beginning
// with "<<BEGIN>>" is a free header. After it every line of the form
//   [NAME=PATTERN]
// is a signature: PATTERN is a run of two-character items, two upper-case
// hexadecimal digits for a byte that must match or "::" for any byte. The
// first signature that matches wins; other lines are ignored.
//
// Beyond that pass: SniffImage adds what the rest of the image shows
// (pe_evidence.h) and reads users' collections in their own format
// (user_sigs.h) as well as ours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evo2/tools/pe_evidence.h"
#include "evo2/tools/user_sigs.h"

namespace platform {
class KeyValueStore;
class Messages;
}  // namespace platform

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

// Every signature that matches, in file order (for listings); the pass
// ends as Sniff's does at a bad pattern, whose result is then the last.
std::vector<SniffResult> SniffAll(std::string_view signatures, std::span<const uint8_t> entry);

// A signature file read once for many images: sigs.dat's text, or a user
// collection in the [Name] / signature = / ep_only = format.
struct SignatureFile {
    std::string text;
    bool user = false;
    UserSigs userSigs;

    static SignatureFile FromText(std::string text);
};
std::optional<SignatureFile> LoadSignatureFile(const std::string& path);

// Both stages on an image: the signature pass at the entry point, then what
// the rest of the image shows (pe_evidence.h). The verdict keeps the form
// "PE Sniff Result = NAME": a matched name gets the evidence's detail after
// "; ", and without a match the evidence alone may name the producer.
struct SniffReport {
    SniffResult first;      // the signature pass; a user collection gives Match or Unknown
    std::string userError;  // the user collection is not in its format
    Evidence evidence;
    std::string verdict;               // after "PE Sniff Result = "; empty when the pass failed
    std::vector<std::string> matches;  // every matching signature, when asked for

    bool Named() const { return !verdict.empty() && verdict != "Unknown file type"; }
    std::string Text() const;
};

// `extra` is consulted when `sigs` names nothing (evo2's user collection).
SniffReport SniffImage(const SignatureFile& sigs, const PE::CPortableExecutable& pe,
                       bool listAll = false, const SignatureFile* extra = nullptr);

// evo2's setting naming a user signature collection: the value "UserSigs"
// of the key "\Software\EVO"; empty when unset.
std::string UserSigsSetting(const platform::KeyValueStore& store);

inline constexpr const char* kSigsCannotOpen = "Can't open sigs.dat :(";

// FUNC_PE_SNIFF on the open document: its verdict becomes the assembler
// message and the view is refreshed; a missing signature file is reported
// in a warning box and changes nothing.
// `userSigsPath`, when given, names a user collection tried after it.
void PeSniff(Tdocinfo& doc, TEditor& editor, platform::Messages& messages,
             const std::string& sigsPath, const std::string& userSigsPath = {});

}  // namespace evo2
