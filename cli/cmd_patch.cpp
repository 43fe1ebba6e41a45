// evo patch: runs an "#EVOS" script on a PE file through the patcher's file
// editor, as the dialog would, and writes the changes in place or to OUT.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "commands.h"
#include "evo1/file_editor.h"
#include "evo1/scripts.h"
#include "options.h"

namespace cli {
namespace {

// Every message the dialog would show goes to stderr, except the script's
// closing note, which says nothing once the outcome is the exit status; no
// question is asked that the command line has not answered already.
class ConsoleUi : public platform::Messages, public platform::Dialogs {
  public:
    int shown = 0;

    void Show(platform::MessageIcon, const std::string& text) override {
        if (text == "Script finished.") return;
        std::string line = text.substr(std::min(text.find_first_not_of(' '), text.size()));
        // The dialog's advice is for its file chooser.
        if (text == evo1::FileEditor::kChangedOnDisk)
            line =
                "the file was changed on disk since it was read; nothing written (-o OUT "
                "writes the patched file elsewhere)";
        Failure(kPatch, "%s", line.c_str());
        ++shown;
    }
    bool AskYesNo(const std::string&) override { return true; }
    std::optional<std::string> OpenFile(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> SaveFile(const std::string&, const std::string&,
                                        const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> InputText(const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }
};

int RunPatch(Args args) {
    ParsedArgs parsed;
    if (auto error = SplitArgs(args, {"-o"}, 2, parsed, {"--force"}))
        return BadArguments(kPatch, *error);
    if (parsed.positional.size() != 2) return BadArguments(kPatch, "needs FILE and SCRIPT");
    std::optional<std::string> file(parsed.positional[0]), script(parsed.positional[1]), out;
    if (auto it = parsed.values.find("-o"); it != parsed.values.end())
        out = std::string(it->second);
    // The dialog's messages name no file; say which one cannot be read.
    if (!Readable(kPatch, *file) || !Readable(kPatch, *script)) return kExitFailure;
    std::string target = out.value_or(*file);
    if (!MayReplace(kPatch, target, parsed)) return kExitFailure;

    ConsoleUi ui;
    evo1::FileEditor editor(ui, ui);
    if (!editor.Open(*file)) {
        if (ui.shown == 0)  // the dialog notes this one in its hex memo only
            Failure(kPatch, "'%s': not a 32-bit executable image", file->c_str());
        return kExitFailure;
    }
    evo1::ScriptHost host;
    if (evo1::RunScript(*script, editor, ui, host) != evo1::ScriptOutcome::Finished)
        return kExitFailure;
    int changes = editor.ChangeCount();
    if (!editor.SaveTo(target)) return kExitFailure;
    std::printf("%d code change%s written to %s\n", changes, changes == 1 ? "" : "s",
                Printable(target).c_str());
    return kExitOk;
}

}  // namespace

const Command kPatch{"patch", "FILE SCRIPT [-o OUT] [--force]",
                     "  Writes the patched file in place, or to OUT; --force replaces a\n"
                     "  read-only file.\n",
                     RunPatch};

}  // namespace cli
