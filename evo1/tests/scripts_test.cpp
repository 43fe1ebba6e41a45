/*
 * Tests the script path from text to patched bytes. ScriptLines splits a stream into lines, and
 * ParseScriptLine turns one line into a ScriptCommand. RunScript checks the #EVOS header, applies
 * the commands through a FileEditor, reports through a ScriptedUi and drives tabs through a
 * ScriptHost. ScriptList keeps script paths and comments in a registry file. The runner tests open
 * a small generated executable in a temporary folder, so changes can be counted and read back from
 * the editor's cache.
 */
#include "evo1/scripts.h"

#include <gtest/gtest.h>

#include <sstream>

#include "evo1/script_list.h"
#include "platform/registry.h"
#include "platform/scripted_ui.h"
#include "tests/support/pe_builder.h"
#include "tests/support/temp_dir.h"

namespace evo1 {
namespace {

using platform::MessageIcon;
using Shown = platform::ScriptedUi::Shown;

TEST(ScriptLines, CutsLongLinesAndDropsLineEnds) {
    // Lines are cut at 254 characters, so the 600 x's give 254 + 254 + 92. The CR before the first
    // LF is dropped, and with the empty line this makes six lines.
    std::istringstream in("#EVOS\r\n" + std::string(600, 'x') + "\n\nasm nop");
    auto lines = ScriptLines(in);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "#EVOS");
    EXPECT_EQ(lines[1].size(), 254u);
    EXPECT_EQ(lines[3].size(), 92u);
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "asm nop");
}

TEST(ParseScriptLine, SplitsAtSingleSpaces) {
    using Kind = ScriptCommand::Kind;
    struct Case {
        const char* line;
        Kind kind;
        const char* address;
        const char* argument;
    };
    // Only the first space ends the command word, and for va-asm the second ends the address; the
    // rest is kept as typed. Keywords are case-sensitive, and a line starting with a space counts
    // as a comment.
    const Case cases[] = {
        {"va-asm 401000 mov eax, 1", Kind::VaAsm, "401000", "mov eax, 1"},
        {"va-asm  401000 nop", Kind::VaAsm, "", "401000 nop"},  // two spaces: an empty word
        {"va-asm 401000", Kind::VaAsm, "401000", ""},
        {"asm push  5", Kind::Asm, "", "push  5"},
        {"asm", Kind::Asm, "", ""},
        {"# note", Kind::Comment, "", ""},
        {"#", Kind::Comment, "", ""},
        {" asm nop", Kind::Comment, "", ""},
        {"", Kind::Comment, "", ""},
        {"quit", Kind::Quit, "", ""},
        {"quit-show-scripts", Kind::QuitShowScripts, "", ""},
        {"ASM nop", Kind::Unknown, "", ""},
        {"quit ", Kind::Quit, "", ""},
    };
    for (const auto& c : cases) {
        ScriptCommand command = ParseScriptLine(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.address, c.address) << c.line;
        EXPECT_EQ(command.argument, c.argument) << c.line;
    }
}

// Logs each tab call in order, so tests can check what the runner did to the window.
class RecordingHost : public ScriptHost {
  public:
    std::vector<std::string> calls;
    void ShowEditorTab() override { calls.push_back("editor"); }
    void SetOtherTabsEnabled(bool enabled) override {
        calls.push_back(enabled ? "enable" : "disable");
    }
    void ShowScriptsTab() override { calls.push_back("scripts"); }
};

class ScriptRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts with the small executable open in the editor.
        ASSERT_TRUE(editor.Open(dir.Write("app.exe", evotest::PeBuilder::SmallExe().Build())));
    }
    ScriptOutcome Run(const std::string& text) {
        std::istringstream in(text);
        return RunScript(in, editor, ui, host);
    }
    evotest::TempDir dir;
    platform::ScriptedUi ui;
    FileEditor editor{ui, ui};
    RecordingHost host;
};

TEST_F(ScriptRunnerTest, PatchesThroughTheEditorFields) {
    EXPECT_EQ(Run("#EVOS\n# comment\n\nva-asm 401000 nop\nasm mov eax,1\n"),
              ScriptOutcome::Finished);
    EXPECT_EQ(ui.shown, (std::vector<Shown>{{MessageIcon::None, "Script finished."}}));
    // The runner shows the editor tab, disables the other tabs while it runs and enables them
    // afterwards.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"editor", "disable", "enable"}));
    ASSERT_EQ(editor.ChangeCount(), 2);
    // Cache records here lie 17 bytes apart. Bytes 4 and 5 hold the low bytes of the file offset,
    // little-endian, and byte 12 holds the new code byte.
    const auto& cache = editor.Cache();
    EXPECT_EQ(cache[4], 0x00);  // first record: file offset 0x200 of RVA 0x1000
    EXPECT_EQ(cache[5], 0x02);
    EXPECT_EQ(cache[12], 0x90);
    EXPECT_EQ(cache[17 + 4], 0x01);  // second record right after: offset 0x201
    EXPECT_EQ(cache[17 + 5], 0x02);
    // nop at 0x401000 is one byte and mov eax,1 is five, so the VA field ends at 0x401000 + 6.
    EXPECT_EQ(editor.controls.va, "0x401006");
}

