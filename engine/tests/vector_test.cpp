// Runs the decoder vectors in vectors/*.txt: one case per line,
//
//   dialect [mode] [Switch[=N] ...] | bytes | [@ADDR] [avail=N] | field=value ...
//
// dialect  evo1 or evo2.
// isa      classic (default) or modern.
// mode     full (default), analysis, length, or preceding (FindPrecedingInstruction).
// Switch   a DisplayOptions field name, on (1) or set to N.
// bytes    hex bytes separated by spaces, "-" for none.
// @ADDR    hex address of the first byte (default 0); for preceding the block base.
// avail=N  decimal count handed to the decoder (default: all bytes); the bytes
//          live in a heap buffer of exactly that size so a sanitizer sees any
//          read past it.
// preceding also takes at=ADDR (hex), count=N (decimal), size=N (decimal block
//          size, default all bytes) and null (no block).
//
// Expected fields, only those listed are checked:
//   len mem prefixes scale relocoff relocsize  decimal
//   type jump table addr imm result            hex
//   zero                                       0 or 1
//   err                                        decimal or a DecodeError name
//   warn                                       WarningFlag names joined by |, or none
//   text hex remark                            "quoted" (\" and \\ escapes) or bare
// Anything else fails the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/decoder.h"

namespace {

using x86::DecodedInstruction;
using x86::DisplayOptions;

// One entry per field a vector line can check; kFields maps its key to an entry, and NumberOf or
// TextOf reads that field from the decoded record. Result is the only field allowed in preceding
// cases and is refused in all others, as ParseExpectations enforces.
enum class Field {
    Length,
    Text,
    HexDump,
    Remark,
    CommandType,
    MemorySize,
    PrefixCount,
    IndexScale,
    JumpTarget,
    JumpTableBase,
    AddressConstant,
    ImmediateConstant,
    HasZeroConstant,
    RelocOffset,
    RelocSize,
    ErrorCode,
    WarningFlags,
    Result,
};

// Says how a value is parsed from the line and how Show prints it on failure: Hex in uppercase
// hex, Warnings as names joined by |, every other numeric base in decimal; String values are
// compared as text and never pass through Show.
enum class Base { Decimal, Hex, Bool, Error, Warnings, String };

struct FieldSpec {
    const char* key;
    Field field;
    Base base;
};

// Keys are matched exactly with find_if, and an unlisted key throws in ParseExpectations, so a new
// field needs an entry here, a Field value and a case in NumberOf or TextOf.
constexpr FieldSpec kFields[] = {
    {"len", Field::Length, Base::Decimal},
    {"text", Field::Text, Base::String},
    {"hex", Field::HexDump, Base::String},
    {"remark", Field::Remark, Base::String},
    {"type", Field::CommandType, Base::Hex},
    {"mem", Field::MemorySize, Base::Decimal},
    {"prefixes", Field::PrefixCount, Base::Decimal},
    {"scale", Field::IndexScale, Base::Decimal},
    {"jump", Field::JumpTarget, Base::Hex},
    {"table", Field::JumpTableBase, Base::Hex},
    {"addr", Field::AddressConstant, Base::Hex},
    {"imm", Field::ImmediateConstant, Base::Hex},
    {"zero", Field::HasZeroConstant, Base::Bool},
    {"relocoff", Field::RelocOffset, Base::Decimal},
    {"relocsize", Field::RelocSize, Base::Decimal},
    {"err", Field::ErrorCode, Base::Error},
    {"warn", Field::WarningFlags, Base::Warnings},
    {"result", Field::Result, Base::Hex},
};

struct NamedValue {
    const char* name;
    uint32_t value;
};

// err takes one of these names or a decimal number; the names are not combined, because ParseNamed
// treats errors as a single value, not flags.
constexpr NamedValue kErrors[] = {
    {"None", x86::ErrorNone},
    {"UnknownCommand", x86::UnknownCommand},
    {"CrossesBlockEnd", x86::CrossesBlockEnd},
    {"UndefinedSegment", x86::UndefinedSegment},
    {"RegisterNotAllowed", x86::RegisterNotAllowed},
    {"MemoryNotAllowed", x86::MemoryNotAllowed},
    {"Internal", x86::Internal},
};

// warn values are the OR of these names; Show walks this table in order, so a failure lists the
// names in this order whatever order the line used.
constexpr NamedValue kWarnings[] = {
    {"FarTransfer", x86::WarnFarTransfer},
    {"SegmentChange", x86::WarnSegmentChange},
    {"Privileged", x86::WarnPrivileged},
    {"Io", x86::WarnIo},
    {"ShiftRange", x86::WarnShiftRange},
    {"ExtraPrefix", x86::WarnExtraPrefix},
    {"Lock", x86::WarnLock},
    {"StackAlign", x86::WarnStackAlign},
    {"Win9xHazard", x86::WarnWin9xHazard},
    {"CpuHazard", x86::WarnCpuHazard},
};

// The member pointer lets ParseSetup set any int32_t field of DisplayOptions by name: a bare name
// stores 1, Name=N stores N.
struct Switch {
    const char* name;
    int32_t DisplayOptions::*member;
};

// isa is not a switch; ParseSetup reads the words classic and modern itself.
constexpr Switch kSwitches[] = {
    {"IdealBrackets", &DisplayOptions::IdealBrackets},
    {"LowerCase", &DisplayOptions::LowerCase},
    {"TabAfterMnemonic", &DisplayOptions::TabAfterMnemonic},
    {"SpaceAfterComma", &DisplayOptions::SpaceAfterComma},
    {"ShowDefaultSegment", &DisplayOptions::ShowDefaultSegment},
    {"ShowMemorySize", &DisplayOptions::ShowMemorySize},
    {"ShowNear", &DisplayOptions::ShowNear},
    {"ShortStringForms", &DisplayOptions::ShortStringForms},
    {"SizeSuffixMode", &DisplayOptions::SizeSuffixMode},
    {"QuietFarAndSegment", &DisplayOptions::QuietFarAndSegment},
    {"DecodeVxdCalls", &DisplayOptions::DecodeVxdCalls},
    {"QuietPrivileged", &DisplayOptions::QuietPrivileged},
    {"QuietIo", &DisplayOptions::QuietIo},
    {"QuietShiftRange", &DisplayOptions::QuietShiftRange},
    {"QuietExtraPrefix", &DisplayOptions::QuietExtraPrefix},
    {"QuietLock", &DisplayOptions::QuietLock},
    {"QuietStackAlign", &DisplayOptions::QuietStackAlign},
    {"IgnoreWin9xHazards", &DisplayOptions::IgnoreWin9xHazards},
};

// number holds the parsed value for every numeric base and text for String; the whole spec is kept
// so the check knows how to read and show the field.
struct Expectation {
    FieldSpec spec;
    uint32_t number = 0;
    std::string text;
};

// One vector line. The defaults follow the format: evo2, full mode, address 0, an unset available
// meaning all bytes and an unset blockSize meaning the available count.
struct Case {
    std::string name;      // gtest-safe: file stem and line number
    std::string location;  // file:line
    std::string line;
    // Parse failures are stored here instead of thrown from LoadCases, so one bad line fails only
    // its own case and the other lines still run.
    std::string error;  // a malformed line fails its case with this message
    x86::Dialect dialect = x86::Dialect::Evo2;
    x86::DecodeMode mode = x86::FullText;
    bool preceding = false;
    DisplayOptions options;
    std::vector<uint8_t> bytes;
    uint32_t address = 0;
    std::optional<uint32_t> available;
    uint32_t at = 0;
    int count = 0;
    std::optional<uint32_t> blockSize;
    bool nullBlock = false;
    std::vector<Expectation> expected;
};

// Thrown by the parse helpers with a message for the failing case; LoadCases also catches any
// std::exception, such as one from std::stoull.
struct ParseError {
    std::string message;
};

// Casting to unsigned char keeps std::isspace defined for bytes above 0x7F.
std::string Trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// Splits on any run of whitespace; an empty or blank string gives no words.
std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Base is 16 or 10. A leading minus is allowed only in decimal and wraps to two's complement, so
// "-5" gives 0xFFFFFFFB. Leading zeros are dropped first, so "0FFFFFFF0" becomes eight hex digits
// and passes the length limit, and "000" becomes "0".
uint32_t ParseNumber(const std::string& s, int base, const std::string& what) {
    if (s.empty()) throw ParseError{"empty " + what};
    bool negative = base == 10 && s[0] == '-';
    std::string digits = negative ? s.substr(1) : s;
    // Numbers may carry the engine's leading 0 (0FFFFFFF0).
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    // At most 8 hex or 10 decimal digits keeps std::stoull from overflowing; a 10-digit decimal
    // such as 4294967296 still passes here and is caught by the range check below.
    if (digits.empty() || digits.size() > (base == 16 ? 8u : 10u))
        throw ParseError{"bad " + what + " '" + s + "'"};
    for (char c : digits)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                         : std::isdigit(static_cast<unsigned char>(c))))
            throw ParseError{"bad " + what + " '" + s + "'"};
    unsigned long long v = std::stoull(digits, nullptr, base);
    if (v > 0xFFFFFFFFull) throw ParseError{what + " out of range '" + s + "'"};
    // Negation is done in long long before narrowing, so "-1" yields 0xFFFFFFFF.
    return negative ? static_cast<uint32_t>(-static_cast<long long>(v)) : static_cast<uint32_t>(v);
}

