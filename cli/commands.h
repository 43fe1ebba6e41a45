// Subcommands of the evo command-line tool. Each record holds the command's
// name and usage once; every message about the command takes them from it.
#pragma once

#include <span>
#include <string_view>

namespace cli {

using Args = std::span<const std::string_view>;

struct Command {
    std::string_view name;
    std::string_view usage;    // the arguments after "evo NAME"
    std::string_view details;  // lines shown after the usage on bad arguments; may be empty
    int (*run)(Args args);     // the arguments after the name; returns the exit status
};

extern const Command kDis;
extern const Command kAsm;
extern const Command kInfo;
extern const Command kSave;
extern const Command kPatch;
extern const Command kList;
extern const Command kFind;
extern const Command kNew;
extern const Command kCopy;
extern const Command kPaste;
extern const Command kSniff;
extern const Command kSection;
extern const Command kCaves;

}  // namespace cli