TEST_F(ScriptRunnerTest, StopsAtTheFirstFailureKeepingWhatCameBefore) {
    struct Case {
        const char* script;
        const char* message;
        int changes;
    };
    // Each stop reports the failing line first and still ends with Script finished. Lines before
    // the failure stay applied. The message puts 0x before the address word as written, so a VA
    // already given with 0x fails and shows as 0x0x401000.
    const Case cases[] = {
        {"#EVOS\nva-asm 401000 nop\nva-asm 402000 nop\nasm nop\n",
         "VA-ASM: Error occured in VA processing, script stopped whilst at address 0x402000", 1},
        {"#EVOS\nva-asm 401000 nop\nva-asm 401001 mov eax\nasm nop\n",
         "VA-ASM: Error occured in assembler module, script stopped whilst at address 0x401001", 1},
        {"#EVOS\nva-asm 401000 nop\nasm mov r32,1\n",
         "ASM: Error occured in assembler module, script stopped whilst at address 0x401001", 1},
        {"#EVOS\nasm nop\n",  // no address given yet: nothing may count as done
         "ASM: Error occured in assembler module, script stopped whilst at address 0x401000", 0},
        {"#EVOS\nva-asm 401000 nop\nVA-ASM 401001 nop\n",
         " Unrecognised: VA-ASM - processing stopped.", 1},
        {"#EVOS\nva-asm 0x401000 nop\n",
         "VA-ASM: Error occured in VA processing, script stopped whilst at address 0x0x401000", 0},
    };
    for (const auto& c : cases) {
        // Reopening the file resets the change count before each case.
        ASSERT_TRUE(editor.Open(editor.Path()));
        ui.shown.clear();
        EXPECT_EQ(Run(c.script), ScriptOutcome::Stopped) << c.script;
        EXPECT_EQ(ui.shown, (std::vector<Shown>{{MessageIcon::None, c.message},
                                                {MessageIcon::None, "Script finished."}}))
            << c.script;
        EXPECT_EQ(editor.ChangeCount(), c.changes) << c.script;
    }
}

TEST_F(ScriptRunnerTest, QuitEndsAndMayShowTheScriptsTab) {
    // Lines after quit are never run, so only the first nop counts.
    EXPECT_EQ(Run("#EVOS\nva-asm 401000 nop\nquit\nasm nop\n"), ScriptOutcome::Finished);
    EXPECT_EQ(editor.ChangeCount(), 1);
    EXPECT_EQ(host.calls.back(), "enable");
    // The outcome is Finished, not Stopped, because the bogus line after quit-show-scripts is
    // never parsed.
    EXPECT_EQ(Run("#EVOS\nquit-show-scripts\nbogus\n"), ScriptOutcome::Finished);
    EXPECT_EQ(host.calls.back(), "scripts");
    EXPECT_EQ(ui.LastText(), "Script finished.");
}

TEST_F(ScriptRunnerTest, RefusesWhatIsNoScript) {
    // The first line must be exactly #EVOS. These refusals touch neither the host nor the file.
    EXPECT_EQ(Run("#EVOS2\nva-asm 401000 nop\n"), ScriptOutcome::NotScript);
    EXPECT_EQ(Run(""), ScriptOutcome::NotScript);
    EXPECT_EQ(RunScript(dir / "missing.evs", editor, ui, host), ScriptOutcome::CannotOpen);
    EXPECT_EQ(ui.shown, (std::vector<Shown>{{MessageIcon::None, "Not an EVO script file"},
                                            {MessageIcon::None, "Not an EVO script file"},
                                            {MessageIcon::None, "Unable to open script file."}}));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(editor.ChangeCount(), 0);

    editor.Close();
    // The header is valid here, so NoFile comes from the closed editor alone.
    EXPECT_EQ(Run("#EVOS\n"), ScriptOutcome::NoFile);
    EXPECT_EQ(ui.LastText(), "Script operation not possible as no file is loaded.");
}

TEST(ScriptList, KeepsPathsAndCommentsInTheRegistry) {
    evotest::TempDir dir;
    platform::Registry registry(QString::fromStdString(dir / "registry.ini"));
    platform::ScriptedUi ui;
    ScriptList list(registry, ui);
    EXPECT_TRUE(list.Load().empty());
    ASSERT_TRUE(list.Add("/home/a/patch.evs", "first"));
    ASSERT_TRUE(list.Add("/home/b/patch.evs", ""));
    ASSERT_TRUE(list.Add("/home/b/Fix 1.evs", "é and \\ and ="));
    // Rows come back ordered by full path, not in insertion order. Each row holds the path, its
    // file name and the comment. Comments with non-ASCII letters, a backslash and = survive the
    // ini file unchanged.
    EXPECT_EQ(list.Load(),
              (std::vector<ScriptRow>{{"/home/a/patch.evs", "patch.evs", "first"},
                                      {"/home/b/Fix 1.evs", "Fix 1.evs", "é and \\ and ="},
                                      {"/home/b/patch.evs", "patch.evs", ""}}));
    ASSERT_TRUE(list.Remove("/home/a/patch.evs"));
    EXPECT_EQ(list.Load().size(), 2u);
    EXPECT_TRUE(ui.shown.empty());
}

}  // namespace
}  // namespace evo1