// Without flags, a leading digit means a decimal number and anything else must be one name. With
// flags, "none" is 0 and otherwise the text splits at each | and the names' values are ORed:
// "Io|Lock" gives WarnIo | WarnLock. A flags value never takes the numeric path, so "3" throws as
// an unknown name, and an empty name between two bars throws too.
uint32_t ParseNamed(const std::string& s, const NamedValue* table, size_t n, bool flags,
                    const std::string& what) {
    if (!flags && !s.empty() && std::isdigit(static_cast<unsigned char>(s[0])))
        return ParseNumber(s, 10, what);
    if (flags && s == "none") return 0;
    uint32_t value = 0;
    std::string rest = s;
    while (true) {
        size_t bar = flags ? rest.find('|') : std::string::npos;
        std::string name = rest.substr(0, bar);
        const NamedValue* found =
            std::find_if(table, table + n, [&](const NamedValue& v) { return name == v.name; });
        if (found == table + n) throw ParseError{"unknown " + what + " '" + name + "'"};
        value |= found->value;
        if (bar == std::string::npos) break;
        rest = rest.substr(bar + 1);
    }
    return value;
}

// Splits "key=value key=\"quoted value\" ..." into pairs.
std::vector<std::pair<std::string, std::string>> KeyValues(const std::string& s) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t i = 0;
    while (true) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i == s.size()) break;
        size_t eq = s.find('=', i);
        size_t space = s.find_first_of(" \t", i);
        if (eq == std::string::npos || (space != std::string::npos && space < eq))
            throw ParseError{"expected key=value at '" + s.substr(i) + "'"};
        std::string key = s.substr(i, eq - i);
        i = eq + 1;
        std::string value;
        if (i < s.size() && s[i] == '"') {
            ++i;
            while (true) {
                if (i == s.size()) throw ParseError{"unterminated string for " + key};
                char c = s[i++];
                if (c == '"') break;
                if (c == '\\') {
                    if (i == s.size()) throw ParseError{"dangling escape for " + key};
                    c = s[i++];
                    if (c != '"' && c != '\\') throw ParseError{"bad escape in " + key};
                }
                value += c;
            }
            if (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
                throw ParseError{"text after closing quote of " + key};
        } else {
            size_t end = s.find_first_of(" \t", i);
            if (end == std::string::npos) end = s.size();
            value = s.substr(i, end - i);
            i = end;
        }
        pairs.emplace_back(key, value);
    }
    return pairs;
}

