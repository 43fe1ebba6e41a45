/*
 * Holds the argument splitting, number parsing, terminal escaping and error reporting that every
 * subcommand shares. A command first runs SplitArgs, then reads its options from the ParsedArgs
 * and parses their values with ParseCount, ParseHexAddress, DialectOption or IsaOption. Every
 * failure message goes through Failure, so each one is a single line on stderr, prefixed "evo
 * NAME: " and passed through Printable. BadArguments adds the usage and returns 2; the other
 * reporters return 3. File and stdin reads both stop at kMaxInputBytes.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "base/hex.h"

namespace cli {

// Switches are matched first, then options, then the dash test, so a lone "-" becomes positional.
// The word after an option is taken as its value even if it starts with a dash. A repeated option
// keeps its last value. All views point into args, so ParsedArgs must not outlive them.
std::optional<std::string> SplitArgs(Args args, std::initializer_list<std::string_view> options,
                                     size_t maxPositional, ParsedArgs& out,
                                     std::initializer_list<std::string_view> switches) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (std::find(switches.begin(), switches.end(), arg) != switches.end()) {
            out.switches.insert(arg);
        } else if (std::find(options.begin(), options.end(), arg) != options.end()) {
            if (i + 1 == args.size()) return std::string(arg) + " needs a value";
            out.values[arg] = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + std::string(arg) + "'";
        } else if (out.positional.size() == maxPositional) {
            return "unexpected argument '" + std::string(arg) + "'";
        } else {
            out.positional.push_back(arg);
        }
    }
    return std::nullopt;
}

// "0x" alone is only two characters, so it falls through to the decimal loop and fails on the 'x'.
std::optional<uint32_t> ParseCount(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return base::ParseHexDigits(text.substr(2));
    // Ten digits at most cannot overflow uint64 (9999999999), so the range check below suffices:
    // "4294967295" passes, "4294967296" does not.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

namespace {

// The length of the UTF-8 sequence at `at` when it is well formed and no C1
// control (U+0080..U+009F); 0 otherwise.
size_t PrintableUtf8(std::string_view text, size_t at) {
    // The lead byte sets the length: F0 and up gives 4, E0 and up gives 3, anything else 2. Leads
    // below C2 (bare continuation bytes, overlong C0/C1) or above F4 give 0.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(at);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The end check comes before any continuation byte is read, so byte() never reads past text;
    // since length is at least 2, reading the second byte below is in range.
    if (lead < 0xC2 || lead > 0xF4 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    uint8_t second = byte(at + 1);
    if (lead == 0xC2 && second < 0xA0) return 0;  // C1 controls
    if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
    if (lead == 0xED && second > 0x9F) return 0;  // surrogates
    if (lead == 0xF0 && second < 0x90) return 0;  // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;  // past U+10FFFF
    return length;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A rejected sequence escapes only its lead byte, and the scan resumes at the next byte. For
    // C2 9B, C2 is refused as a C1 control and becomes \xC2; then 9B, being below C2, becomes
    // \x9B.
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (size_t length = c >= 0x80 ? PrintableUtf8(text, i) : 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            static const char kDigits[] = "0123456789ABCDEF";
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
            ++i;
        }
    }
    return out;
}

std::optional<std::vector<uint8_t>> ReadInputFile(const Command& command, const std::string& path) {
    base::ReadResult file = base::ReadRegularFile(path, kMaxInputBytes);
    // The size step is told apart so the message names the limit ("256 MB") rather than a system
    // reason.
    if (file.status.step == base::FileStep::Size) {
        Failure(command, "'%s' is larger than %s", path.c_str(), kMaxInputText);
        return std::nullopt;
    }
    if (!file.ok()) {
        FileFailure(command, path, file.status.reason.c_str());
        return std::nullopt;
    }
    return std::move(file.bytes);
}

// fread returning 0 ends the loop on both end of input and error; ferror then tells them apart.
// The limit is checked before appending, so exactly kMaxInputBytes is accepted, while one more
// byte refuses the whole input.
std::optional<std::string> ReadStandardInput(const Command& command) {
    std::string text;
    char chunk[1 << 16];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
        if (n == 0) break;
        if (text.size() + n > kMaxInputBytes) {
            Failure(command, "standard input is larger than %s; nothing done", kMaxInputText);
            return std::nullopt;
        }
        text.append(chunk, n);
    }
    if (std::ferror(stdin)) {
        Failure(command, "cannot read standard input: %s", std::strerror(errno));
        return std::nullopt;
    }
    return text;
}

std::optional<uint32_t> ParseHexAddress(std::string_view text) {
    // Either the prefix or the suffix is removed, never both: "0x401000" and "401000h" both parse
    // "401000". A lone "h" is left for ParseHexDigits.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
        text.remove_suffix(1);
    return base::ParseHexDigits(text);
}

std::optional<std::string> DialectOption(const ParsedArgs& parsed, x86::Dialect& dialect) {
    // The default is set before the lookup, so dialect is defined even when an error message is
    // returned.
    dialect = x86::Dialect::Evo2;
    auto it = parsed.values.find("--dialect");
    if (it == parsed.values.end() || it->second == "evo2") return std::nullopt;
    if (it->second == "evo1") {
        dialect = x86::Dialect::Evo1;
        return std::nullopt;
    }
    return "unknown dialect '" + std::string(it->second) + "' (evo1 or evo2)";
}

// The default is set before the lookup, so isa is defined even when an error message is returned.
std::optional<std::string> IsaOption(const ParsedArgs& parsed, x86::InstructionSet& isa) {
    isa = x86::InstructionSet::Modern;
    auto it = parsed.values.find("--isa");
    if (it == parsed.values.end() || it->second == "modern") return std::nullopt;
    if (it->second == "classic") {
        isa = x86::InstructionSet::Classic;
        return std::nullopt;
    }
    return "unknown instruction set '" + std::string(it->second) + "' (classic or modern)";
}

std::string UsageLine(const Command& command) {
    return "usage: evo " + std::string(command.name) + " " + std::string(command.usage) + "\n";
}

// The format runs twice: once on a va_copy to measure, then into the string. The copy is needed
// because the first vsnprintf consumes its list. A length of zero or an error leaves only the "evo
// NAME: " prefix.
int Failure(const Command& command, const char* format, ...) {
    std::string line = "evo " + std::string(command.name) + ": ";
    std::va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        size_t start = line.size();
        line.resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(line.data() + start, static_cast<size_t>(length) + 1, format, args);
        line.pop_back();  // the terminator vsnprintf wrote
    }
    va_end(args);
    // The newline is added after Printable, which would otherwise turn it into \x0A.
    line = Printable(line) + '\n';
    std::fputs(line.c_str(), stderr);
    return kExitFailure;
}

int FileFailure(const Command& command, const std::string& path, const char* text) {
    return Failure(command, "'%s': %s", path.c_str(), text);
}

int PeFailure(const Command& command, const std::string& path, PE::PEStatus status) {
    const char* meaning = PE::StatusMeaning(status);
    std::string text = PE::StatusText(status);
    // The meaning is appended in parentheses only when it is non-empty.
    if (*meaning) text += std::string(" (") + meaning + ")";
    return FileFailure(command, path, text.c_str());
}

int OpenFailure(const Command& command, const std::string& path, const PE::CPortableExecutable& pe,
                PE::PEStatus status) {
    // Only Unsupported uses the model's own refusal text; the literal 3 is the same value as
    // kExitFailure.
    if (status != PE::PEStatus::Unsupported) return PeFailure(command, path, status);
    FileFailure(command, path, pe.Refusal().c_str());
    return 3;
}

bool Readable(const Command& command, const std::string& path) {
    // Non-blocking: a FIFO must not wait here for a writer.
    base::OpenedFile file = base::OpenRegularFile(path);
    if (!file.status) FileFailure(command, path, file.status.reason.c_str());
    return file.status.ok();
}

bool MayReplace(const Command& command, const std::string& path, const ParsedArgs& parsed) {
    // --force skips the read-only check entirely.
    if (parsed.Has("--force") || !base::IsReadOnlyFile(path)) return true;
    FileFailure(command, path, "the file is read-only; --force replaces it");
    return false;
}

int BadArguments(const Command& command, const std::string& message) {
    Failure(command, "%s", message.c_str());
    // The usage goes to stderr after the one-line message, unlike ShowUsage in main, which writes
    // it to stdout.
    std::string usage = UsageLine(command) + std::string(command.details);
    std::fputs(usage.c_str(), stderr);
    return kExitUsage;
}

}  // namespace cli
