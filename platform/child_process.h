// A program started as a child process: its exit code, polled, and ending
// it. Header-only, so logic that watches a child needs no toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The exit code reported for a child that is still running.
inline constexpr uint32_t kStillActive = 259;

class ChildProcess {
  public:
    virtual ~ChildProcess() = default;
    virtual uint32_t Id() const = 0;
    // What stands for the process handle: a descriptor of the process.
    virtual uint32_t Handle() const = 0;
    // kStillActive while the child runs; nullopt when it cannot be read.
    virtual std::optional<uint32_t> ExitCode() = 0;
    // Ends the child's whole process group, reporting `exitCode` from then
    // on; false when the child had already ended.
    virtual bool Terminate(uint32_t exitCode) = 0;
};

class ProgramRunner {
  public:
    virtual ~ProgramRunner() = default;
    // Starts `file` in a process group of its own; null when it cannot start.
    virtual std::unique_ptr<ChildProcess> Start(const std::string& file) = 0;
};

}  // namespace platform
