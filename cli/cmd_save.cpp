// evo save FILE OUT: load, align the raw layout, write a new file.
#include <cstdio>
#include <string>

#include "base/files.h"
#include "commands.h"
#include "options.h"
#include "pe/pe_image.h"

namespace cli {

namespace {

// Rewrites a PE image with its raw layout aligned. RunSave checks that FILE is readable and OUT
// may be replaced, opens FILE, runs AlignSections, then refuses to write when SaveSizeReasonable
// says the output would far exceed the bytes the image holds. Only then does it save to OUT. A
// signed input still saves successfully but gets a warning on stderr.
int RunSave(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {}, 2, parsed, {"--force"}))
        return BadArguments(kSave, *error);
    if (parsed.positional.size() != 2) return BadArguments(kSave, "needs FILE and OUT");
    std::string in(parsed.positional[0]), out(parsed.positional[1]);
    if (!Readable(kSave, in) || !MayReplace(kSave, out, parsed)) return kExitFailure;
    PE::CPortableExecutable pe;
    PE::PEStatus status = pe.Open(in);
    if (status != PE::PEStatus::None) return OpenFailure(kSave, in, pe, status);
    // The size check comes after alignment, so it judges the aligned layout that Save would write.
    status = pe.AlignSections();
    if (status != PE::PEStatus::None) return PeFailure(kSave, in, status);
    if (!pe.SaveSizeReasonable())
        return Failure(kSave,
                       "'%s': the saved file would be %llu bytes, far more than the %llu bytes "
                       "the image holds (a corrupted section table?); nothing written",
                       in.c_str(), static_cast<unsigned long long>(pe.SaveSize()),
                       static_cast<unsigned long long>(pe.HeldBytes()));
    base::FileResult failure;
    status = pe.Save(out, &failure);
    if (status != PE::PEStatus::None) {
        // The write path says why (for example "it is a FIFO").
        if (!failure.ok()) return Failure(kSave, "%s", failure.message.c_str());
        return PeFailure(kSave, out, status);
    }
    // The warning is printed only after a successful save, and the exit status stays success.
    if (pe.HasCertificate())
        std::fprintf(stderr,
                     "evo save: '%s' was signed; the signature of the saved file no longer "
                     "verifies\n",
                     Printable(out).c_str());
    return kExitOk;
}

}  // namespace

const Command kSave{"save", "FILE OUT [--force]", "  --force replaces a read-only OUT.\n", RunSave};

}  // namespace cli
