// evo find FILE SOURCE [--from VA] [--all]: the find dialog's search without
// a window. Prints the dialog's message for one search from VA (default: the
// entry point, where the window's cursor starts), or every hit of VA's
// section with --all; exits 1 unless something was found.
#include <cstdio>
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
    std::vector<std::string_view> rest;
    bool all = false;
    for (std::string_view arg : args) {
        if (arg == "--all")
            all = true;
        else
            rest.push_back(arg);
    }
    ParsedArgs parsed;
    if (auto error = SplitArgs(rest, {"--from"}, 2, parsed)) return Bad(*error);
    if (parsed.positional.size() != 2) return Bad("needs FILE and SOURCE");
    std::optional<uint32_t> from;
    if (auto it = parsed.values.find("--from"); it != parsed.values.end()) {
        from = ParseHexAddress(it->second);
        if (!from) return Bad("--from takes a hexadecimal address");
    }

    const std::string path(parsed.positional[0]);
    const std::string source(parsed.positional[1]);
    if (!Readable(kFind, path)) return 1;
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
    if (std::fflush(stdout) != 0) return 1;
    return found ? 0 : 1;
}

}  // namespace

const Command kFind{"find", "FILE SOURCE [--from VA] [--all]",
                    "  Searches the section of VA (default: the entry point) for the instruction\n"
                    "  SOURCE from VA on, as the find dialog does; --all lists every hit of the\n"
                    "  section. Exits 1 when nothing is found.\n",
                    RunFind};

}  // namespace cli
