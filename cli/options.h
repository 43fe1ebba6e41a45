// Argument handling shared by the subcommands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "engine/instruction_table.h"
#include "pe/pe_image.h"

namespace cli {

struct ParsedArgs {
    std::vector<std::string_view> positional;
    std::map<std::string_view, std::string_view> values;  // "--name" -> value
};

// Splits args into positional arguments (at most maxPositional; "-" counts as
// one) and the "--name VALUE" options listed in `options`. Returns the
// message for the first argument that does not fit.
std::optional<std::string> SplitArgs(Args args, std::initializer_list<std::string_view> options,
                                     size_t maxPositional, ParsedArgs& out);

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

// Prints "evo NAME: " and the formatted text as one line to stderr; returns
// the exit status for failures.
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

// Whether PATH can be opened for reading; prints why not, like FileFailure.
bool Readable(const Command& command, const std::string& path);

// Prints "evo NAME: MESSAGE", the usage and its details to stderr; returns
// the exit status for bad arguments.
int BadArguments(const Command& command, const std::string& message);

}  // namespace cli
