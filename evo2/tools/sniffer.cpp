/*
 * Runs the sigs.dat signature pass over the bytes at a PE image's entry point and builds the
 * message the editor shows. NextPiece cuts the text into line-like pieces; Pass skips to the
 * "<<BEGIN>>" line, then parses each "[NAME=PATTERN]" line with ParsePattern and tests it with
 * Matches. Sniff keeps only the first result, while SniffAll goes on to collect every match.
 * SniffImage runs one pass per signature file through PassOf, which also handles user collections,
 * tries the extra file only when the first names nothing, and then adds the image's evidence to
 * form the verdict. PeSniff loads the files, calls SniffImage and writes the report's text into
 * the document's assembler message.
 */
#include "evo2/tools/sniffer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/files.h"
#include "evo2/editor/document.h"
#include "evo2/editor/editor.h"
#include "pe/pe_image.h"
#include "platform/key_value_store.h"
#include "platform/messages.h"

namespace evo2 {

namespace {

// The file is read in pieces of at most this many characters, each a line.
constexpr size_t kPieceSize = 1022;
// Longer names are cut to this many characters when a match is recorded.
constexpr size_t kMaxNameSize = 255;
// Only this many characters of a name reach the shown message, in both SniffResult::Text and the
// verdict.
constexpr size_t kShownNameSize = 49;
// At most 511 items. A piece holds at most 1022 characters, and '[' and '=' come before the
// pattern, so the pattern has at most 1020 characters, or 510 items. The arrays of Pattern
// therefore never overflow.
constexpr size_t kMaxPatternItems = kPieceSize / 2;
// A signature file is a few kilobytes; anything far larger is not one.
constexpr uint64_t kMaxSigsSize = 64ull << 20;

// Gives the next piece of `text` from `at` as a text-mode line read would:
// up to and including a line end, at most kPieceSize characters. A piece
// that runs into the end of the file unfinished ends the reading and is not
// used; false then.
bool NextPiece(std::string_view text, size_t& at, std::string_view& piece) {
    // When `at` has reached the end, `rest` is empty, so no line end is found and the size is
    // below kPieceSize. The function then returns false, which ends every loop over the pieces.
    std::string_view rest = text.substr(at, kPieceSize);
    size_t end = rest.find('\n');
    // A full piece stops before the end of the file is looked for.
    if (end == std::string_view::npos && rest.size() < kPieceSize) return false;
    // A line of 1500 characters with no line end among its first 1022 gives a piece of exactly
    // 1022 characters. Its remaining 478 characters then come back as the next piece.
    size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    piece = rest.substr(0, length);
    at += length;
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
    return true;
}

// Accepts only upper-case letters, so an item such as "ab" makes the pattern invalid.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Pattern {
    std::array<uint8_t, kMaxPatternItems> values{};
    std::array<uint8_t, kMaxPatternItems> masks{};
    size_t size = 0;
};

// The items of `text` up to "]" or its end; false at a character that is
// neither part of "::" nor a hexadecimal digit.
bool ParsePattern(std::string_view text, Pattern& out) {
    out.size = 0;
    // A "]" is recognised only where an item would begin. In "55]" the loop stops after one item,
    // but in "5]" the "]" becomes a second digit and fails. A trailing odd character pairs with
    // '\0' and also fails. An empty pattern has size 0 and matches any entry.
    for (size_t i = 0; i < text.size() && text[i] != ']'; i += 2) {
        char first = text[i], second = i + 1 < text.size() ? text[i + 1] : '\0';
        if (first == ':' && second == ':') {
            // A zero mask turns every entry byte into 0 before the comparison, so any byte matches
            // here.
            out.values[out.size] = 0;
            out.masks[out.size] = 0;
        } else {
            int high = HexDigit(first), low = HexDigit(second);
            if (high < 0 || low < 0) return false;
            out.values[out.size] = static_cast<uint8_t>(high << 4 | low);
            out.masks[out.size] = 0xFF;
        }
        ++out.size;
    }
    return true;
}

bool Matches(const Pattern& pattern, std::span<const uint8_t> entry) {
    // A pattern longer than the bytes left in the section never matches. For example, 4 items
    // against 3 entry bytes gives false.
    if (pattern.size > entry.size()) return false;
    for (size_t i = 0; i < pattern.size; ++i)
        if ((entry[i] & pattern.masks[i]) != pattern.values[i]) return false;
    return true;
}

}  // namespace

