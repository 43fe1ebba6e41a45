// evo copy FILE START END: the bytes START..END (inclusive) as block
// clipboard text on standard output, copied as the editor copies a block.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands.h"
#include "evo2/editor/editor.h"
#include "options.h"
#include "platform/clipboard.h"

namespace cli {
namespace {

int RunCopy(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {}, 3, parsed)) return BadArguments(kCopy, *error);
    // Exactly three positional arguments are required.
    if (parsed.positional.size() != 3) return BadArguments(kCopy, "needs FILE, START and END");
    std::optional<uint32_t> start = ParseHexAddress(parsed.positional[1]);
    std::optional<uint32_t> end = ParseHexAddress(parsed.positional[2]);
    // The order of START and END is not checked here; CopyBlock decides whether the block is
    // valid.
    if (!start || !end) return BadArguments(kCopy, "START and END are hexadecimal addresses");

    std::string path(parsed.positional[0]);
    if (!Readable(kCopy, path)) return kExitFailure;
    // The editor needs a window object; a RecordingWindow lets it run from the command line.
    evo2::RecordingWindow window;
    evo2::Tdocinfo doc(std::make_unique<PE::CPortableExecutable>());
    if (PE::PEStatus status = doc.Pe().Open(path); status != PE::PEStatus::None)
        return PeFailure(kCopy, path, status);
    evo2::TEditor editor(doc, window);
    editor.ResetDocument();
    // The block is set after ResetDocument, so the reset does not touch it.
    doc.BlockStart = *start;
    doc.BlockEnd = *end;
    // The copy goes to an in-memory clipboard, whose text is then printed.
    platform::MemoryClipboard clipboard;
    if (!editor.CopyBlock(clipboard))
        return Failure(kCopy, "%X-%X is not a block inside one section's raw data", *start, *end);
    std::printf("%s\n", clipboard.Text().c_str());
    // Flushing is checked so that a failed write to standard output gives a failure exit.
    return std::fflush(stdout) == 0 ? kExitOk
                                    : Failure(kCopy, "cannot write: %s", std::strerror(errno));
}

}  // namespace

const Command kCopy{"copy", "FILE START END",
                    "  START and END are hexadecimal VAs, both inclusive.\n", RunCopy};

}  // namespace cli
