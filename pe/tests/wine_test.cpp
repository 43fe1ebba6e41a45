// Resaved programs still run: the console program prints what the original
// prints, and an NSIS installer still finds its payload in the overlay and
// installs it. Needs Wine able to run 32-bit programs; skips otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pe/pe_image.h"
#include "pe/tests/real_files.h"
#include "tests/support/pe_runner.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The stripped program, and one whose COFF symbol table lies behind the
// sections (an overlay the save moves along).
TEST(Wine, ResavedConsoleProgramPrintsTheSame) {
    for (const char* name : {"console.exe", "console_symbols.exe"}) {
        SCOPED_TRACE(name);
        std::string original = std::string(EVO_FIXTURE_DIR) + "/" + name;
        evotest::ProgramRun expected = evotest::RunPe(original);
        if (std::string why = evotest::CannotRunPe(expected); !why.empty()) GTEST_SKIP() << why;

        evotest::TempDir dir;
        std::string resaved = dir / name;
        PE::CPortableExecutable pe;
        ASSERT_EQ(pe.Open(original), PE::PEStatus::None);
        ASSERT_EQ(pe.AlignSections(), PE::PEStatus::None);
        ASSERT_EQ(pe.Save(resaved), PE::PEStatus::None);
        fs::permissions(resaved, fs::perms::owner_exec, fs::perm_options::add);
        evotest::ProgramRun actual = evotest::RunPe(resaved);
        EXPECT_EQ(actual.status, expected.status);
        EXPECT_EQ(actual.output, expected.output);
    }
}

// makensis builds the installer; the saved copy installs silently (/S) into
// a folder of the test (/D, as Wine names it), and the file it installs is
// the payload, so the overlay the save moved arrived whole. NSIS's own
// checksum covers the section table past its first 512 bytes, where a save
// raises each VirtualSize to the section's raw size: /NCRC skips it (the
// payload's compression checks itself).
TEST(Wine, ResavedNsisInstallerInstallsItsPayload) {
    evotest::TempDir dir;
    evotest::RealFile installer = evotest::NsisInstaller(dir);
    if (!installer.missing.empty()) GTEST_SKIP() << installer.missing;
    std::string resaved = dir / "resaved.exe";
    PE::CPortableExecutable pe;
    ASSERT_EQ(pe.Open(installer.path), PE::PEStatus::None);
    ASSERT_FALSE(pe.Overlay().empty());
    ASSERT_EQ(pe.AlignSections(), PE::PEStatus::None);
    ASSERT_EQ(pe.Save(resaved), PE::PEStatus::None);
    fs::permissions(resaved, fs::perms::owner_exec, fs::perm_options::add);

    std::string target = dir / "installed";
    std::string windowsTarget("Z:");
    windowsTarget += target;
    for (char& c : windowsTarget)
        if (c == '/') c = '\\';
    evotest::ProgramRun run = evotest::RunPe(resaved, {"/S", "/NCRC", "/D=" + windowsTarget});
    if (run.status == 125 && !std::getenv("EVO_PE_RUNNER"))
        GTEST_SKIP()
            << "Wine cannot run 32-bit programs here: set it up with scripts/wine.sh setup";
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(evotest::ReadFile(target + "/payload.bin") == evotest::NsisPayload())
        << "the installed file is not the payload";
}

}  // namespace
