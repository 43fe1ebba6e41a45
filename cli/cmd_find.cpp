// evo find FILE SOURCE [--from VA] [--all]: the find dialog's search without
// a window. Prints the dialog's message for one search from VA (default: the
// entry point, where the window's cursor starts), or every hit of VA's
// section with --all; exits 1 unless something was found.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "evo2/editor/find.h"
#include "options.h"
#include "pe/pe_image.h"

namespace cli {

namespace {

int Bad(const std::string& message) {
    return BadArguments(kFind, message);
}

int RunFind(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"--from"}, 2, parsed, {"--all"})) return Bad(*error);
    const bool all = parsed.Has("--all");
    if (parsed.positional.size() != 2) return Bad("needs FILE and SOURCE");
    std::optional<uint32_t> from;
    if (auto it = parsed.values.find("--from"); it != parsed.values.end()) {
        from = ParseHexAddress(it->second);
        if (!from) return Bad("--from takes a hexadecimal address");
    }

    const std::string path(parsed.positional[0]);
    const std::string source(parsed.positional[1]);
    if (!Readable(kFind, path)) return kExitFailure;
    PE::CPortableExecutable pe;
    if (PE::PEStatus status = pe.Open(path); status != PE::PEStatus::None)
        return PeFailure(kFind, path, status);
    const uint32_t start = from ? *from : pe.ImageBase() + pe.EntryPoint();
    const PE::CSection* section = pe.SectionOfVa(start);
    if (!section) return Failure(kFind, "address %X is in no section", start);
    const uint32_t sectionStart = pe.ImageBase() + section->Header().VirtualAddress;
    const uint32_t sectionEnd = sectionStart + section->Header().SizeOfRawData;

    uint32_t findAddress = start;
    evo2::FindResult result =
        evo2::SearchSection(pe, sectionStart, sectionEnd, findAddress, source.c_str(), !all);
    // A SOURCE that does not assemble is a bad argument, not a search.
    if (result.outcome == evo2::FindOutcome::AsmError ||
        result.outcome == evo2::FindOutcome::AssemblerError)
        return Bad("SOURCE: " + result.message);
    if (result.outcome == evo2::FindOutcome::NotReadable ||
        result.outcome == evo2::FindOutcome::CannotSearch)
        return Failure(kFind, "%s", result.message.c_str());
    std::string out;
    int found = 0;
    // Every hit: Enter pressed again until the search wraps.
    while (result.outcome == evo2::FindOutcome::Found) {
        out += result.message + "\n";
        ++found;
        if (!all) break;
        result =
            evo2::SearchSection(pe, sectionStart, sectionEnd, findAddress, source.c_str(), true);
    }
    if (found == 0) out += result.message + "\n";
    std::fputs(out.c_str(), stdout);
    if (std::fflush(stdout) != 0) return Failure(kFind, "cannot write: %s", std::strerror(errno));
    return found ? kExitOk : kExitNone;
}

}  // namespace

const Command kFind{"find", "FILE SOURCE [--from VA] [--all]",
                    "  Searches the section of VA (default: the entry point) for the instruction\n"
                    "  SOURCE from VA on, as the find dialog does; --all lists every hit of the\n"
                    "  section. Exit status 0 when found, 1 when not.\n",
                    RunFind};

}  // namespace cli
