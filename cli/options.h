// Argument handling shared by the subcommands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "engine/instruction_table.h"
#include "pe/pe_image.h"

namespace cli {

// The exit status of every command.
enum ExitStatus : int {
    kExitOk = 0,       // done; for find and sniff: found, named
    kExitNone = 1,     // find: nothing found; sniff: no signature matched
    kExitUsage = 2,    // the command line cannot be used
    kExitFailure = 3,  // an input cannot be read or used, or an output not written
};

struct ParsedArgs {
    std::vector<std::string_view> positional;
    std::map<std::string_view, std::string_view> values;  // "--name" -> value
    std::set<std::string_view> switches;                  // those given

    bool Has(std::string_view name) const { return switches.count(name) != 0; }
};

// Splits args into positional arguments (at most maxPositional; "-" counts as
// one), the "--name VALUE" options listed in `options` and the switches
// (options without a value) listed in `switches`. Returns the message for
// the first argument that does not fit.
std::optional<std::string> SplitArgs(Args args, std::initializer_list<std::string_view> options,
                                     size_t maxPositional, ParsedArgs& out,
                                     std::initializer_list<std::string_view> switches = {});

// Text from a file made safe for a terminal: control bytes (and the C1
// controls, and bytes that are not UTF-8) become \xNN, so a crafted name
// cannot clear the screen or set the window title.
std::string Printable(std::string_view text);

// The most bytes a command reads from a file or standard input.
constexpr uint64_t kMaxInputBytes = uint64_t{256} << 20;
constexpr const char* kMaxInputText = "256 MB";

// The whole regular file PATH, at most kMaxInputBytes; nullopt after
// printing why not (a FIFO or device is refused without waiting).
std::optional<std::vector<uint8_t>> ReadInputFile(const Command& command, const std::string& path);

// All of standard input, at most kMaxInputBytes; nullopt after printing why not.
std::optional<std::string> ReadStandardInput(const Command& command);

// Hexadecimal as the engine writes it: optional 0x prefix or h suffix, at most
// 32 bits.
std::optional<uint32_t> ParseHexAddress(std::string_view text);

// A byte count: decimal, or hexadecimal with a 0x prefix; at most 32 bits.
std::optional<uint32_t> ParseCount(std::string_view text);

// The --dialect option of `parsed` (evo2 when absent); the message when the
// value names no dialect.
std::optional<std::string> DialectOption(const ParsedArgs& parsed, x86::Dialect& dialect);

// The --isa option of `parsed` (modern when absent); the message when the
// value names no instruction set.
std::optional<std::string> IsaOption(const ParsedArgs& parsed, x86::InstructionSet& isa);

// "usage: evo NAME USAGE" and a line end.
std::string UsageLine(const Command& command);

// Prints "evo NAME: " and the formatted text (made Printable) as one line to
// stderr; returns kExitFailure.
[[gnu::format(printf, 2, 3)]] int Failure(const Command& command, const char* format, ...);

// Prints "evo NAME: 'PATH': TEXT" for a failed PE operation on PATH;
// returns the exit status for failures.
int FileFailure(const Command& command, const std::string& path, const char* text);

// FileFailure for a PEStatus: its text and what it means here.
int PeFailure(const Command& command, const std::string& path, PE::PEStatus status);

// PeFailure for opening `pe` from PATH; a file of a kind the model does not
// read (64-bit, another machine) is named as the model names it, with the
// exit status for unusable input (3).
int OpenFailure(const Command& command, const std::string& path, const PE::CPortableExecutable& pe,
                PE::PEStatus status);

// Whether PATH is a regular file that can be opened for reading; prints why
// not, like FileFailure.
bool Readable(const Command& command, const std::string& path);

// Whether the command may write over PATH: a read-only file is replaced only
// with --force (in `parsed`); prints the refusal.
bool MayReplace(const Command& command, const std::string& path, const ParsedArgs& parsed);

// Prints "evo NAME: MESSAGE", the usage and its details to stderr; returns
// kExitUsage.
int BadArguments(const Command& command, const std::string& message);

}  // namespace cli
