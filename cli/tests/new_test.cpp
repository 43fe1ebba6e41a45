// `evo new`: the new-file dialog's image written from the command line,
// read back by pefile (an independent reader) and by the PE model; under
// Wine, a new image given code by `evo patch` runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pe/pe_image.h"
#include "tests/support/pe_runner.h"
#include "tests/support/temp_dir.h"

namespace {

struct Outcome {
    int status;
    std::string err;
};

class EvoNew : public testing::Test {
  protected:
    // Arguments are passed as written; the test's own paths hold no quotes.
    Outcome Run(const std::string& command) {
        std::string err = dir / "err.txt";
        int status = std::system((command + " 2>'" + err + "'").c_str());
        auto bytes = evotest::ReadFile(err);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(bytes.begin(), bytes.end())};
    }
    Outcome Evo(const std::string& args) {
        return Run(std::string("'") + EVO_BINARY + "' " + args);
    }

    evotest::TempDir dir;
};

TEST_F(EvoNew, DefaultsGiveTheDialogsImageAsPefileReadsIt) {
    std::string out = dir / "new.exe";
    ASSERT_EQ(Evo("new -o '" + out + "'").status, 0);
    Outcome checked = Run("/usr/bin/python3 '" EVO_PEFILE_SCRIPT "' '" + out + "' >'" +
                          (dir / "pefile.txt") + "'");
    auto report = evotest::ReadFile(dir / "pefile.txt");
    EXPECT_EQ(checked.status, 0) << std::string(report.begin(), report.end()) << checked.err;
}

TEST_F(EvoNew, GivenValues) {
    std::string out = dir / "given.exe";
    ASSERT_EQ(Evo("new -o '" + out +
                  "' --image-base 10000000 --entry 1010 --name .codeandmore --fill CC "
                  "--raw-size 0x300 --vsize 2345 --subsystem 3 --characteristics 0x2102 "
                  "--flags 60000020 --file-align 1000")
                  .status,
              0);
    PE::CPortableExecutable pe;
    ASSERT_EQ(pe.Open(out), PE::PEStatus::None);
    EXPECT_EQ(pe.ImageBase(), 0x10000000u);
    EXPECT_EQ(pe.EntryPoint(), 0x1010u);
    EXPECT_EQ(pe.Headers().Nt().OptionalHeader.Subsystem, 3);
    EXPECT_EQ(pe.Headers().Nt().FileHeader.Characteristics, 0x2102);
    EXPECT_EQ(pe.Headers().Nt().OptionalHeader.SizeOfCode, 0x2345u);
    EXPECT_EQ(pe.SizeOfHeaders(), 0x1000u);
    EXPECT_EQ(pe.SizeOfImage(), 0x4000u);
    const PE::CSection& s = *pe.SectionAt(0);
    EXPECT_EQ(s.Name(), ".codeand");
    EXPECT_EQ(s.Header().Characteristics, 0x60000020u);
    // Aligned on save: the raw data grows to the file alignment with zeros.
    EXPECT_EQ(s.Header().PointerToRawData, 0x1000u);
    ASSERT_EQ(s.DataSize(), 0x1000u);
    EXPECT_EQ(s.Data()[0x2FF], 0xCC);
    EXPECT_EQ(s.Data()[0x300], 0x00);
}

TEST_F(EvoNew, Refusals) {
    std::string out = dir / "refused.exe";
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {" --raw-size 80000000", 2, "evo new: --raw-size: the section data does not fit"},
        {" --raw-size FFFFFFFF", 2, "evo new: --raw-size: the section data does not fit"},
        // Not a power of two: cannot be aligned.
        {" --file-align 300", 2, "evo new: the values give no usable layout"},
        {" --subsystem 10000", 2, "--subsystem takes a hexadecimal number of at most 4 digits"},
        {" --fill 100", 2, "--fill takes a hexadecimal number of at most 2 digits"},
        {" --entry xyz", 2, "--entry takes"},
        {" extra", 2, "unexpected argument 'extra'"},
    };
    for (const Case& c : cases) {
        Outcome o = Evo("new -o '" + out + "'" + c.args);
        EXPECT_EQ(o.status, c.status) << c.args;
        if (c.message) {
            EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << o.err;
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
    Outcome noOut = Evo("new");
    EXPECT_EQ(noOut.status, 2);
    EXPECT_NE(noOut.err.find("needs -o OUT"), std::string::npos) << noOut.err;
}

// MOV EAX,7 and RET typed into the new image's section by `evo patch`: the
// program returns 7 from its entry point, which Windows makes its exit code.
TEST_F(EvoNew, WineNewImageWithCodeExitsWithSeven) {
    std::string fresh = dir / "fresh.exe", patched = dir / "seven.exe", script = dir / "seven.evos";
    ASSERT_EQ(Evo("new -o '" + fresh + "' --subsystem 3").status, 0);
    const std::string text = "#EVOS\nva-asm 401000 MOV EAX,7\nasm RET\n";
    evotest::WriteFile(script, std::vector<uint8_t>(text.begin(), text.end()));
    Outcome patch = Evo("patch '" + fresh + "' '" + script + "' -o '" + patched + "' >/dev/null");
    ASSERT_EQ(patch.status, 0) << patch.err;
    auto bytes = evotest::ReadFile(patched);
    ASSERT_GE(bytes.size(), 0x206u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 0x200, bytes.begin() + 0x206),
              (std::vector<uint8_t>{0xB8, 0x07, 0x00, 0x00, 0x00, 0xC3}));
    std::filesystem::permissions(patched, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);

    evotest::ProgramRun run = evotest::RunPe(patched);
    if (run.status != 7) {
        // Say whether PE programs run here at all.
        std::string why =
            evotest::CannotRunPe(evotest::RunPe(std::string(EVO_FIXTURE_DIR) + "/console.exe"));
        if (!why.empty()) GTEST_SKIP() << why;
    }
    EXPECT_EQ(run.status, 7);
}

}  // namespace
