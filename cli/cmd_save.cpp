// evo save FILE OUT: load, align the raw layout, write a new file.
#include <cstdio>
#include <string>

#include "commands.h"
#include "options.h"
#include "pe/pe_image.h"

namespace cli {

namespace {

int RunSave(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {}, 2, parsed)) return BadArguments(kSave, *error);
    if (parsed.positional.size() != 2) return BadArguments(kSave, "needs FILE and OUT");
    std::string in(parsed.positional[0]), out(parsed.positional[1]);
    if (!Readable(kSave, in)) return 1;
    PE::CPortableExecutable pe;
    PE::PEStatus status = pe.Open(in);
    if (status == PE::PEStatus::None) status = pe.AlignSections();
    if (status != PE::PEStatus::None) return PeFailure(kSave, in, status);
    status = pe.Save(out);
    if (status != PE::PEStatus::None) return PeFailure(kSave, out, status);
    return 0;
}

}  // namespace

const Command kSave{"save", "FILE OUT", "", RunSave};

}  // namespace cli
