// evo save FILE OUT: load, align the raw layout, write a new file.
#include <cstdio>
#include <string>

#include "commands.h"
#include "options.h"
#include "pe/pe_image.h"

namespace cli {

constexpr const char* kUsage = "usage: evo save FILE OUT\n";

int RunSave(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {}, 2, parsed)) return BadArguments("save", kUsage, *error);
    if (parsed.positional.size() != 2) return BadArguments("save", kUsage, "needs FILE and OUT");
    std::string in(parsed.positional[0]), out(parsed.positional[1]);
    if (!Readable("save", in)) return 1;
    PE::CPortableExecutable pe;
    PE::PEStatus status = pe.Open(in);
    if (status == PE::PEStatus::None) status = pe.AlignSections();
    if (status != PE::PEStatus::None) return PeFailure("save", in, status);
    status = pe.Save(out);
    if (status != PE::PEStatus::None) return PeFailure("save", out, status);
    return 0;
}

}  // namespace cli
