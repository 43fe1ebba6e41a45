// evo caves FILE [--min N]: free space for new code, as evo2 will list it.
// Exit 0 when some is found, 1 when none.
#include <cstdio>
#include <string>

#include "commands.h"
#include "options.h"
#include "pe/caves.h"
#include "pe/pe_image.h"

namespace cli {

namespace {

constexpr uint32_t kDefaultMinimum = 16;

int RunCaves(Args args) {
    ParsedArgs parsed;
    // At most one positional argument is accepted.
    if (auto error = SplitArgs(args, {"--min"}, 1, parsed)) return BadArguments(kCaves, *error);
    if (parsed.positional.size() != 1) return BadArguments(kCaves, "needs FILE");
    uint32_t minimum = kDefaultMinimum;
    if (auto it = parsed.values.find("--min"); it != parsed.values.end()) {
        auto value = ParseCount(it->second);
        // Zero is rejected because every run needs at least one byte.
        if (!value || *value == 0) return BadArguments(kCaves, "--min takes a byte count above 0");
        minimum = *value;
    }
    std::string path(parsed.positional[0]);
    // Exit 3 covers a file that cannot be read or loaded, which keeps it apart from 1 (nothing
    // found).
    if (!Readable(kCaves, path)) return 3;
    PE::CPortableExecutable pe;
    if (PE::PEStatus status = pe.Open(path); status != PE::PEStatus::None) {
        OpenFailure(kCaves, path, pe, status);
        return 3;
    }
    // Each cave records its section index, which the loop below uses to look up the section's
    // name.
    auto caves = PE::FindCaves(pe, minimum);
    if (caves.empty()) {
        std::fprintf(stderr, "evo caves: '%s': no run of %u bytes or more\n", path.c_str(),
                     minimum);
        return 1;
    }
    std::printf("%-8s  %-8s  %-8s  %-8s  %s\n", "VA", "Offset", "Length", "Section", "Kind");
    for (const PE::CCave& cave : caves)
        std::printf("%08X  %08X  %8X  %-8s  %s\n", cave.va, cave.fileOffset, cave.length,
                    pe.SectionAt(cave.section)->Name().c_str(), PE::CaveKindText(cave.kind));
    return 0;
}

}  // namespace

const Command kCaves{"caves", "FILE [--min N]",
                     "lists runs of at least N (default 16) zero or INT3 bytes in executable "
                     "sections, and raw bytes past a section's virtual size; exit 1 when none\n",
                     RunCaves};

}  // namespace cli
