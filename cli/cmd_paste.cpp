// evo paste FILE --at VA [--raw] [--no-code] [--no-data] [-o OUT]: pastes the
// block clipboard text read from standard input at VA as the paste dialog
// would with those choices, then saves in place or to OUT. On any message
// of the dialog nothing is written.
#include <cstdio>
#include <memory>
#include <string>

#include "base/files.h"
#include "commands.h"
#include "evo2/editor/paste.h"
#include "options.h"

namespace cli {
namespace {

int RunPaste(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"--at", "-o"}, 1, parsed,
                               {"--raw", "--no-code", "--no-data", "--force"}))
        return BadArguments(kPaste, *error);
    evo2::PasteOptions options;
    options.raw = parsed.Has("--raw");
    options.code = !parsed.Has("--no-code");
    options.data = !parsed.Has("--no-data");
    if (parsed.positional.size() != 1) return BadArguments(kPaste, "needs FILE");
    auto atValue = parsed.values.find("--at");
    if (atValue == parsed.values.end()) return BadArguments(kPaste, "needs --at VA");
    std::optional<uint32_t> at = ParseHexAddress(atValue->second);
    if (!at) return BadArguments(kPaste, "--at takes a hexadecimal address");
    std::string path(parsed.positional[0]);
    std::string target = path;
    if (auto out = parsed.values.find("-o"); out != parsed.values.end())
        target = std::string(out->second);
    if (!Readable(kPaste, path) || !MayReplace(kPaste, target, parsed)) return kExitFailure;

    // The clipboard holds one line; the line end a pipe adds is not part of it.
    std::optional<std::string> input = ReadStandardInput(kPaste);
    if (!input) return kExitFailure;
    std::string& text = *input;
    if (text.ends_with('\n')) text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
    evo2::ClipBlock block;
    if (const char* message = evo2::ParseClipboard(text, block))
        return Failure(kPaste, "%s", message);

    evo2::Tdocinfo doc(std::make_unique<PE::CPortableExecutable>());
    PE::CPortableExecutable& pe = doc.Pe();
    if (PE::PEStatus status = pe.Open(path); status != PE::PEStatus::None)
        return PeFailure(kPaste, path, status);
    evo2::PasteResult result = evo2::PasteBlock(doc, *at, block, options);
    if (result.message) return Failure(kPaste, "%s", result.message);

    if (PE::PEStatus status = pe.AlignSections(); status != PE::PEStatus::None)
        return PeFailure(kPaste, path, status);
    base::FileResult failure;
    if (PE::PEStatus status = pe.Save(target, &failure); status != PE::PEStatus::None) {
        if (!failure.ok()) return Failure(kPaste, "%s", failure.message.c_str());
        return PeFailure(kPaste, target, status);
    }
    std::printf("%u bytes pasted at %08X, written to %s\n", result.written, *at,
                Printable(target).c_str());
    return kExitOk;
}

}  // namespace

const Command kPaste{
    "paste", "FILE --at VA [--raw] [--no-code] [--no-data] [-o OUT] [--force]",
    "  Reads one block clipboard text (as evo copy prints it) from standard input.\n"
    "  --raw copies every byte unchanged; otherwise jumps and calls (unless\n"
    "  --no-code) and other addresses (unless --no-data) into the block move.\n"
    "  --force replaces a read-only FILE or OUT.\n",
    RunPaste};

}  // namespace cli
