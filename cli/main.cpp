// evo: the headless tool over the engine and the PE model.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "options.h"

namespace {

// Declared ahead because kHelp needs its address, while its body needs Find and ListUsages, which
// read kCommands, which includes kHelp.
int RunHelp(cli::Args args);

const cli::Command kHelp{"help", "[COMMAND]", "", RunHelp};

// This order is both the order of the usage listing and the order Find searches.
constexpr const cli::Command* kCommands[] = {
    &cli::kDis, &cli::kAsm,  &cli::kInfo,  &cli::kSave,  &cli::kPatch,   &cli::kList,  &cli::kFind,
    &cli::kNew, &cli::kCopy, &cli::kPaste, &cli::kSniff, &cli::kSection, &cli::kCaves, &kHelp};

// One rule for every command.
constexpr const char* kExitStatus =
    "\n"
    "evo COMMAND --help shows the usage of one command; evo --version its version.\n"
    "Exit status: 0 done (find: found; sniff: named), 1 nothing found (find) or\n"
    "no signature matched (sniff), 2 a usage error, 3 an input that cannot be\n"
    "read or used, or an output that cannot be written. Messages go to standard\n"
    "error, results to standard output.\n";

// Exact-name linear search; nullptr makes callers print the listing and return status 2.
const cli::Command* Find(std::string_view name) {
    for (const cli::Command* command : kCommands)
        if (command->name == name) return command;
    return nullptr;
}

// The whole text is built first and written with one fputs: to stdout for help, to stderr on
// errors.
void ListUsages(std::FILE* to) {
    std::string text = "usage:\n";
    for (const cli::Command* command : kCommands)
        text += "  evo " + std::string(command->name) + " " + std::string(command->usage) + "\n";
    text += kExitStatus;
    std::fputs(text.c_str(), to);
}

int ShowUsage(const cli::Command& command) {
    std::string text = cli::UsageLine(command) + std::string(command.details);
    std::fputs(text.c_str(), stdout);
    return cli::kExitOk;
}

// At most one positional argument, so "help a b" is a usage error.
int RunHelp(cli::Args args) {
    cli::ParsedArgs parsed;
    if (auto error = cli::SplitArgs(args, {}, 1, parsed)) return cli::BadArguments(kHelp, *error);
    if (parsed.positional.empty()) {
        ListUsages(stdout);
        return cli::kExitOk;
    }
    std::string_view name = parsed.positional[0];
    const cli::Command* command = Find(name);
    if (!command) {
        cli::Failure(kHelp, "unknown command '%.*s'", static_cast<int>(name.size()), name.data());
        ListUsages(stderr);
        return cli::kExitUsage;
    }
    return ShowUsage(*command);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        ListUsages(stderr);
        return cli::kExitUsage;
    }
    const std::string_view first = argv[1];
    // Takes the same path as a bare "evo help", so both print identical output.
    if (first == "--help" || first == "-h") return RunHelp({});
    if (first == "--version") {
        std::printf("evo %s\n", EVO_VERSION);
        return cli::kExitOk;
    }
    std::vector<std::string_view> args(argv + 2, argv + argc);
    if (const cli::Command* command = Find(first)) {
        // A --help anywhere after the name wins before the command parses anything, even beside
        // bad options or as an option's value.
        if (std::find(args.begin(), args.end(), "--help") != args.end()) return ShowUsage(*command);
        return command->run(args);
    }
    // Passed through Printable so that control bytes typed as a command name are escaped.
    std::fprintf(stderr, "evo: unknown command '%s'\n", cli::Printable(first).c_str());
    ListUsages(stderr);
    return cli::kExitUsage;
}