std::string SniffResult::Text() const {
    switch (outcome) {
        case SniffOutcome::Match:
            // Only the first kShownNameSize characters of the name are shown.
            return "No ASM Error - PE Sniff Result = " + name.substr(0, kShownNameSize);
        case SniffOutcome::Unknown:
            return "No ASM Error - PE Sniff Result = Unknown file type";
        case SniffOutcome::NoBegin:
            return "No ASM Error - PE Sniff FAIL - Error reading sigfile.";
        case SniffOutcome::InvalidData:
            return "No ASM Error - PE Sniff FAIL - Invalid data found in sigfile.";
    }
    // Reached only for a value outside the enum.
    return {};
}

namespace {

// The signature pass; `all` goes on after a match and collects every one.
std::vector<SniffResult> Pass(std::string_view signatures, std::span<const uint8_t> entry,
                              bool all) {
    std::vector<SniffResult> results;
    size_t at = 0;
    int line = 0;
    std::string_view piece;
    for (;;) {
        // A file without a "<<BEGIN>>" line gives a single NoBegin result. An unfinished last line
        // shorter than a piece is never read, so a "<<BEGIN>>" there also counts as missing.
        if (!NextPiece(signatures, at, piece)) return {{SniffOutcome::NoBegin, {}, 0}};
        ++line;
        // Any line that begins with the marker counts, whatever follows it. Header lines are
        // counted in `line` too.
        if (piece.starts_with("<<BEGIN>>")) break;
    }
    Pattern pattern;
    while (NextPiece(signatures, at, piece)) {
        ++line;
        if (!piece.starts_with('[')) continue;
        size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        // The first bad pattern ends the pass. Matches already collected by SniffAll stay, with
        // the InvalidData result last.
        if (!ParsePattern(piece.substr(equals + 1), pattern)) {
            results.push_back({SniffOutcome::InvalidData, {}, line});
            return results;
        }
        if (Matches(pattern, entry)) {
            // The name is everything between "[" and the first "=". For "[UPX=60E8]", `equals` is
            // 4, so the name is the 3 characters "UPX".
            std::string_view name = piece.substr(1, std::min(equals - 1, kMaxNameSize));
            results.push_back({SniffOutcome::Match, std::string(name), line});
            if (!all) return results;
        }
    }
    return results;
}

}  // namespace

SniffResult Sniff(std::string_view signatures, std::span<const uint8_t> entry) {
    std::vector<SniffResult> results = Pass(signatures, entry, false);
    // No result means no signature matched. Otherwise the front is the first match, or the NoBegin
    // or InvalidData failure.
    return results.empty() ? SniffResult{SniffOutcome::Unknown, {}, 0} : results.front();
}

std::vector<SniffResult> SniffAll(std::string_view signatures, std::span<const uint8_t> entry) {
    return Pass(signatures, entry, true);
}

// Exactly one of `text` and `userSigs` is filled, chosen by LooksLikeUserSigs.
SignatureFile SignatureFile::FromText(std::string text) {
    SignatureFile file;
    if (LooksLikeUserSigs(text)) {
        file.user = true;
        file.userSigs = ParseUserSigs(text);
    } else {
        file.text = std::move(text);
    }
    return file;
}

std::optional<SignatureFile> LoadSignatureFile(const std::string& path) {
    // Reading is capped at kMaxSigsSize. Any read failure gives nullopt, which PeSniff reports as
    // a warning.
    base::ReadResult file = base::ReadRegularFile(path, kMaxSigsSize);
    if (!file.ok()) return std::nullopt;
    return SignatureFile::FromText(std::string(file.bytes.begin(), file.bytes.end()));
}

