/*
 * Runs patch scripts against the open file editor by typing into its controls. The path overload
 * reads the whole file into memory and passes a stream to the stream overload. That overload
 * splits the text with ScriptLines, checks the "#EVOS" header, parses each later line with
 * ParseScriptLine and drives the editor's VA box and assembler box. While a run is in progress,
 * the host's other tabs are disabled; once the header has passed, they are enabled again whatever
 * the outcome. The first failing line stops the run with a message.
 */
#include "evo1/scripts.h"

#include <sstream>

#include "base/files.h"

namespace evo1 {

using platform::MessageIcon;

namespace {

// Each input line is cut into pieces of at most this many characters.
constexpr size_t kLineLimit = 254;
// Far beyond any script a person writes.
constexpr uint64_t kMaxScriptBytes = uint64_t{64} << 20;

// A status counts as success when it starts with "Ok" in any letter case; a status shorter than
// two characters counts as failure.
bool StartsWithOk(const std::string& status) {
    return status.size() >= 2 && (status[0] == 'O' || status[0] == 'o') &&
           (status[1] == 'K' || status[1] == 'k');
}

}  // namespace

std::vector<std::string> ScriptLines(std::istream& in) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of a CRLF line end, so a script written with CRLF line ends
        // still has a first line equal to "#EVOS".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t at = 0;
        // The do-while gives an empty line one empty piece. For example, 600 characters become
        // pieces of 254, 254 and 92.
        do {
            lines.push_back(line.substr(at, kLineLimit));
            at += kLineLimit;
        } while (at < line.size());
    }
    return lines;
}

ScriptCommand ParseScriptLine(std::string_view line) {
    ScriptCommand command{ScriptCommand::Kind::Unknown, {}, {}, {}};
    // Words are split at the first single space. With no space the whole line is the word and rest
    // stays empty.
    size_t space = line.find(' ');
    command.word = std::string(line.substr(0, space));
    std::string_view rest =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // An empty line, or one that starts with a space (its word is then empty), is treated as a
    // comment.
    if (command.word.empty() || command.word[0] == '#') {
        command.kind = ScriptCommand::Kind::Comment;
    } else if (command.word == "va-asm") {
        command.kind = ScriptCommand::Kind::VaAsm;
        size_t next = rest.find(' ');
        command.address = std::string(rest.substr(0, next));
        // A va-asm line with no third word leaves argument empty.
        if (next != std::string_view::npos) command.argument = std::string(rest.substr(next + 1));
    } else if (command.word == "asm") {
        command.kind = ScriptCommand::Kind::Asm;
        command.argument = std::string(rest);
    } else if (command.word == "quit") {
        command.kind = ScriptCommand::Kind::Quit;
    } else if (command.word == "quit-show-scripts") {
        command.kind = ScriptCommand::Kind::QuitShowScripts;
    }
    return command;
}

ScriptOutcome RunScript(const std::string& path, FileEditor& editor, platform::Messages& messages,
                        ScriptHost& host) {
    // Checked here as well, so no file is read when nothing is loaded.
    if (!editor.IsOpen()) {
        messages.Show(MessageIcon::None, "Script operation not possible as no file is loaded.");
        return ScriptOutcome::NoFile;
    }
    // A regular file of sane size only: a FIFO would wait for a writer and
    // a device (/dev/zero) would never end.
    base::ReadResult file = base::ReadRegularFile(path, kMaxScriptBytes);
    if (!file.ok()) {
        messages.Show(MessageIcon::None, "Unable to open script file.");
        return ScriptOutcome::CannotOpen;
    }
    // The whole file becomes one in-memory stream, so files and other streams run through the same
    // code.
    std::istringstream in(std::string(file.bytes.begin(), file.bytes.end()));
    return RunScript(in, editor, messages, host);
}

ScriptOutcome RunScript(std::istream& in, FileEditor& editor, platform::Messages& messages,
                        ScriptHost& host) {
    if (!editor.IsOpen()) {
        messages.Show(MessageIcon::None, "Script operation not possible as no file is loaded.");
        return ScriptOutcome::NoFile;
    }
    std::vector<std::string> lines = ScriptLines(in);
    // The header must be exactly the first line: after the CR is removed, any trailing space still
    // makes it fail.
    if (lines.empty() || lines.front() != "#EVOS") {
        messages.Show(MessageIcon::None, "Not an EVO script file");
        return ScriptOutcome::NotScript;
    }
    host.ShowEditorTab();
    host.SetOtherTabsEnabled(false);

    auto& fields = editor.controls;
    // stop returns Stopped, so assigning its result ends the loop through the loop condition.
    auto stop = [&](const std::string& text) {
        host.Refresh();  // the box stands over the state the script left
        messages.Show(MessageIcon::None, text);
        return ScriptOutcome::Stopped;
    };
    ScriptOutcome outcome = ScriptOutcome::Finished;
    bool showScripts = false;
    // Starts at 1 to skip the header, and runs only while outcome is still Finished.
    for (size_t i = 1; i < lines.size() && outcome == ScriptOutcome::Finished; ++i) {
        ScriptCommand command = ParseScriptLine(lines[i]);
        switch (command.kind) {
            case ScriptCommand::Kind::Comment:
                continue;
            case ScriptCommand::Kind::VaAsm:
                // The "0x" prefix is added to the script's address. If VaBoxExit rejects it, the
                // assemble box stays read-only, which is how the next check sees the failure.
                fields.va = "0x" + command.address;
                editor.VaBoxExit();
                if (fields.assembleReadOnly) {
                    outcome = stop(
                        "VA-ASM: Error occured in VA processing, script stopped whilst at "
                        "address " +
                        fields.va);
                    break;
                }
                fields.assemble = command.argument;
                // Assembles the argument at the current address; the editor writes the result into
                // fields.status.
                editor.Edit6Enter();
                if (!StartsWithOk(fields.status))
                    outcome = stop(
                        "VA-ASM: Error occured in assembler module, script stopped whilst at "
                        "address " +
                        fields.va);
                break;
            case ScriptCommand::Kind::Asm: {
                // Without an accepted address there is nowhere to assemble:
                // that is a failure, not a silently skipped line.
                bool placed = !fields.assembleReadOnly;
                fields.assemble = command.argument;
                editor.Edit6Enter();
                if (!placed || !StartsWithOk(fields.status))
                    outcome = stop(
                        "ASM: Error occured in assembler module, script stopped whilst at "
                        "address " +
                        fields.va);
                break;
            }
            case ScriptCommand::Kind::Quit:
            case ScriptCommand::Kind::QuitShowScripts:
                showScripts = command.kind == ScriptCommand::Kind::QuitShowScripts;
                // Setting i to the size ends the loop after ++i without touching outcome, so the
                // result stays Finished.
                i = lines.size();
                break;
            case ScriptCommand::Kind::Unknown:
                // The first word is quoted exactly as written.
                outcome = stop(" Unrecognised: " + command.word + " - processing stopped.");
                break;
        }
    }
    // Reached on every path after the header check, so the tabs are enabled again after a stop
    // too.
    host.SetOtherTabsEnabled(true);
    if (showScripts) host.ShowScriptsTab();
    host.Refresh();
    // Also shown after a stop, so a stopped run shows two boxes.
    messages.Show(MessageIcon::None, "Script finished.");
    return outcome;
}

}  // namespace evo1
