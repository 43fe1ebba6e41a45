// --help and --version of the desktop programs, answered on standard output
// before any window is made, so they need no display. Header-only.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>

namespace platform {

// The exit status when argv[1] asks for help or the version; nullopt to
// start the program.
inline std::optional<int> AnswerInfoOption(int argc, char** argv, const char* name,
                                           const char* help) {
    if (argc < 2) return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(help, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", name, EVO_VERSION);
        return 0;
    }
    return std::nullopt;
}

}  // namespace platform
