// evo: the headless tool over the engine and the PE model.
#include <cstdio>
#include <string_view>
#include <vector>

#include "commands.h"

namespace {

constexpr cli::Command kCommands[] = {
    {"dis", "evo dis FILE --base ADDR [--dialect evo1|evo2]", cli::RunDis},
    {"asm", "evo asm [--at ADDR] [--dialect evo1|evo2] [--raw OUT] [FILE|-]", cli::RunAsm},
    {"info", "evo info FILE", cli::RunInfo},
    {"save", "evo save FILE OUT", cli::RunSave},
    {"patch", "evo patch FILE SCRIPT [-o OUT]", cli::RunPatch},
    {"list", "evo list FILE [--at VA | --rva RVA] [--rows N] [--hex] [--info 0..3]", cli::RunList},
};

int Usage() {
    std::fputs("usage:\n", stderr);
    for (const auto& command : kCommands)
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(command.usage.size()),
                     command.usage.data());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string_view name = argv[1];
    std::vector<std::string_view> args(argv + 2, argv + argc);
    for (const auto& command : kCommands)
        if (command.name == name) return command.run(args);
    std::fprintf(stderr, "evo: unknown command '%s'\n", argv[1]);
    return Usage();
}
