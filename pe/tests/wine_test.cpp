// The resaved console program still runs and prints what the original
// prints. Needs Wine able to run 32-bit programs; skips otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pe/pe_image.h"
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

}  // namespace