// The first word must be the dialect; after it classic or modern, at most one mode and any
// switches may come in any order, and a later isa word overrides an earlier one.
void ParseSetup(const std::string& field, Case& c) {
    std::vector<std::string> words = Words(field);
    if (words.empty()) throw ParseError{"missing dialect"};
    if (words[0] == "evo1")
        c.dialect = x86::Dialect::Evo1;
    else if (words[0] == "evo2")
        c.dialect = x86::Dialect::Evo2;
    else
        throw ParseError{"unknown dialect '" + words[0] + "'"};
    bool modeSeen = false;
    // isa is set to classic whatever DisplayOptions starts with, so a line without classic or
    // modern uses the classic set.
    c.options.isa = x86::InstructionSet::Classic;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "classic" || w == "modern") {
            c.options.isa =
                w == "modern" ? x86::InstructionSet::Modern : x86::InstructionSet::Classic;
            continue;
        }
        if (w == "full" || w == "analysis" || w == "length" || w == "preceding") {
            if (modeSeen) throw ParseError{"second mode '" + w + "'"};
            modeSeen = true;
            // preceding leaves mode at LengthOnly and only sets the flag; the preceding path calls
            // FindPrecedingInstruction and never uses mode.
            c.mode = w == "full"       ? x86::FullText
                     : w == "analysis" ? x86::Analysis
                                       : x86::LengthOnly;
            c.preceding = w == "preceding";
            continue;
        }
        size_t eq = w.find('=');
        std::string name = w.substr(0, eq);
        const Switch* sw = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                        [&](const Switch& s) { return name == s.name; });
        if (sw == std::end(kSwitches)) throw ParseError{"unknown switch or mode '" + w + "'"};
        // The switch value goes through the decimal parser, so a negative value is allowed: "-1"
        // wraps to 0xFFFFFFFF and the cast gives -1.
        c.options.*(sw->member) =
            eq == std::string::npos ? 1
                                    : static_cast<int32_t>(ParseNumber(w.substr(eq + 1), 10, name));
    }
}

