// evo section add|grow: room for new code, as a new section behind the last
// one or a larger last section. The file is aligned as `evo save` does
// first, then written to OUT (or back to FILE).
#include <cstdio>
#include <string>

#include "base/files.h"
#include "commands.h"
#include "options.h"
#include "pe/pe_image.h"

namespace cli {

namespace {

// Adds a section behind the last one, or enlarges the last section, then writes the image.
// RunSection picks add or grow from the first argument and passes the rest to RunAdd or RunGrow.
// Each one checks its options, calls Load (open, then AlignSections), changes the image, saves it
// through Write and finally prints the changed section with Describe. Every failure after argument
// parsing returns kInputError, and success returns 0. The output goes to -o OUT when given,
// otherwise back to FILE.
constexpr int kInputError = 3;

struct Flags {
    std::string_view name;
    uint32_t characteristics;
};

// The first entry is the default when --flags is absent. Names match exactly and case-sensitively,
// so "rwx" is rejected.
constexpr Flags kFlags[] = {
    {"code", PE::kSectionCode | PE::kSectionExecute | PE::kSectionRead},
    {"data", PE::kSectionInitializedData | PE::kSectionRead | PE::kSectionWrite},
    {"RWX", PE::kSectionCode | PE::kSectionExecute | PE::kSectionRead | PE::kSectionWrite},
};

// Loads and aligns FILE; the exit status when that fails.
std::optional<int> Load(const std::string& path, PE::CPortableExecutable& pe) {
    if (!Readable(kSection, path)) return kInputError;
    if (PE::PEStatus status = pe.Open(path); status != PE::PEStatus::None) {
        OpenFailure(kSection, path, pe, status);
        return kInputError;
    }
    if (PE::PEStatus status = pe.AlignSections(); status != PE::PEStatus::None) {
        PeFailure(kSection, path, status);
        return kInputError;
    }
    return std::nullopt;
}

// Returns 0 after a successful save. Otherwise it prints the file layer's reason when there is
// one, or the status text, and returns kInputError.
int Write(PE::CPortableExecutable& pe, const std::string& out) {
    base::FileResult failure;
    if (PE::PEStatus status = pe.Save(out, &failure); status != PE::PEStatus::None) {
        if (!failure.ok())
            Failure(kSection, "%s", failure.message.c_str());
        else
            PeFailure(kSection, out, status);
        return kInputError;
    }
    return 0;
}

void Describe(const PE::CPortableExecutable& pe, const PE::CSection& s, const char* what,
              const std::string& out) {
    const auto& h = s.Header();
    // Virtual addresses print as ImageBase plus the section RVA, with the end exclusive. For
    // example, base 400000, RVA 5000 and size 1000 print as 00405000-00406000.
    std::printf("%s %s: VA %08X-%08X, file offset %X, raw size %X, flags %08X; written to %s\n",
                s.Name().c_str(), what, pe.ImageBase() + h.VirtualAddress,
                pe.ImageBase() + h.VirtualAddress + h.VirtualSize, h.PointerToRawData,
                h.SizeOfRawData, h.Characteristics, out.c_str());
}

int RunAdd(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"--size", "--flags", "-o"}, 2, parsed))
        return BadArguments(kSection, *error);
    if (parsed.positional.size() != 2) return BadArguments(kSection, "add needs FILE and NAME");
    std::string path(parsed.positional[0]), name(parsed.positional[1]);
    // PE section names occupy an 8-byte header field, hence the limit of 1 to 8 characters.
    if (name.empty() || name.size() > 8)
        return BadArguments(kSection, "a section name has 1 to 8 characters");
    // operator[] is used only after count has confirmed the key exists, so it never inserts an
    // entry. ParseCount accepts decimal or 0x-hexadecimal.
    auto size = parsed.values.count("--size") ? ParseCount(parsed.values["--size"]) : std::nullopt;
    if (!size || *size == 0) return BadArguments(kSection, "--size takes a byte count above 0");
    uint32_t characteristics = kFlags[0].characteristics;
    if (auto it = parsed.values.find("--flags"); it != parsed.values.end()) {
        const Flags* flags = nullptr;
        for (const Flags& f : kFlags)
            if (f.name == it->second) flags = &f;
        if (!flags) return BadArguments(kSection, "--flags takes code, data or RWX");
        characteristics = flags->characteristics;
    }
    std::string out = parsed.values.count("-o") ? std::string(parsed.values["-o"]) : path;

    PE::CPortableExecutable pe;
    if (auto failed = Load(path, pe)) return *failed;
    std::string reason;
    // NewSection fills reason on failure. Nothing has been written at that point, which the
    // message states.
    if (pe.NewSection(name, *size, characteristics, reason) != PE::PEStatus::None) {
        Failure(kSection, "'%s': no room for section %s: %s; nothing written", path.c_str(),
                name.c_str(), reason.c_str());
        return kInputError;
    }
    if (int status = Write(pe, out)) return status;
    // The added section is taken to be the last in the table. It is described only after the write
    // succeeded.
    Describe(pe, *pe.SectionAt(pe.SectionCount() - 1), "added", out);
    return 0;
}

int RunGrow(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"--by", "-o"}, 1, parsed))
        return BadArguments(kSection, *error);
    if (parsed.positional.size() != 1) return BadArguments(kSection, "grow needs FILE");
    std::string path(parsed.positional[0]);
    auto by = parsed.values.count("--by") ? ParseCount(parsed.values["--by"]) : std::nullopt;
    if (!by || *by == 0) return BadArguments(kSection, "--by takes a byte count above 0");
    std::string out = parsed.values.count("-o") ? std::string(parsed.values["-o"]) : path;

    PE::CPortableExecutable pe;
    if (auto failed = Load(path, pe)) return *failed;
    std::string reason;
    if (pe.GrowLastSection(*by, reason) != PE::PEStatus::None) {
        Failure(kSection, "'%s': cannot grow the last section: %s; nothing written", path.c_str(),
                reason.c_str());
        return kInputError;
    }
    if (int status = Write(pe, out)) return status;
    // The grown section is reported as HighestSection, the same section GrowLastSection enlarged.
    Describe(pe, *pe.HighestSection(), "grown", out);
    return 0;
}

int RunSection(Args args) {
    // subspan(1) drops the subcommand word, so RunAdd and RunGrow see FILE as their first
    // positional argument.
    if (!args.empty() && args[0] == "add") return RunAdd(args.subspan(1));
    if (!args.empty() && args[0] == "grow") return RunGrow(args.subspan(1));
    return BadArguments(kSection, "add or grow?");
}

}  // namespace

const Command kSection{"section",
                       "add FILE NAME --size N [--flags code|data|RWX] [-o OUT] | grow FILE "
                       "--by N [-o OUT]",
                       "N: bytes, decimal or 0x-hexadecimal; flags default to code (read and "
                       "execute); the file is written aligned, to OUT or back to FILE\n",
                       RunSection};

}  // namespace cli
