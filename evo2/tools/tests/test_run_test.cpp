// The test run's name scheme, where its program goes and the dialog's state
// machine over a child that the test drives.
#include "evo2/tools/test_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "pe/pe_image.h"
#include "platform/scripted_ui.h"
#include "tests/support/pe_builder.h"
#include "tests/support/temp_dir.h"

namespace evo2 {
namespace {

using evotest::TempDir;

// A name runs only when it ends in ".exe" with its dot, in any case. ".exe" alone qualifies, but
// "exe", "/x/aexe" and "a.exe.bak" do not.
TEST(TestRunName, OnlyExeNamesInAnyCaseRun) {
    const struct {
        const char* name;
        bool runs;
    } cases[] = {{"/x/a.exe", true}, {"A.EXE", true},   {".exe", true},       {"b.Exe", true},
                 {"exe", false},     {"a.dll", false},  {"a.exe.bak", false}, {"", false},
                 {"a.ex", false},    {"/x/aexe", false}};
    // Streaming the name makes a failure say which case broke.
    for (const auto& c : cases) EXPECT_EQ(IsTestRunName(c.name), c.runs) << c.name;
}

// The second value is written in decimal and the first in hex, neither padded: 0x7FFF and 32767
// give "32767" + "7FFF", and zeros give "00".
TEST(TestRunName, SecondDrawDecimalThenFirstInUpperCaseHex) {
    EXPECT_EQ(TestRunFileName(0x7FFF, 32767), "327677FFF.exe");
    EXPECT_EQ(TestRunFileName(0, 0), "00.exe");
    EXPECT_EQ(TestRunFileName(0xABC, 12), "12ABC.exe");
}

// Writes a serialized small program and points TMPDIR at its own folder, so any private folder is
// created where the test can inspect it. `bytes` holds what every written program must contain.
class TemporaryProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(image.LoadFromMemory(evotest::PeBuilder::SmallExe().Build()), PE::PEStatus::None);
        ASSERT_EQ(image.Serialize(bytes), PE::PEStatus::None);
        // The old TMPDIR is saved so that TearDown can put it back for later tests.
        const char* old = std::getenv("TMPDIR");
        oldTmp = old ? old : "";
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
    }
    void TearDown() override {
        if (oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
    }
    // The names are sorted so that comparisons do not depend on the order the directory is listed
    // in.
    std::vector<std::string> Names(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    PE::CPortableExecutable image;
    std::vector<uint8_t> bytes;
    // `dir` holds the file that counts as opened; `tmp` is where TMPDIR points.
    TempDir dir, tmp;
    std::string oldTmp;
};

TEST_F(TemporaryProgramTest, GoesBesideTheOpenedFileAndNeverOverwrites) {
    auto first = WriteTemporaryProgram(image, dir / "Prog.EXE", 1234);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::filesystem::path(first->path).parent_path(), dir.path());
    // At most 5 decimal digits and 4 hex digits, matching the largest name 32767 and 0x7FFF give.
    EXPECT_TRUE(std::regex_match(std::filesystem::path(first->path).filename().string(),
                                 std::regex("[0-9]{1,5}[0-9A-F]{1,4}\\.exe")));
    EXPECT_TRUE(first->privateFolder.empty());
    EXPECT_EQ(evotest::ReadFile(first->path), bytes);

    // The same seed draws the same first name: it exists, so the next one is
    // taken and the first file keeps its bytes.
    evotest::WriteFile(first->path, {'o', 'l', 'd'});
    auto second = WriteTemporaryProgram(image, dir / "Prog.EXE", 1234);
    ASSERT_TRUE(second);
    EXPECT_NE(second->path, first->path);
    EXPECT_EQ(evotest::ReadFile(first->path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(evotest::ReadFile(second->path), bytes);
    EXPECT_TRUE(RemoveTemporaryProgram(*second));
    EXPECT_FALSE(std::filesystem::exists(second->path));
    // Once the file is gone, a second removal reports failure.
    EXPECT_FALSE(RemoveTemporaryProgram(*second));
}

TEST_F(TemporaryProgramTest, AFolderThatTakesNoFileGivesAPrivateOneRemovedWithIt) {
    // A file where the folder should be stops even root.
    dir.Write("notafolder", std::string("x"));
    auto program = WriteTemporaryProgram(image, dir / "notafolder/Prog.exe", 7);
    ASSERT_TRUE(program);
    ASSERT_FALSE(program->privateFolder.empty());
    EXPECT_EQ(std::filesystem::path(program->privateFolder).parent_path(), tmp.path());
    EXPECT_EQ(std::filesystem::path(program->path).parent_path(), program->privateFolder);
    EXPECT_EQ(evotest::ReadFile(program->path), bytes);
    // The blocking file is the only entry, so nothing was written beside the opened path.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"notafolder"});
    EXPECT_TRUE(RemoveTemporaryProgram(*program));
    // Removing the program also removes its private folder, leaving TMPDIR's folder empty.
    EXPECT_TRUE(Names(tmp.path()).empty());
}

TEST_F(TemporaryProgramTest, AnImageThatCannotBeLaidOutWritesNothing) {
    // An alignment of 3 keeps the image from being laid out, so neither folder may get a file.
    image.Headers().Nt().OptionalHeader.FileAlignment = 3;
    EXPECT_FALSE(WriteTemporaryProgram(image, dir / "Prog.exe", 7));
    EXPECT_TRUE(Names(dir.path()).empty());
    EXPECT_TRUE(Names(tmp.path()).empty());
}

// A child whose exit code the test sets.
class FakeChild : public platform::ChildProcess {
  public:
    // Starts out running; nullopt stands for an exit code that cannot be read.
    std::optional<uint32_t> code = platform::kStillActive;
    std::vector<uint32_t> terminatedWith;
    // The fixed values appear in the status text as 1A2B and 3C.
    uint32_t Id() const override { return 0x1A2B; }
    uint32_t Handle() const override { return 0x3C; }
    std::optional<uint32_t> ExitCode() override { return code; }
    // Fails once the child has exited. Otherwise it records the code and makes ExitCode report it.
    bool Terminate(uint32_t exitCode) override {
        if (code != platform::kStillActive) return false;
        terminatedWith.push_back(exitCode);
        code = exitCode;
        return true;
    }
};

TEST_F(TemporaryProgramTest, TicksShowTheStateOnceAndCloseAfterTheEnd) {
    auto program = WriteTemporaryProgram(image, dir / "Prog.exe", 7);
    ASSERT_TRUE(program);
    auto child = std::make_unique<FakeChild>();
    FakeChild& fake = *child;
    platform::ScriptedUi ui;
    TestRunSession session(*program, std::move(child), ui);
    EXPECT_EQ(session.ExeName(), program->path);
    EXPECT_EQ(session.InitialStatus(), "PID: 1A2B hProcess: 3C");

    // While the child runs, a tick keeps the dialog open.
    EXPECT_FALSE(session.Timer1Timer());
    EXPECT_EQ(session.Status(), "PID: 1A2B hProcess: 3C Status: Running");
    // An exit code that cannot be read leaves the state as it was.
    fake.code.reset();
    EXPECT_FALSE(session.Timer1Timer());
    EXPECT_EQ(session.Status(), "PID: 1A2B hProcess: 3C Status: Running");

    // The child is put back to running so that the delete fails while the program is in use.
    fake.code = platform::kStillActive;
    session.DeleteTempFileBtnClick();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], (platform::ScriptedUi::Shown{platform::MessageIcon::Error,
                                                        "Delete failed - process still running?"}));
    EXPECT_TRUE(std::filesystem::exists(program->path));

    // Termination asks for exit code 128 and shows nothing when it succeeds.
    session.TerminateProcessBtnClick();
    EXPECT_EQ(fake.terminatedWith, std::vector<uint32_t>{128});
    EXPECT_EQ(ui.shown.size(), 1u);
    // The code is now 128, so the second terminate fails and shows its message.
    session.TerminateProcessBtnClick();
    EXPECT_EQ(ui.LastText(), "Terminate process failed - process already exited?");

    // The first tick after the end reports the state and keeps the file. The next tick removes the
    // file and closes the dialog without adding a message.
    EXPECT_FALSE(session.Timer1Timer());
    EXPECT_EQ(session.Status(), "PID: 1A2B hProcess: 3C Status: Terminated");
    EXPECT_TRUE(std::filesystem::exists(program->path));
    EXPECT_TRUE(session.Timer1Timer());
    EXPECT_FALSE(std::filesystem::exists(program->path));
    EXPECT_EQ(ui.shown.size(), 2u);
}

TEST_F(TemporaryProgramTest, AProgramRemovedByHandIsNotMissedAtTheEnd) {
    auto program = WriteTemporaryProgram(image, dir / "Prog.exe", 7);
    ASSERT_TRUE(program);
    auto child = std::make_unique<FakeChild>();
    // The child has already exited, so a delete by hand succeeds.
    child->code = 0;
    platform::ScriptedUi ui;
    TestRunSession session(*program, std::move(child), ui);
    session.DeleteTempFileBtnClick();
    EXPECT_FALSE(std::filesystem::exists(program->path));
    EXPECT_TRUE(ui.shown.empty());
    // With the file already gone, the delete fails with the same message.
    session.DeleteTempFileBtnClick();
    EXPECT_EQ(ui.LastText(), "Delete failed - process still running?");
    // When the end comes, the missing file brings no further message: the count stays at 1.
    EXPECT_FALSE(session.Timer1Timer());
    EXPECT_TRUE(session.Timer1Timer());
    EXPECT_EQ(ui.shown.size(), 1u);
}

// What StartTestRun hands the runner, and a runner that cannot start.
class RecordingRunner : public platform::ProgramRunner {
  public:
    bool starts = true;
    std::vector<std::string> started;
    // Checks that the program file exists at the moment it is started. It returns no child when
    // `starts` is false.
    std::unique_ptr<platform::ChildProcess> Start(const std::string& file) override {
        started.push_back(file);
        EXPECT_TRUE(std::filesystem::exists(file));
        return starts ? std::make_unique<FakeChild>() : nullptr;
    }
};

TEST_F(TemporaryProgramTest, StartingGatesOnTheNameAndCleansUpAfterFailures) {
    RecordingRunner runner;
    platform::ScriptedUi ui;
    // Names that would not run are turned down before anything is written, started or shown.
    EXPECT_FALSE(StartTestRun(image, dir / "Lib.dll", runner, ui, 7));
    EXPECT_FALSE(StartTestRun(image, "", runner, ui, 7));
    EXPECT_TRUE(runner.started.empty());
    EXPECT_TRUE(ui.shown.empty());

    runner.starts = false;
    EXPECT_FALSE(StartTestRun(image, dir / "Prog.exe", runner, ui, 7));
    ASSERT_EQ(runner.started.size(), 1u);
    EXPECT_EQ(ui.LastText(), "Failed to execute modified file!");
    // A start that fails removes the program it wrote.
    EXPECT_TRUE(Names(dir.path()).empty());

    runner.starts = true;
    auto session = StartTestRun(image, dir / "Prog.exe", runner, ui, 7);
    ASSERT_TRUE(session);
    EXPECT_EQ(runner.started.back(), session->ExeName());

    image.Headers().Nt().OptionalHeader.FileAlignment = 3;
    // A save failure is reported before the runner is called, so the start count stays at 2.
    EXPECT_FALSE(StartTestRun(image, dir / "Prog.exe", runner, ui, 8));
    EXPECT_EQ(ui.LastText(), "Could not save file");
    EXPECT_EQ(runner.started.size(), 2u);
}

}  // namespace
}  // namespace evo2
