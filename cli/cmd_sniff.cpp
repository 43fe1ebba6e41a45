// evo sniff FILE [--sigs FILE]: the compiler, linker or packer of a PE image
// as evo2's sniffer names it, from the bytes at its entry point.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "evo2/tools/sniffer.h"
#include "options.h"
#include "pe/pe_image.h"

namespace cli {

namespace {

// The shipped sigs.dat sits beside the program, as evo2's does: in the build
// tree and in the installed folder (bin/evo is a link to it, which
// /proc/self/exe resolves).
std::string ShippedSigs() {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "sigs.dat";
    std::string self(path, static_cast<size_t>(length));
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? "sigs.dat" : self.substr(0, slash + 1) + "sigs.dat";
}

int RunSniff(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"--sigs"}, 1, parsed)) return BadArguments(kSniff, *error);
    if (parsed.positional.size() != 1) return BadArguments(kSniff, "needs FILE");
    auto sigs = parsed.values.find("--sigs");
    std::string sigsPath = sigs == parsed.values.end() ? ShippedSigs() : std::string(sigs->second);

    std::string path(parsed.positional[0]);
    if (!Readable(kSniff, path)) return kExitFailure;
    PE::CPortableExecutable pe;
    if (PE::PEStatus status = pe.Open(path); status != PE::PEStatus::None)
        return PeFailure(kSniff, path, status);
    std::optional<evo2::SniffResult> result =
        evo2::SniffWithFile(sigsPath, pe.BytesOfRva(pe.EntryPoint()));
    if (!result) return FileFailure(kSniff, sigsPath, evo2::kSigsCannotOpen);
    // The name comes from the signature file.
    std::printf("%s\n", Printable(result->Text()).c_str());
    switch (result->outcome) {
        case evo2::SniffOutcome::Match:
            return kExitOk;
        case evo2::SniffOutcome::Unknown:
            return kExitNone;
        default:
            return kExitFailure;
    }
}

}  // namespace

const Command kSniff{
    "sniff", "FILE [--sigs FILE]",
    "  Prints what evo2's sniffer names FILE's producer by its entry-point bytes.\n"
    "  Exit status 0 when a signature matched, 1 when none did.\n"
    "  --sigs FILE  the signature file (default: the sigs.dat beside evo)\n",
    RunSniff};

}  // namespace cli
