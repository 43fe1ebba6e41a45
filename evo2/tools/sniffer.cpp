#include "evo2/tools/sniffer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/files.h"
#include "evo2/editor/document.h"
#include "evo2/editor/editor.h"
#include "platform/messages.h"

namespace evo2 {

namespace {

// The file is read in pieces of at most this many characters, each a line.
constexpr size_t kPieceSize = 1022;
constexpr size_t kMaxNameSize = 255;
constexpr size_t kShownNameSize = 49;
constexpr size_t kMaxPatternItems = kPieceSize / 2;
// A signature file is a few kilobytes; anything far larger is not one.
constexpr uint64_t kMaxSigsSize = 64ull << 20;

// Gives the next piece of `text` from `at` as a text-mode line read would:
// up to and including a line end, at most kPieceSize characters. A piece
// that runs into the end of the file unfinished ends the reading and is not
// used; false then.
bool NextPiece(std::string_view text, size_t& at, std::string_view& piece) {
    std::string_view rest = text.substr(at, kPieceSize);
    size_t end = rest.find('\n');
    // A full piece stops before the end of the file is looked for.
    if (end == std::string_view::npos && rest.size() < kPieceSize) return false;
    size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    piece = rest.substr(0, length);
    at += length;
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
    return true;
}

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
    for (size_t i = 0; i < text.size() && text[i] != ']'; i += 2) {
        char first = text[i], second = i + 1 < text.size() ? text[i + 1] : '\0';
        if (first == ':' && second == ':') {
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
    if (pattern.size > entry.size()) return false;
    for (size_t i = 0; i < pattern.size; ++i)
        if ((entry[i] & pattern.masks[i]) != pattern.values[i]) return false;
    return true;
}

}  // namespace

std::string SniffResult::Text() const {
    switch (outcome) {
        case SniffOutcome::Match:
            return "No ASM Error - PE Sniff Result = " + name.substr(0, kShownNameSize);
        case SniffOutcome::Unknown:
            return "No ASM Error - PE Sniff Result = Unknown file type";
        case SniffOutcome::NoBegin:
            return "No ASM Error - PE Sniff FAIL - Error reading sigfile.";
        case SniffOutcome::InvalidData:
            return "No ASM Error - PE Sniff FAIL - Invalid data found in sigfile.";
    }
    return {};
}

SniffResult Sniff(std::string_view signatures, std::span<const uint8_t> entry) {
    size_t at = 0;
    int line = 0;
    std::string_view piece;
    for (;;) {
        if (!NextPiece(signatures, at, piece)) return {SniffOutcome::NoBegin, {}, 0};
        ++line;
        if (piece.starts_with("<<BEGIN>>")) break;
    }
    Pattern pattern;
    while (NextPiece(signatures, at, piece)) {
        ++line;
        if (!piece.starts_with('[')) continue;
        size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        if (!ParsePattern(piece.substr(equals + 1), pattern))
            return {SniffOutcome::InvalidData, {}, line};
        if (Matches(pattern, entry)) {
            std::string_view name = piece.substr(1, std::min(equals - 1, kMaxNameSize));
            return {SniffOutcome::Match, std::string(name), line};
        }
    }
    return {SniffOutcome::Unknown, {}, 0};
}

std::optional<SniffResult> SniffWithFile(const std::string& path, std::span<const uint8_t> entry) {
    base::ReadResult file = base::ReadRegularFile(path, kMaxSigsSize);
    if (!file.ok()) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    return Sniff(text, entry);
}

void PeSniff(Tdocinfo& doc, TEditor& editor, platform::Messages& messages,
             const std::string& sigsPath) {
    std::span<const uint8_t> entry =
        doc.Pe().BytesOfRva(doc.NtHeaders.OptionalHeader.AddressOfEntryPoint);
    std::optional<SniffResult> result = SniffWithFile(sigsPath, entry);
    if (!result) {
        messages.Show(platform::MessageIcon::Warning, kSigsCannotOpen);
        return;
    }
    // The message holds at most 99 characters.
    std::snprintf(doc.AsmMessage, 100, "%s", result->Text().c_str());
    editor.Refresh();
}

}  // namespace evo2
