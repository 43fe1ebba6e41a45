// Patch scripts: text files that begin with "#EVOS" and type addresses and
// commands into the file editor as a user would.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "evo1/file_editor.h"
#include "platform/messages.h"

namespace evo1 {

// Lines as the script reader takes them: line ends removed, and a line longer
// than 254 characters cut into pieces that each count as a line.
std::vector<std::string> ScriptLines(std::istream& in);

struct ScriptCommand {
    enum class Kind { Comment, VaAsm, Asm, Quit, QuitShowScripts, Unknown } kind;
    std::string word;      // the first word, as written
    std::string address;   // va-asm: the second word
    std::string argument;  // the rest of the line after the consumed words
};

// Words are split at single spaces; commands compare exactly.
ScriptCommand ParseScriptLine(std::string_view line);

// What the runner asks of the dialog around the editor.
class ScriptHost {
  public:
    virtual ~ScriptHost() = default;
    virtual void ShowEditorTab() {}
    virtual void SetOtherTabsEnabled(bool) {}
    virtual void ShowScriptsTab() {}
    // Shows the editor's state as it is now; called before each message box.
    virtual void Refresh() {}
};

enum class ScriptOutcome { NoFile, CannotOpen, NotScript, Finished, Stopped };

ScriptOutcome RunScript(const std::string& path, FileEditor& editor, platform::Messages& messages,
                        ScriptHost& host);
ScriptOutcome RunScript(std::istream& in, FileEditor& editor, platform::Messages& messages,
                        ScriptHost& host);

}  // namespace evo1
