/*
 * Writes the in-memory image to a new, uniquely named program file, starts it, and keeps the state
 * the Test Run dialog shows while it runs. WriteTemporaryProgram serializes the image and lets
 * CreateIn try names drawn by NameDraws, first beside the opened file and then in a fresh private
 * folder under the system temporary folder. RemoveTemporaryProgram undoes either case.
 * StartTestRun chains the name check, the write and the runner, cleaning up after each failure,
 * and hands the file and process to a TestRunSession. The session's timer tick removes the file on
 * the tick after the one that first sees the process ended.
 */
#include "evo2/tools/test_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "base/files.h"
#include "pe/pe_image.h"

namespace evo2 {

namespace {

// Draws of the name scheme: 0..32767 each, as the classic generator gives.
class NameDraws {
  public:
    // Within one build, the same seed always gives the same sequence of names.
    explicit NameDraws(uint32_t seed) : generator_(seed) {}
    std::string Next() {
        const unsigned first = draw_(generator_);
        const unsigned second = draw_(generator_);
        // Each name uses two draws. TestRunFileName prints the second draw before the first.
        return TestRunFileName(first, second);
    }

  private:
    std::minstd_rand generator_;
    std::uniform_int_distribution<unsigned> draw_{0, 32767};
};

// Every name of the scheme taken would loop for ever; far fewer tries than
// that already say the folder is unusable.
constexpr int kMaxNameTries = 4096;

std::string Hex(uint32_t value) {
    // Nine characters hold the eight hex digits of any 32-bit value plus the terminating NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// A new file in `folder`: its path, or the errno of the last attempt.
std::optional<std::string> CreateIn(const std::filesystem::path& folder,
                                    std::span<const uint8_t> bytes, NameDraws& names, int& error) {
    // A name that already exists (EEXIST) is drawn again. Any other error stops at once with
    // `error` set. After kMaxNameTries collisions, `error` is left at EEXIST.
    for (int i = 0; i < kMaxNameTries; ++i) {
        std::string path = (folder / names.Next()).string();
        // Mode 0777 is asked for so that the written file can be started as a program.
        base::WriteResult result = base::CreateExclusive(path, bytes, 0777);
        if (result) return path;
        error = result.error;
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool IsTestRunName(std::string_view name) {
    // The comparison ignores case, so "A.EXE" passes. Names shorter than ".exe" never pass.
    if (name.size() < 4) return false;
    std::string_view tail = name.substr(name.size() - 4);
    static constexpr std::string_view kExe = ".exe";
    for (size_t i = 0; i < 4; ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(tail[i]))) != kExe[i])
            return false;
    return true;
}

std::string TestRunFileName(unsigned first, unsigned second) {
    char name[32];
    // The draws 255 and 1234 give "1234FF.exe". The longest possible name, 10 digits plus 8 hex
    // digits plus ".exe", fits in 32 characters.
    std::snprintf(name, sizeof name, "%u%X.exe", second, first);
    return name;
}

std::optional<TemporaryProgram> WriteTemporaryProgram(const PE::CPortableExecutable& image,
                                                      const std::string& openedName,
                                                      uint32_t seed) {
    std::vector<uint8_t> bytes;
    // A serialization failure returns before any file or folder is created.
    if (image.Serialize(bytes) != PE::PEStatus::None) return std::nullopt;
    NameDraws names(seed);
    int error = 0;
    std::filesystem::path opened(openedName);
    // A bare name such as "a.exe" has no folder, so the current folder is used.
    const std::string folder = opened.has_parent_path() ? opened.parent_path().string() : ".";
    // The second attempt continues the same draws, so it does not repeat the names already tried.
    if (auto path = CreateIn(folder, bytes, names, error)) return TemporaryProgram{*path, {}};

    std::error_code failed;
    std::string pattern =
        (std::filesystem::temp_directory_path(failed) / "evo-run-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in `pattern` itself. Afterwards `pattern` holds the new folder's
    // path, which is used as both the target folder and `privateFolder`.
    if (failed || !::mkdtemp(pattern.data())) return std::nullopt;
    if (auto path = CreateIn(pattern, bytes, names, error)) return TemporaryProgram{*path, pattern};
    ::rmdir(pattern.c_str());
    return std::nullopt;
}

bool RemoveTemporaryProgram(const TemporaryProgram& program) {
    const bool removed = ::unlink(program.path.c_str()) == 0;
    // The folder is removed even when the file could not be. rmdir then fails on the folder that
    // is not empty, and its result is not checked.
    if (!program.privateFolder.empty()) ::rmdir(program.privateFolder.c_str());
    return removed;
}

// --- The dialog's state ----------------------------------------------------------

TestRunSession::TestRunSession(TemporaryProgram program,
                               std::unique_ptr<platform::ChildProcess> process,
                               platform::Messages& messages)
    : program_(std::move(program)), process_(std::move(process)), messages_(messages) {
    status_ = InitialStatus();
}

TestRunSession::~TestRunSession() = default;

std::string TestRunSession::InitialStatus() const {
    return "PID: " + Hex(process_->Id()) + " hProcess: " + Hex(process_->Handle());
}

bool TestRunSession::Timer1Timer() {
    // The tick that first reads an end code only records it. The following tick resets it, removes
    // the file and asks the dialog to close.
    if (lastExitCode_ != platform::kStillActive) {
        lastExitCode_ = platform::kStillActive;
        RemoveTemporaryProgram(program_);  // already removed by hand: nothing to say
        return true;
    }
    // When the code cannot be read, the status stays as it was.
    if (std::optional<uint32_t> code = process_->ExitCode()) {
        lastExitCode_ = *code;
        status_ = "PID: " + Hex(process_->Id()) + " hProcess: " + Hex(process_->Handle()) +
                  " Status: " + (*code == platform::kStillActive ? "Running" : "Terminated");
    }
    return false;
}

void TestRunSession::TerminateProcessBtnClick() {
    // Passes 128 to Terminate. A failure is taken to mean the process had already ended.
    if (!process_->Terminate(128))
        messages_.Show(platform::MessageIcon::Error,
                       "Terminate process failed - process already exited?");
}

void TestRunSession::DeleteTempFileBtnClick() {
    // This platform would let a running program's file go; the program (and
    // Wine, which reads it as it goes) may still need it, so it stays
    // while the process runs.
    if (process_->ExitCode() == platform::kStillActive || !RemoveTemporaryProgram(program_))
        messages_.Show(platform::MessageIcon::Error, "Delete failed - process still running?");
}

std::unique_ptr<TestRunSession> StartTestRun(const PE::CPortableExecutable& image,
                                             const std::string& openedName,
                                             platform::ProgramRunner& runner,
                                             platform::Messages& messages, uint32_t seed) {
    // A name that is not ".exe" returns null without showing any message.
    if (!IsTestRunName(openedName)) return nullptr;
    std::optional<TemporaryProgram> program = WriteTemporaryProgram(image, openedName, seed);
    if (!program) {
        messages.Show(platform::MessageIcon::Error, "Could not save file");
        return nullptr;
    }
    std::unique_ptr<platform::ChildProcess> process = runner.Start(program->path);
    if (!process) {
        // Removes the written file, so a failed start leaves no program behind.
        RemoveTemporaryProgram(*program);
        messages.Show(platform::MessageIcon::Error, "Failed to execute modified file!");
        return nullptr;
    }
    return std::make_unique<TestRunSession>(std::move(*program), std::move(process), messages);
}

}  // namespace evo2