// A lone "-" means zero bytes; "-" among other words fails as a byte that is not two digits long,
// and each byte must be exactly two hex digits.
void ParseBytes(const std::string& field, Case& c) {
    std::vector<std::string> words = Words(field);
    if (words.size() == 1 && words[0] == "-") return;
    if (words.empty()) throw ParseError{"missing bytes (write - for none)"};
    for (const std::string& w : words) {
        if (w.size() != 2) throw ParseError{"bad byte '" + w + "'"};
        c.bytes.push_back(static_cast<uint8_t>(ParseNumber(w, 16, "byte")));
    }
}

// Runs after ParseSetup and ParseBytes: c.preceding decides which keys are allowed (avail only
// outside preceding; at, count, size and null only inside it), and the byte count is needed for
// the avail check.
void ParsePlacement(const std::string& field, Case& c) {
    for (const std::string& w : Words(field)) {
        if (w == "-") continue;
        if (w[0] == '@') {
            c.address = ParseNumber(w.substr(1), 16, "address");
        } else if (w.rfind("avail=", 0) == 0 && !c.preceding) {
            c.available = ParseNumber(w.substr(6), 10, "avail");
        } else if (w.rfind("at=", 0) == 0 && c.preceding) {
            c.at = ParseNumber(w.substr(3), 16, "at");
        } else if (w.rfind("count=", 0) == 0 && c.preceding) {
            c.count = static_cast<int>(ParseNumber(w.substr(6), 10, "count"));
        } else if (w.rfind("size=", 0) == 0 && c.preceding) {
            c.blockSize = ParseNumber(w.substr(5), 10, "size");
        } else if (w == "null" && c.preceding) {
            c.nullBlock = true;
        } else {
            throw ParseError{"unknown placement '" + w + "'"};
        }
    }
    // The test copies `available` bytes out of c.bytes, so a larger count would read past the
    // parsed bytes.
    if (c.available && *c.available > c.bytes.size())
        throw ParseError{"avail is larger than the bytes given"};
}

