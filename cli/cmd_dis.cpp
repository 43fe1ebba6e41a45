// evo dis FILE --base ADDR [--dialect evo1|evo2] [--isa classic|modern]: a raw byte file as a
// linear listing, one command per line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "engine/decoder.h"
#include "options.h"

namespace cli {

namespace {

int Bad(const std::string& message) {
    return BadArguments(kDis, message);
}

int RunDis(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"--base", "--dialect", "--isa"}, 1, parsed))
        return Bad(*error);
    std::optional<uint32_t> base;
    if (auto it = parsed.values.find("--base"); it != parsed.values.end()) {
        base = ParseHexAddress(it->second);
        if (!base)
            return Bad("invalid base address '" + std::string(it->second) +
                       "' (hexadecimal, up to 8 digits)");
    }
    x86::Dialect dialect;
    if (auto error = DialectOption(parsed, dialect)) return Bad(*error);
    x86::DisplayOptions options;
    if (auto error = IsaOption(parsed, options.isa)) return Bad(*error);
    std::optional<std::string_view> file;
    if (!parsed.positional.empty()) file = parsed.positional[0];
    if (!file) return Bad("missing FILE");
    if (!base) return Bad("missing --base ADDR");

    std::optional<std::vector<uint8_t>> read = ReadInputFile(kDis, std::string(*file));
    if (!read) return kExitFailure;
    const std::vector<uint8_t>& bytes = *read;

    size_t offset = 0;
    while (offset < bytes.size()) {
        uint32_t address = *base + static_cast<uint32_t>(offset);
        x86::DecodedInstruction r;
        uint32_t length = x86::DecodeInstruction(bytes.data() + offset,
                                                 static_cast<uint32_t>(bytes.size() - offset),
                                                 address, r, x86::FullText, dialect, options);
        if (r.remark[0])
            std::printf("%08X  %s  %s  ; %s\n", address, r.hexDump, r.text, r.remark);
        else
            std::printf("%08X  %s  %s\n", address, r.hexDump, r.text);
        offset += length > 0 ? length : 1;
    }
    if (std::fflush(stdout) != 0)
        return Failure(kDis, "cannot write the listing: %s", std::strerror(errno));
    return 0;
}

}  // namespace

const Command kDis{"dis", "FILE --base ADDR [--dialect evo1|evo2] [--isa classic|modern]", "",
                   RunDis};

}  // namespace cli
