// `evo patch` on the sample console program: the copy holds exactly the
// patched commands, the original is untouched; under Wine the copy runs
// with the changed exit value.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "engine/decoder.h"
#include "evo1/common.h"
#include "evo1/pe_file.h"
#include "tests/support/pe_runner.h"
#include "tests/support/temp_dir.h"

namespace evo1 {
namespace {

// Gives an empty string for an unset variable. A missing EVO_FIXTURE_DIR therefore makes the
// sample path /console.exe, and SetUp fails on the empty read.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Returns the command's exit code, or -1 when the shell did not exit normally, for example when it
// was killed by a signal.
int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sample = Env("EVO_FIXTURE_DIR") + "/console.exe";
        cli = Env("EVO_CLI");
        original = evotest::ReadFile(sample);
        ASSERT_FALSE(original.empty()) << sample;
        PeFile file;
        ASSERT_EQ(file.Load(original), PeFile::Verdict::Ok);
        // main ends with "mov eax,7" (its exit value) followed by "sub esp,14".
        const auto& text = file.Sections().at(0);
        const uint8_t pattern[] = {0xB8, 0x07, 0x00, 0x00, 0x00, 0x83, 0xEC};
        // Only the first section's raw data is searched, so offset is a file offset inside that
        // section.
        auto begin = original.begin() + text.pointerToRawData;
        auto found =
            std::search(begin, begin + text.sizeOfRawData, std::begin(pattern), std::end(pattern));
        ASSERT_NE(found, begin + text.sizeOfRawData) << "exit value not found in the sample";
        offset = static_cast<uint32_t>(found - original.begin());
        // Converts the file offset to a VA. For example, raw data at 0x400, RVA 0x1000, image base
        // 0x400000 and offset 0x410 give 0x410 - 0x400 + 0x1000 + 0x400000 = 0x401010.
        va = offset - text.pointerToRawData + text.virtualAddress + file.ImageBase();
    }

    std::string Patch(const std::string& script, const std::string& out) {
        std::string path = dir.Write("patch.evs", script);
        // Puts each path in single quotes so that spaces survive the shell.
        return "'" + cli + "' patch '" + sample + "' '" + path + "' -o '" + out + "'";
    }

    // Decodes at file offset at, giving the decoder the VA of that byte (measured from the found
    // offset) so relative operands print at their real targets. The instruction length goes to
    // *length.
    std::string DecodeAt(const std::vector<uint8_t>& bytes, uint32_t at, uint32_t* length) {
        x86::DecodedInstruction decoded{};
        *length = x86::DecodeInstruction(bytes.data() + at, 32, va + (at - offset), decoded,
                                         x86::FullText, x86::Dialect::Evo1);
        return decoded.text;
    }

    evotest::TempDir dir;
    std::string sample, cli;
    std::vector<uint8_t> original;
    uint32_t offset = 0, va = 0;
};

TEST_F(PatchTest, ScriptChangesExactlyTheExitValue) {
    std::string out = dir / "patched.exe";
    // mov eax,2A keeps the five-byte form of the instruction it replaces, and reassembling sub
    // esp,14 rewrites bytes already there. So only the five bytes at offset may change.
    std::string script =
        "#EVOS\n# exit with 42\nva-asm " + Hex(va) + " mov eax,2A\nasm sub esp,14\nquit\n";
    ASSERT_EQ(Shell(Patch(script, out)), 0);
    auto patched = evotest::ReadFile(out);
    EXPECT_EQ(evotest::ReadFile(sample), original);
    ASSERT_EQ(patched.size(), original.size());
    uint32_t first = 0, second = 0;
    EXPECT_EQ(DecodeAt(patched, offset, &first), "MOV EAX,2A");
    EXPECT_EQ(DecodeAt(patched, offset + first, &second), "SUB ESP,14");
    for (size_t i = 0; i < original.size(); ++i) {
        if (i < offset || i >= offset + 5) {
            ASSERT_EQ(patched[i], original[i]) << "offset " << i;
        }
    }
}

TEST_F(PatchTest, FailuresWriteNothing) {
    std::string out = dir / "patched.exe";
    // The first line would succeed, but VA 0x10 does not map into the file. Exit status 3 and the
    // absent output file show that nothing is written when any line fails.
    std::string script = "#EVOS\nva-asm " + Hex(va) + " mov eax,2A\nva-asm 10 nop\n";
    EXPECT_EQ(Shell(Patch(script, out) + " 2>'" + (dir / "err") + "'"), 3);
    auto err = evotest::ReadFile(dir / "err");
    std::string text(err.begin(), err.end());
    EXPECT_NE(
        text.find("VA-ASM: Error occured in VA processing, script stopped whilst at address 0x10"),
        std::string::npos)
        << text;
    EXPECT_FALSE(std::filesystem::exists(out));
    // Without a script argument the CLI exits with 2.
    EXPECT_EQ(Shell("'" + cli + "' patch '" + sample + "' 2>/dev/null"), 2);
}

TEST_F(PatchTest, WinePatchedProgramExitsWithTheNewValue) {
    // Skips when the unpatched sample itself cannot be run, for example without Wine.
    if (std::string why = evotest::CannotRunPe(evotest::RunPe(sample)); !why.empty())
        GTEST_SKIP() << why;
    std::string out = dir / "patched.exe";
    ASSERT_EQ(Shell(Patch("#EVOS\nva-asm " + Hex(va) + " mov eax,2A\n", out)), 0);
    // 0x2A is 42, the new exit value.
    EXPECT_EQ(evotest::RunPe(out).status, 42);
}

}  // namespace
}  // namespace evo1
