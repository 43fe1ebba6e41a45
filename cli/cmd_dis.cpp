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
    // At most one positional argument is accepted.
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
    // The instruction set travels to the decoder inside the display options.
    if (auto error = IsaOption(parsed, options.isa)) return Bad(*error);
    std::optional<std::string_view> file;
    if (!parsed.positional.empty()) file = parsed.positional[0];
    if (!file) return Bad("missing FILE");
    if (!base) return Bad("missing --base ADDR");

    // ReadInputFile reports its own errors, so only the exit status is needed here.
    std::optional<std::vector<uint8_t>> read = ReadInputFile(kDis, std::string(*file));
    if (!read) return kExitFailure;
    const std::vector<uint8_t>& bytes = *read;

    // Whole rows into one buffer, written in large pieces: formatting each
    // field through printf cost more than decoding.
    std::string out;
    out.reserve(1 << 16);
    auto flush = [&out] {
        // The fwrite result is not checked here; a failure shows up through ferror after the loop.
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    };
    x86::DecodedInstruction r;
    size_t offset = 0;
    while (offset < bytes.size()) {
        // The address wraps modulo 2^32 when base plus offset passes 0xFFFFFFFF.
        uint32_t address = *base + static_cast<uint32_t>(offset);
        uint32_t length = x86::DecodeInstruction(bytes.data() + offset,
                                                 static_cast<uint32_t>(bytes.size() - offset),
                                                 address, r, x86::FullText, dialect, options);
        // Sized for the longest row: 8 address digits, the separators, each field at its full
        // buffer size, "  ; " and the newline.
        char row[8 + 2 + sizeof r.hexDump + 2 + sizeof r.text + 4 + sizeof r.remark + 1];
        char* p = row;
        // Writes the address as 8 uppercase hex digits, highest nibble first; for example,
        // 0x401000 becomes "00401000".
        for (int shift = 28; shift >= 0; shift -= 4)
            *p++ = "0123456789ABCDEF"[(address >> shift) & 15];
        auto put = [&p](const char* text) {
            size_t n = std::strlen(text);
            std::memcpy(p, text, n);
            p += n;
        };
        put("  ");
        put(r.hexDump);
        put("  ");
        put(r.text);
        if (r.remark[0]) {
            put("  ; ");
            put(r.remark);
        }
        *p++ = '\n';
        out.append(row, size_t(p - row));
        // Flushes while one more full row still fits within the 64 KiB reserved.
        if (out.size() >= (1 << 16) - sizeof row) flush();
        // A zero length advances by one byte, so the loop always moves forward over bytes that do
        // not decode.
        offset += length > 0 ? length : 1;
    }
    flush();
    // ferror catches a failed fwrite from any earlier flush, and fflush catches a failure of the
    // last write.
    if (std::ferror(stdout) || std::fflush(stdout) != 0)
        return Failure(kDis, "cannot write the listing: %s", std::strerror(errno));
    return 0;
}

}  // namespace

const Command kDis{"dis", "FILE --base ADDR [--dialect evo1|evo2] [--isa classic|modern]", "",
                   RunDis};

}  // namespace cli
