// Running PE programs for the tests labelled "wine": through $EVO_PE_RUNNER
// (a program that gets the file as its first argument, then the program's
// own) when set, else through the project's Wine set-up, `scripts/wine.sh run`.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace evotest {

struct ProgramRun {
    int status = -1;     // exit status; -1 when the program did not exit normally
    std::string output;  // standard output; standard error is dropped
};

inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string PeRunner() {
    const char* runner = std::getenv("EVO_PE_RUNNER");
    if (runner && *runner) return ShellQuoted(runner);
    return ShellQuoted(EVO_WINE_SCRIPT) + " run";
}

inline ProgramRun RunPe(const std::string& program, const std::vector<std::string>& args = {}) {
    ProgramRun run;
    std::string command = PeRunner() + " " + ShellQuoted(program);
    for (const std::string& arg : args) command.append(" ").append(ShellQuoted(arg));
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Why a run of the sample console program (it prints and exits with 7) says
// that PE programs cannot run here; empty when it ran.
inline std::string CannotRunPe(const ProgramRun& sampleRun) {
    if (sampleRun.status == 7 && !sampleRun.output.empty()) return {};
    std::string runner = PeRunner();
    if (sampleRun.status == 125 && !std::getenv("EVO_PE_RUNNER"))
        return "Wine cannot run 32-bit programs here (" + runner +
               " exit 125): set it up with scripts/wine.sh setup, or set EVO_PE_RUNNER";
    return "the sample program does not run here (" + runner + " exit " +
           std::to_string(sampleRun.status) + ")";
}

}  // namespace evotest
