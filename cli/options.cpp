#include "options.h"

#include <algorithm>
#include <cstdio>

namespace cli {

std::optional<std::string> SplitArgs(Args args, std::initializer_list<std::string_view> options,
                                     size_t maxPositional, ParsedArgs& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (std::find(options.begin(), options.end(), arg) != options.end()) {
            if (i + 1 == args.size()) return std::string(arg) + " needs a value";
            out.values[arg] = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + std::string(arg) + "'";
        } else if (out.positional.size() == maxPositional) {
            return "unexpected argument '" + std::string(arg) + "'";
        } else {
            out.positional.push_back(arg);
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> ParseHexAddress(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
        text.remove_suffix(1);
    while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

std::optional<x86::Dialect> ParseDialect(std::string_view text) {
    if (text == "evo1") return x86::Dialect::Evo1;
    if (text == "evo2") return x86::Dialect::Evo2;
    return std::nullopt;
}

int BadArguments(std::string_view command, std::string_view usage, const std::string& message) {
    std::fprintf(stderr, "evo %.*s: %s\n%.*s", static_cast<int>(command.size()), command.data(),
                 message.c_str(), static_cast<int>(usage.size()), usage.data());
    return 2;
}

}  // namespace cli
