// evo patch: runs an "#EVOS" script on a PE file through the patcher's file
// editor, as the dialog would, and writes the changes in place or to OUT.
#include <cstdio>
#include <optional>
#include <string>

#include "commands.h"
#include "evo1/file_editor.h"
#include "evo1/scripts.h"
#include "options.h"

namespace cli {
namespace {

// Every message the dialog would show goes to stderr; no question is asked
// that the command line has not answered already.
class ConsoleUi : public platform::Messages, public platform::Dialogs {
  public:
    int shown = 0;

    void Show(platform::MessageIcon, const std::string& text) override {
        Failure(kPatch, "%s", text.c_str());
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
    if (auto error = SplitArgs(args, {"-o"}, 2, parsed)) return BadArguments(kPatch, *error);
    if (parsed.positional.size() != 2) return BadArguments(kPatch, "needs FILE and SCRIPT");
    std::optional<std::string> file(parsed.positional[0]), script(parsed.positional[1]), out;
    if (auto it = parsed.values.find("-o"); it != parsed.values.end())
        out = std::string(it->second);
    // The dialog's messages name no file; say which one cannot be read.
    if (!Readable(kPatch, *file) || !Readable(kPatch, *script)) return 1;

    ConsoleUi ui;
    evo1::FileEditor editor(ui, ui);
    if (!editor.Open(*file)) {
        if (ui.shown == 0)  // the dialog notes this one in its hex memo only
            Failure(kPatch, "%s: not a 32-bit executable image", file->c_str());
        return 1;
    }
    evo1::ScriptHost host;
    if (evo1::RunScript(*script, editor, ui, host) != evo1::ScriptOutcome::Finished) return 1;
    int changes = editor.ChangeCount();
    std::string target = out.value_or(*file);
    if (!editor.SaveTo(target)) return 1;
    std::printf("%d code change%s written to %s\n", changes, changes == 1 ? "" : "s",
                target.c_str());
    return 0;
}

}  // namespace

const Command kPatch{"patch", "FILE SCRIPT [-o OUT]", "", RunPatch};

}  // namespace cli
