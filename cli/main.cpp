// evo: the headless tool over the engine and the PE model.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "options.h"

namespace {

int RunHelp(cli::Args args);

const cli::Command kHelp{"help", "[COMMAND]", "", RunHelp};

constexpr const cli::Command* kCommands[] = {
    &cli::kDis, &cli::kAsm,  &cli::kInfo,  &cli::kSave,  &cli::kPatch,   &cli::kList,  &cli::kFind,
    &cli::kNew, &cli::kCopy, &cli::kPaste, &cli::kSniff, &cli::kSection, &cli::kCaves, &kHelp};

const cli::Command* Find(std::string_view name) {
    for (const cli::Command* command : kCommands)
        if (command->name == name) return command;
    return nullptr;
}

void ListUsages(std::FILE* to) {
    std::string text = "usage:\n";
    for (const cli::Command* command : kCommands)
        text += "  evo " + std::string(command->name) + " " + std::string(command->usage) + "\n";
    std::fputs(text.c_str(), to);
}

int RunHelp(cli::Args args) {
    cli::ParsedArgs parsed;
    if (auto error = cli::SplitArgs(args, {}, 1, parsed)) return cli::BadArguments(kHelp, *error);
    if (parsed.positional.empty()) {
        ListUsages(stdout);
        return 0;
    }
    std::string_view name = parsed.positional[0];
    const cli::Command* command = Find(name);
    if (!command) {
        cli::Failure(kHelp, "unknown command '%.*s'", static_cast<int>(name.size()), name.data());
        ListUsages(stderr);
        return 2;
    }
    std::string text = cli::UsageLine(*command) + std::string(command->details);
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        ListUsages(stderr);
        return 2;
    }
    std::vector<std::string_view> args(argv + 2, argv + argc);
    if (const cli::Command* command = Find(argv[1])) return command->run(args);
    std::fprintf(stderr, "evo: unknown command '%s'\n", argv[1]);
    ListUsages(stderr);
    return 2;
}
