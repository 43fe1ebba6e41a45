// Subcommands of the evo command-line tool. Each takes the arguments after
// its name and returns the process exit status.
#pragma once

#include <span>
#include <string_view>

namespace cli {

using Args = std::span<const std::string_view>;

struct Command {
    std::string_view name;
    std::string_view usage;
    int (*run)(Args args);
};

int RunDis(Args args);
int RunAsm(Args args);
int RunInfo(Args args);
int RunSave(Args args);
int RunPatch(Args args);
int RunList(Args args);

}  // namespace cli
