// evo dis FILE --base ADDR [--dialect evo1|evo2]: a raw byte file as a
// linear listing, one command per line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "engine/decoder.h"
#include "options.h"

namespace cli {

namespace {

constexpr const char* kUsage = "usage: evo dis FILE --base ADDR [--dialect evo1|evo2]\n";

int Bad(const std::string& message) {
    return BadArguments("dis", kUsage, message);
}

}  // namespace

int RunDis(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"--base", "--dialect"}, 1, parsed)) return Bad(*error);
    std::optional<uint32_t> base;
    if (auto it = parsed.values.find("--base"); it != parsed.values.end()) {
        base = ParseHexAddress(it->second);
        if (!base)
            return Bad("invalid base address '" + std::string(it->second) +
                       "' (hexadecimal, up to 8 digits)");
    }
    x86::Dialect dialect;
    if (auto error = DialectOption(parsed, dialect)) return Bad(*error);
    std::optional<std::string_view> file;
    if (!parsed.positional.empty()) file = parsed.positional[0];
    if (!file) return Bad("missing FILE");
    if (!base) return Bad("missing --base ADDR");

    std::string path(*file);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::fprintf(stderr, "evo dis: cannot read '%s': it is a directory\n", path.c_str());
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "evo dis: cannot read '%s': %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "evo dis: cannot read '%s'\n", path.c_str());
        return 1;
    }
    if (bytes.size() > UINT32_MAX) {
        std::fprintf(stderr, "evo dis: '%s' is larger than 4 GB\n", path.c_str());
        return 1;
    }

    size_t offset = 0;
    while (offset < bytes.size()) {
        uint32_t address = *base + static_cast<uint32_t>(offset);
        x86::DecodedInstruction r;
        uint32_t length = x86::DecodeInstruction(bytes.data() + offset,
                                                 static_cast<uint32_t>(bytes.size() - offset),
                                                 address, r, x86::FullText, dialect);
        if (r.remark[0])
            std::printf("%08X  %s  %s  ; %s\n", address, r.hexDump, r.text, r.remark);
        else
            std::printf("%08X  %s  %s\n", address, r.hexDump, r.text);
        offset += length > 0 ? length : 1;
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "evo dis: cannot write the listing: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace cli