namespace {

// One signature file's pass over the image: its first result, and every
// matching name when asked for.
SniffResult PassOf(const SignatureFile& sigs, const PE::CPortableExecutable& pe,
                   std::span<const uint8_t> entry, bool listAll, SniffReport& report) {
    if (sigs.user) {
        // A collection that failed to parse gives InvalidData and passes its error on through the
        // report.
        if (!sigs.userSigs.error.empty()) {
            report.userError = sigs.userSigs.error;
            return {SniffOutcome::InvalidData, {}, 0};
        }
        // MatchUserSigs yields indices into `signatures`. When listing, every matching name is
        // recorded before the best one is chosen.
        std::vector<size_t> matches = MatchUserSigs(sigs.userSigs, entry, FirstSectionBytes(pe));
        if (listAll)
            for (size_t i : matches) report.matches.push_back(sigs.userSigs.signatures[i].name);
        size_t best = BestUserMatch(sigs.userSigs, matches);
        // BestUserMatch returns npos when there is nothing to pick, which is treated as no match.
        if (best == std::string_view::npos) return {SniffOutcome::Unknown, {}, 0};
        const UserSignature& s = sigs.userSigs.signatures[best];
        return {SniffOutcome::Match, s.name, s.line};
    }
    if (!listAll) return Sniff(sigs.text, entry);
    std::vector<SniffResult> all = SniffAll(sigs.text, entry);
    for (const SniffResult& r : all)
        if (r.outcome == SniffOutcome::Match) report.matches.push_back(r.name);
    // The all-results pass gives the same first result that Sniff would.
    if (all.empty()) return {SniffOutcome::Unknown, {}, 0};
    return all.front();  // what Sniff gives
}

}  // namespace

SniffReport SniffImage(const SignatureFile& sigs, const PE::CPortableExecutable& pe, bool listAll,
                       const SignatureFile* extra) {
    SniffReport report;
    std::span<const uint8_t> entry = pe.BytesOfRva(pe.EntryPoint());
    report.first = PassOf(sigs, pe, entry, listAll, report);
    // The extra file is tried only when nothing matched, not when the first pass failed with
    // NoBegin or InvalidData.
    if (report.first.outcome == SniffOutcome::Unknown && extra) {
        SniffReport second;
        SniffResult result = PassOf(*extra, pe, entry, listAll, second);
        if (result.outcome == SniffOutcome::Match) report.first = result;
        // The first pass cannot have set userError here, because that would have made its outcome
        // InvalidData. So copying the second report's error overwrites nothing.
        report.userError = second.userError;
        // An error in the extra collection returns before any evidence is gathered. `first` stays
        // Unknown, and Text shows the error.
        if (!report.userError.empty()) return report;
        report.matches.insert(report.matches.end(), second.matches.begin(), second.matches.end());
    }
    // A failed pass leaves `verdict` empty, so Text falls back to the pass's own failure message.
    if (report.first.outcome != SniffOutcome::Match &&
        report.first.outcome != SniffOutcome::Unknown)
        return report;
    report.evidence = GatherEvidence(pe);
    if (report.first.outcome == SniffOutcome::Match) {
        std::string name = report.first.name.substr(0, kShownNameSize);
        std::string detail = EvidenceDetail(report.evidence, name);
        // For example, the name "UPX" with the detail "x" gives "UPX; x". An empty detail leaves
        // the name alone.
        report.verdict = detail.empty() ? name : name + "; " + detail;
    } else {
        // Without a match, the evidence alone may name the producer.
        report.verdict = EvidenceVerdict(report.evidence);
        if (report.verdict.empty()) report.verdict = "Unknown file type";
    }
    return report;
}

std::string SniffReport::Text() const {
    // A user collection error outranks any verdict.
    if (!userError.empty()) return "No ASM Error - PE Sniff FAIL - sigfile " + userError;
    if (verdict.empty()) return first.Text();
    return "No ASM Error - PE Sniff Result = " + verdict;
}

std::string UserSigsSetting(const platform::KeyValueStore& store) {
    // A missing value reads as "", which PeSniff takes as no user collection.
    return store.ReadString("\\Software\\EVO", "UserSigs").value_or("");
}

void PeSniff(Tdocinfo& doc, TEditor& editor, platform::Messages& messages,
             const std::string& sigsPath, const std::string& userSigsPath) {
    std::optional<SignatureFile> sigs = LoadSignatureFile(sigsPath);
    if (!sigs) {
        messages.Show(platform::MessageIcon::Warning, kSigsCannotOpen);
        return;
    }
    std::optional<SignatureFile> user;
    // A user collection that cannot be read is skipped without a message.
    if (!userSigsPath.empty()) user = LoadSignatureFile(userSigsPath);
    // Names are never listed here; only the report's text is used.
    SniffReport report = SniffImage(*sigs, doc.Pe(), false, user ? &*user : nullptr);
    // The message holds at most 99 characters.
    std::snprintf(doc.AsmMessage, 100, "%s", report.Text().c_str());
    // Redraws the view so that the new message appears.
    editor.Refresh();
}

}  // namespace evo2