// Each key must fit the mode: result only in preceding cases, every other key only outside them. A
// repeated key adds a second expectation and both are checked.
void ParseExpectations(const std::string& field, Case& c) {
    for (const auto& pair : KeyValues(field)) {
        const std::string& key = pair.first;
        const std::string& value = pair.second;
        const FieldSpec* spec = std::find_if(std::begin(kFields), std::end(kFields),
                                             [&](const FieldSpec& f) { return key == f.key; });
        if (spec == std::end(kFields)) throw ParseError{"unknown field '" + key + "'"};
        if (c.preceding != (spec->field == Field::Result))
            throw ParseError{"field '" + key + "' does not fit this mode"};
        Expectation e{*spec, 0, {}};
        switch (spec->base) {
            case Base::Decimal:
                e.number = ParseNumber(value, 10, key);
                break;
            case Base::Hex:
                e.number = ParseNumber(value, 16, key);
                break;
            case Base::Bool:
                if (value != "0" && value != "1") throw ParseError{"zero must be 0 or 1"};
                e.number = value == "1";
                break;
            case Base::Error:
                e.number = ParseNamed(value, kErrors, std::size(kErrors), false, "error");
                break;
            case Base::Warnings:
                e.number = ParseNamed(value, kWarnings, std::size(kWarnings), true, "warning");
                break;
            case Base::String:
                e.text = value;
                break;
        }
        c.expected.push_back(e);
    }
    if (c.expected.empty()) throw ParseError{"no expected fields"};
}

// Splits at the first three | outside quotes; any later | stays in the last field, so warn=Io|Lock
// survives. Inside quotes a backslash copies the next character too, so \" does not end the quoted
// part. Fewer than three separators gives fewer than four fields and throws. The parse calls must
// stay in this order, because placement depends on both the mode and the bytes.
Case ParseLine(const std::string& line) {
    Case c;
    std::vector<std::string> fields;
    // Quoted texts may hold '|', so split outside quotes only.
    std::string current;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char ch = line[i];
        if (quoted && ch == '\\' && i + 1 < line.size()) {
            current += ch;
            current += line[++i];
            continue;
        }
        if (ch == '"') quoted = !quoted;
        if (ch == '|' && !quoted && fields.size() < 3) {
            fields.push_back(Trim(current));
            current.clear();
        } else {
            current += ch;
        }
    }
    fields.push_back(Trim(current));
    if (fields.size() != 4) throw ParseError{"expected four fields separated by |"};
    ParseSetup(fields[0], c);
    ParseBytes(fields[1], c);
    ParsePlacement(fields[2], c);
    ParseExpectations(fields[3], c);
    return c;
}

// Reads every .txt in EVO_VECTOR_DIR, sorted by path so case order is stable. An empty directory
// yields one failing case rather than an empty suite that would pass. Blank and # lines are
// skipped but still counted, so a case's number is its line in the file, giving names like
// stem_L12.
std::vector<Case> LoadCases() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(EVO_VECTOR_DIR))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Case> cases;
    if (files.empty()) {
        Case c;
        c.name = "NoVectorFiles";
        c.error = std::string("no vector files in ") + EVO_VECTOR_DIR;
        cases.push_back(c);
    }
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::string trimmed = Trim(line);
            if (trimmed.empty() || trimmed[0] == '#') continue;
            Case c;
            // When ParseLine throws, c stays a default Case carrying only the message; name,
            // location and line are filled in after either way.
            try {
                c = ParseLine(trimmed);
            } catch (const ParseError& e) {
                c.error = e.message;
            } catch (const std::exception& e) {
                c.error = e.what();
            }
            c.name = path.stem().string() + "_L" + std::to_string(number);
            c.location = path.filename().string() + ":" + std::to_string(number);
            c.line = trimmed;
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

// The decoder's view of a field, as the vector files write it.
uint32_t NumberOf(const DecodedInstruction& r, Field f, uint32_t length) {
    switch (f) {
        case Field::Length:
            return length;
        case Field::CommandType:
            return r.commandType;
        case Field::MemorySize:
            return r.memorySize;
        case Field::PrefixCount:
            return r.prefixCount;
        case Field::IndexScale:
            return r.indexScale;
        case Field::JumpTarget:
            return r.jumpTarget;
        case Field::JumpTableBase:
            return r.jumpTableBase;
        case Field::AddressConstant:
            return r.addressConstant;
        case Field::ImmediateConstant:
            return r.immediateConstant;
        case Field::HasZeroConstant:
            return r.hasZeroConstant;
        case Field::RelocOffset:
            return r.relocOffset;
        case Field::RelocSize:
            return r.relocSize;
        case Field::ErrorCode:
            return r.errorCode;
        case Field::WarningFlags:
            return r.warningFlags;
        default:
            return 0;
    }
}

