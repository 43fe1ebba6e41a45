// Test run of the image in memory: written to a fresh temporary program,
// started under the platform's runner and watched by the dialog's one-second
// timer, which removes the program once the process has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/child_process.h"
#include "platform/messages.h"

namespace PE {
class CPortableExecutable;
}

namespace evo2 {

// Only a document opened as an ".exe" (any case) is test-run.
bool IsTestRunName(std::string_view name);

// "%d%X.exe": the second draw in decimal, then the first in upper-case hex.
std::string TestRunFileName(unsigned first, unsigned second);

// The program written for one run, and the private folder made for it when
// the opened file's folder could not take it ("" when none was made).
struct TemporaryProgram {
    std::string path;
    std::string privateFolder;
};

// Writes the image, as Save would, to a new file named by the scheme above
// with draws seeded by `seed`: beside `openedName` (so the program finds the
// DLLs next to it) when that folder takes a new file, else in a private
// folder under the system's temporary folder. An existing file is never
// overwritten: names are drawn again while one exists. nullopt on failure.
std::optional<TemporaryProgram> WriteTemporaryProgram(const PE::CPortableExecutable& image,
                                                      const std::string& openedName, uint32_t seed);

// Removes the program and its private folder; false when the program could
// not be removed.
bool RemoveTemporaryProgram(const TemporaryProgram& program);

// What the dialog shows and does while one run is watched.
class TestRunSession {
  public:
    TestRunSession(TemporaryProgram program, std::unique_ptr<platform::ChildProcess> process,
                   platform::Messages& messages);
    ~TestRunSession();
    TestRunSession(const TestRunSession&) = delete;
    TestRunSession& operator=(const TestRunSession&) = delete;

    const std::string& ExeName() const { return program_.path; }
    // "PID: ... hProcess: ..." as the dialog opens.
    std::string InitialStatus() const;
    const std::string& Status() const { return status_; }

    // One tick of the timer; true when the dialog is to close (the process
    // had ended at the tick before: its program is removed first).
    bool Timer1Timer();
    void TerminateProcessBtnClick();
    void DeleteTempFileBtnClick();

  private:
    TemporaryProgram program_;
    std::unique_ptr<platform::ChildProcess> process_;
    platform::Messages& messages_;
    uint32_t lastExitCode_ = platform::kStillActive;
    std::string status_;
};

// The action: gates on `openedName`, writes the temporary program and starts
// it. Failures show their box and leave no program behind; null then, and
// when nothing is to run.
std::unique_ptr<TestRunSession> StartTestRun(const PE::CPortableExecutable& image,
                                             const std::string& openedName,
                                             platform::ProgramRunner& runner,
                                             platform::Messages& messages, uint32_t seed);

}  // namespace evo2
