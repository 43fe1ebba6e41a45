// The resaved console program still runs and prints what the original
// prints. Needs Wine able to run 32-bit programs; skips otherwise.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pe/pe_image.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string output;
};

ProgramRun RunUnder(const std::string& runner, const std::string& program) {
    ProgramRun run;
    std::string command = runner + " '" + program + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string FindRunner() {
    if (const char* runner = std::getenv("EVO_PE_RUNNER")) return runner;
    if (std::system("command -v wine >/dev/null 2>&1") == 0) return "wine";
    return {};
}

TEST(Wine, ResavedConsoleProgramPrintsTheSame) {
    std::string runner = FindRunner();
    if (runner.empty())
        GTEST_SKIP() << "Wine is not installed (nor EVO_PE_RUNNER set); on machines without "
                        "IA-32 emulation see ../shared/tools/wine32-qemu.sh setup";
    std::string original = std::string(EVO_FIXTURE_DIR) + "/console.exe";
    ProgramRun expected = RunUnder(runner, original);
    if (expected.status != 7 || expected.output.empty())
        GTEST_SKIP() << "Wine (" << runner << ") cannot run 32-bit programs here (exit "
                     << expected.status << ")";

    evotest::TempDir dir;
    std::string resaved = dir / "console.exe";
    PE::CPortableExecutable pe;
    ASSERT_EQ(pe.Open(original), PE::PEStatus::None);
    ASSERT_EQ(pe.AlignSections(), PE::PEStatus::None);
    ASSERT_EQ(pe.Save(resaved), PE::PEStatus::None);
    fs::permissions(resaved, fs::perms::owner_exec, fs::perm_options::add);
    ProgramRun actual = RunUnder(runner, resaved);
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.output, expected.output);
}

}  // namespace