// Text is the default, so any field other than Text and HexDump reads remark. strnlen bounds all
// three fields by the size of text, so a missing terminator ends the comparison instead of reading
// on.
std::string TextOf(const DecodedInstruction& r, Field f) {
    const char* s = f == Field::Text ? r.text : f == Field::HexDump ? r.hexDump : r.remark;
    return std::string(s, strnlen(s, sizeof r.text));
}

// Both sides of a check go through the same formatting, so gtest prints names or hex instead of
// bare decimals. Warning bits without a name are appended as +0x followed by their hex, and a
// value of zero prints as "none".
std::string Show(const FieldSpec& spec, uint32_t v) {
    char buf[160];
    if (spec.base == Base::Warnings) {
        std::string names;
        for (const auto& w : kWarnings)
            if (v & w.value) names += (names.empty() ? "" : "|") + std::string(w.name);
        uint32_t unknown = v;
        for (const auto& w : kWarnings) unknown &= ~w.value;
        if (unknown) snprintf(buf, sizeof buf, "%s+0x%X", names.c_str(), unknown), names = buf;
        return names.empty() ? "none" : names;
    }
    if (spec.base == Base::Hex)
        snprintf(buf, sizeof buf, "%X", v);
    else
        snprintf(buf, sizeof buf, "%u", v);
    return buf;
}

// Failure messages name the line, not the bytes of the parameter.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.location;
}

// Parameterised by Case; each vector line becomes one instance of Matches.
class DecoderVector : public testing::TestWithParam<Case> {};

TEST_P(DecoderVector, Matches) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.location + ": " + c.line);
    // A malformed line fails here with its parse message and runs nothing else.
    ASSERT_TRUE(c.error.empty()) << "malformed vector: " << c.error;

    // Without avail every given byte is handed over; with avail only the first N are copied, so
    // the line's later bytes never reach the decoder. When the count is 0, new[] still returns a
    // valid zero-length buffer.
    uint32_t available = c.available.value_or(static_cast<uint32_t>(c.bytes.size()));
    // Exactly sized so any read past `available` is an overflow.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[available]);
    std::copy_n(c.bytes.begin(), available, buffer.get());

    // null passes nullptr in place of the buffer, and the block size defaults to the available
    // count. The returned value is checked against each expectation, which ParseExpectations
    // limits to result.
    if (c.preceding) {
        uint32_t got = x86::FindPrecedingInstruction(c.nullBlock ? nullptr : buffer.get(),
                                                     c.address, c.blockSize.value_or(available),
                                                     c.at, c.count, c.dialect, c.options.isa);
        for (const Expectation& e : c.expected)
            EXPECT_EQ(Show(e.spec, got), Show(e.spec, e.number)) << "field " << e.spec.key;
        return;
    }

    // Garbage in every field shows which ones the call fails to set.
    DecodedInstruction r;
    // The 0xA5 fill reaches every field, so one the decoder fails to write keeps the pattern and
    // mismatches; the string fields get readable markers instead of raw fill.
    std::memset(&r, 0xA5, sizeof r);
    std::strcpy(r.text, "(stale text)");
    std::strcpy(r.hexDump, "(stale hex)");
    std::strcpy(r.remark, "(stale remark)");
    uint32_t length =
        x86::DecodeInstruction(buffer.get(), available, c.address, r, c.mode, c.dialect, c.options);
    // Strings are compared exactly; numbers go through Show, so a failure prints warning names or
    // hex the way the file writes them.
    for (const Expectation& e : c.expected) {
        if (e.spec.base == Base::String)
            EXPECT_EQ(TextOf(r, e.spec.field), e.text) << "field " << e.spec.key;
        else
            EXPECT_EQ(Show(e.spec, NumberOf(r, e.spec.field, length)), Show(e.spec, e.number))
                << "field " << e.spec.key;
    }
}

// LoadCases runs when the suite is registered, and each instance is named from Case::name.
INSTANTIATE_TEST_SUITE_P(Files, DecoderVector, testing::ValuesIn(LoadCases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
