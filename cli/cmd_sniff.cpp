// evo sniff FILE... [--all] [--sigs FILE]: the compiler, linker or packer of
// PE images as evo2's sniffer names them.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

constexpr int kNamed = kExitOk, kNotNamed = kExitNone, kInputError = kExitFailure;

// A file to sniff; one found in a folder that is no PE image is passed over
// quietly, as a folder holds other files too.
struct Target {
    std::string path;
    bool inFolder;
};

// The files named, a folder standing for every regular file below it in
// the order of their paths. A folder that cannot be read is reported.
std::vector<Target> Targets(const std::vector<std::string_view>& names, int& status) {
    std::vector<Target> targets;
    for (std::string_view name : names) {
        std::error_code error;
        if (!std::filesystem::is_directory(std::string(name), error)) {
            targets.push_back({std::string(name), false});
            continue;
        }
        std::vector<std::string> found;
        std::filesystem::recursive_directory_iterator it(std::string(name), error), end;
        for (; !error && it != end; it.increment(error))
            if (it->is_regular_file(error)) found.push_back(it->path().string());
        if (error) {
            FileFailure(kSniff, std::string(name), error.message().c_str());
            status = kInputError;
        }
        std::sort(found.begin(), found.end());
        for (std::string& path : found) targets.push_back({std::move(path), true});
    }
    return targets;
}

// One file's verdict: printed as one line (prefixed by its path when several
// are sniffed), with --all every matching signature and the evidence after it.
int SniffOne(const Target& target, const evo2::SignatureFile& sigs, bool prefix, bool all) {
    const std::string& path = target.path;
    PE::CPortableExecutable pe;
    if (target.inFolder) {
        if (pe.Open(path) != PE::PEStatus::None) return kNamed;
    } else {
        if (!Readable(kSniff, path)) return kInputError;
        if (PE::PEStatus status = pe.Open(path); status != PE::PEStatus::None) {
            OpenFailure(kSniff, path, pe, status);
            return kInputError;
        }
    }
    evo2::SniffReport report = evo2::SniffImage(sigs, pe, all);
    std::string line = prefix ? path + ": " + report.Text() : report.Text();
    // Paths and names come from outside: nothing reaches the terminal raw.
    std::printf("%s\n", Printable(line).c_str());
    if (all && !report.verdict.empty()) {
        for (const std::string& name : report.matches)
            std::printf("  signature: %s\n", Printable(name).c_str());
        for (const std::string& note : report.evidence.Notes())
            std::printf("  evidence: %s\n", Printable(note).c_str());
    }
    if (report.verdict.empty()) return kInputError;  // the signature file is broken
    return report.Named() ? kNamed : kNotNamed;
}

int RunSniff(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"--sigs"}, SIZE_MAX, parsed, {"--all"}))
        return BadArguments(kSniff, *error);
    const bool all = parsed.Has("--all");
    if (parsed.positional.empty()) return BadArguments(kSniff, "needs FILE");
    auto sigsOption = parsed.values.find("--sigs");
    std::string sigsPath =
        sigsOption == parsed.values.end() ? ShippedSigs() : std::string(sigsOption->second);
    std::optional<evo2::SignatureFile> sigs = evo2::LoadSignatureFile(sigsPath);
    if (!sigs) {
        FileFailure(kSniff, sigsPath, evo2::kSigsCannotOpen);
        return kInputError;
    }
    if (sigs->user && !sigs->userSigs.error.empty()) {
        Failure(kSniff, "'%s': %s", sigsPath.c_str(), sigs->userSigs.error.c_str());
        return kInputError;
    }

    // The worst outcome of all files: an error before a file not named.
    int status = kNamed;
    std::vector<Target> targets = Targets(parsed.positional, status);
    bool prefix = targets.size() != 1 || targets[0].inFolder;
    for (const Target& target : targets)
        status = std::max(status, SniffOne(target, *sigs, prefix, all));
    std::fflush(stdout);
    return status;
}

}  // namespace

const Command kSniff{
    "sniff", "FILE... [--all] [--sigs FILE]",
    "  Prints what evo2's sniffer names each FILE's producer: by the signatures\n"
    "  at its entry point, else by its Rich header, linker, CLR directory,\n"
    "  sections and overlay. One line per file, with the path when several.\n"
    "  A folder stands for the PE images below it; its other files are skipped.\n"
    "  Exit status 0 when every file is named, 1 when one is not, 2 on bad\n"
    "  arguments, 3 when a file or the signature file cannot be read.\n"
    "  --all        after each line every matching signature and the evidence\n"
    "  --sigs FILE  the signature file (default: the sigs.dat beside evo), in\n"
    "               sigs.dat's format or the [Name] / signature = / ep_only = one\n",
    RunSniff};

}  // namespace cli
