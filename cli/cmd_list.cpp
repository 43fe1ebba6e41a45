// evo list FILE [--at VA | --rva RVA] [--rows N] [--hex] [--info 0..3]: what
// the editor window shows right after opening FILE at an address.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands.h"
#include "evo2/editor/editor.h"
#include "evo2/editor/row_text.h"
#include "options.h"
#include "pe/pe_image.h"

namespace cli {

namespace {

// Prints the editor's view of FILE the way it looks right after opening at an address. RunList
// checks the options, opens the image inside a Tdocinfo and sets that document's row count,
// display mode, info type and file name before a TEditor is built over it with a RecordingWindow.
// ResetDocument runs first; GotoAddress follows only when --at or --rva was given. The output is
// the window's first info line, then VisibleRows rows of the document's RowText, then the third
// info line. Each line goes through ExportLine, then Printable.
int Bad(const std::string& message) {
    return BadArguments(kList, message);
}

int RunList(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"--at", "--rva", "--rows", "--info"}, 1, parsed, {"--hex"}))
        return Bad(*error);
    const bool hex = parsed.Has("--hex");
    if (parsed.positional.size() != 1) return Bad("needs FILE");
    if (parsed.values.count("--at") && parsed.values.count("--rva"))
        return Bad("--at and --rva exclude each other");
    // Returns the fallback when the option is absent, and -1 when the text is empty, has trailing
    // characters or is out of range. Every allowed range starts at 0 or above, so -1 cannot be
    // mistaken for a value. For example, "--rows 12x" stops at 'x' and gives -1, while "--rows 0"
    // is below 1 and also gives -1.
    auto number = [&](std::string_view name, long low, long high, long fallback) -> long {
        auto it = parsed.values.find(name);
        if (it == parsed.values.end()) return fallback;
        std::string text(it->second);
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 10);
        return (text.empty() || *end || value < low || value > high) ? -1 : value;
    };
    long rows = number("--rows", 1, evo2::kMaxVisibleRows, 35);
    if (rows < 0) return Bad("--rows takes a number from 1 to 126");
    long info = number("--info", 0, 3, 0);
    if (info < 0) return Bad("--info takes 0, 1, 2 or 3");
    std::optional<uint32_t> at, rva;
    // Each pair links an option name to the optional it fills. A present option whose text is not
    // hexadecimal stops the command with that option's name in the message.
    for (auto [name, out] : {std::pair{"--at", &at}, std::pair{"--rva", &rva}}) {
        auto it = parsed.values.find(name);
        if (it == parsed.values.end()) continue;
        *out = ParseHexAddress(it->second);
        if (!*out) return Bad(std::string(name) + " takes a hexadecimal address");
    }

    std::string path(parsed.positional[0]);
    if (!Readable(kList, path)) return kExitFailure;
    evo2::RecordingWindow window;
    evo2::Tdocinfo doc(std::make_unique<PE::CPortableExecutable>());
    if (PE::PEStatus status = doc.Pe().Open(path); status != PE::PEStatus::None)
        return OpenFailure(kList, path, doc.Pe(), status);
    // The narrowing casts keep the values intact, because rows is at most kMaxVisibleRows and info
    // at most 3 by this point.
    doc.VisibleRows = static_cast<uint8_t>(rows);
    doc.DisplayMode = hex ? evo2::HexMode : evo2::AssemblerMode;
    doc.InfoType = static_cast<uint8_t>(info);
    std::snprintf(doc.FileName, sizeof doc.FileName, "%s", path.c_str());
    evo2::TEditor editor(doc, window);
    // Without --at or --rva, the view stays wherever ResetDocument left it, which the usage text
    // describes as the entry point.
    editor.ResetDocument();
    if (at || rva) {
        // An RVA becomes a VA by adding ImageStart. With ImageStart 400000, --rva 1000 goes to
        // 401000.
        uint32_t address = at ? *at : doc.ImageStart + *rva;
        // The image range is half-open, since ImageEnd itself is outside. That is why the message
        // gives ImageEnd - 1 as the last address.
        if (address < doc.ImageStart || address >= doc.ImageEnd ||
            (rva && *rva >= doc.ImageEnd - doc.ImageStart)) {
            return Failure(kList, "address %X is outside the image (%X-%X)", address,
                           doc.ImageStart, doc.ImageEnd - 1);
        }
        editor.SetCursorRow(0);
        editor.GotoAddress(address, false);
    }
    // Colour codes go; whatever control bytes a name from the file brings are escaped.
    std::printf("%s\n", Printable(evo2::ExportLine(window.infoLine1)).c_str());
    // RowText is printed for exactly VisibleRows entries, the count set from --rows above.
    for (int i = 0; i < doc.VisibleRows; ++i)
        std::printf("%s\n", Printable(evo2::ExportLine(doc.RowText[i])).c_str());
    std::printf("%s\n", Printable(evo2::ExportLine(window.infoLine3)).c_str());
    return std::fflush(stdout) == 0 ? kExitOk
                                    : Failure(kList, "cannot write: %s", std::strerror(errno));
}

}  // namespace

const Command kList{"list", "FILE [--at VA | --rva RVA] [--rows N] [--hex] [--info 0..3]",
                    "  VA and RVA are hexadecimal (default: the entry point); N is 1..126 "
                    "(default 35).\n",
                    RunList};

}  // namespace cli
