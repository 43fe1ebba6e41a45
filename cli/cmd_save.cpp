// evo save FILE OUT: load, align the raw layout, write a new file.
#include <cstdio>
#include <string>

#include "commands.h"
#include "pe/pe_image.h"

namespace cli {

int RunSave(Args args) {
    if (args.size() != 2) {
        std::fputs("usage: evo save FILE OUT\n", stderr);
        return 2;
    }
    PE::CPortableExecutable pe;
    std::string in(args[0]), out(args[1]);
    PE::PEStatus status = pe.Open(in);
    if (status == PE::PEStatus::None) status = pe.AlignSections();
    if (status == PE::PEStatus::None) status = pe.Save(out);
    if (status != PE::PEStatus::None) {
        std::fprintf(stderr, "evo save: %s\n", PE::StatusText(status));
        return 1;
    }
    return 0;
}

}  // namespace cli
