// evo section add|grow and evo caves on the sample programs and an NSIS
// installer: python3-pefile and GNU objdump read the new section, every
// import and the entry stay, the installer's overlay follows the new data.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "pe/tests/real_files.h"
#include "tests/support/pe_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using evotest::Capture;

// Exit status, or -1 when the process did not exit normally, with stdout and stderr merged.
struct Outcome {
    int status;
    std::string out;
};

// 2>&1 merges stderr into the captured text, so refusal messages are searched in `out`.
Outcome Evo(const std::string& args) {
    int status;
    std::string out = Capture(std::string("'") + EVO_BINARY + "' " + args + " 2>&1", status);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A failing script yields text starting "pefile failed:", which never equals the facts of a good
// file.
std::string Pefile(const std::string& file) {
    int status;
    std::string out = Capture(
        std::string("/usr/bin/python3 ") + EVO_SECTION_PEFILE + " '" + file + "' 2>&1", status);
    return status == 0 ? out : "pefile failed: " + out;
}

// The pefile facts with the sections line taken out.
std::string WithoutSections(const std::string& facts, std::string* sections) {
    // The first line of the facts is the sections line and goes to *sections; the rest is returned
    // for comparison.
    size_t end = facts.find('\n');
    *sections = facts.substr(0, end);
    return facts.substr(end + 1);
}

class SectionCommand : public testing::TestWithParam<const char*> {};

TEST_P(SectionCommand, AddGrowAndCaves) {
    evotest::TempDir dir;
    std::string sample = std::string(EVO_FIXTURE_DIR) + "/" + GetParam();
    // The NSIS installer is obtained through NsisInstaller. When that names something missing, the
    // case is skipped rather than failed.
    if (std::string(GetParam()) == "installer.exe") {
        evotest::RealFile installer = evotest::NsisInstaller(dir);
        if (!installer.missing.empty()) GTEST_SKIP() << installer.missing;
        sample = installer.path;
    }
    std::string added = dir / "added.exe", grown = dir / "grown.exe";
    // 0x300 bytes are asked for; the objdump check below expects 0x400 for the new section.
    Outcome add = Evo("section add '" + sample + "' .cave --size 0x300 -o '" + added + "'");
    ASSERT_EQ(add.status, 0) << add.out;
    EXPECT_NE(add.out.find(".cave added: VA "), std::string::npos) << add.out;

    std::string before, after;
    std::string original = WithoutSections(Pefile(sample), &before);
    std::string facts = WithoutSections(Pefile(added), &after);
    // The sections line only gains " .cave" at its end.
    EXPECT_EQ(after, before + " .cave");
    // Everything but the sections line must be identical.
    EXPECT_EQ(facts, original) << "imports, entry or overlay changed";
    int status;
    std::string objdump = Capture("i686-w64-mingw32-objdump -h '" + added + "' 2>&1", status);
    EXPECT_EQ(status, 0) << objdump;
    EXPECT_NE(objdump.find(".cave         00000400"), std::string::npos) << objdump;

    Outcome grow = Evo("section grow '" + added + "' --by 0x500 -o '" + grown + "'");
    ASSERT_EQ(grow.status, 0) << grow.out;
    // 0x400 + 0x500 = 0x900; the expected raw size A00 is the next multiple of 0x200.
    EXPECT_NE(grow.out.find("raw size A00"), std::string::npos) << grow.out;
    facts = WithoutSections(Pefile(grown), &after);
    EXPECT_EQ(facts, original);
    objdump = Capture("i686-w64-mingw32-objdump -h '" + grown + "' 2>&1", status);
    EXPECT_NE(objdump.find(".cave         00000a00"), std::string::npos) << objdump;

    // The grown .cave is A00 zero bytes, so it is listed at --min 0x800. At --min 0x10000 nothing
    // qualifies and the exit status is 1.
    Outcome caves = Evo("caves '" + grown + "' --min 0x800");
    EXPECT_EQ(caves.status, 0) << caves.out;
    EXPECT_NE(caves.out.find("A00  .cave     zeros"), std::string::npos) << caves.out;
    EXPECT_EQ(Evo("caves '" + grown + "' --min 0x10000").status, 1);
}

// Test names are the file names up to the first dot: console, sample, paste_sample, installer.
INSTANTIATE_TEST_SUITE_P(Samples, SectionCommand,
                         testing::Values("console.exe", "sample.dll", "paste_sample.exe",
                                         "installer.exe"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// Status 2 marks bad arguments and 3 a failure on the file. The message may appear anywhere in the
// merged output.
TEST(SectionCommandRefusals, ExitStatusAndMessage) {
    evotest::TempDir dir;
    std::string console = std::string(EVO_FIXTURE_DIR) + "/console.exe";
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"section", 2, "evo section: add or grow?"},
        {"section add '" + console + "' .toolongname --size 10", 2,
         "evo section: a section name has 1 to 8 characters"},
        {"section add '" + console + "' .x --size 0", 2,
         "evo section: --size takes a byte count above 0"},
        {"section add '" + console + "' .x --size 10 --flags rw", 2,
         "evo section: --flags takes code, data or RWX"},
        {"section grow '" + console + "' --by ten", 2,
         "evo section: --by takes a byte count above 0"},
        {"section grow '" + dir / "missing" + "' --by 10", 3, "No such file or directory"},
        {"caves '" + console + "' --min x", 2, "evo caves: --min takes a byte count above 0"},
    };
    for (const auto& c : cases) {
        Outcome run = Evo(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }

    // A 64-bit image is refused naming it; nothing is written.
    evotest::PeBuilder b;
    // Machine 0x8664 and optional-header magic 0x20B make the built image x64 PE32+.
    b.nt.FileHeader.Machine = 0x8664;
    b.nt.OptionalHeader.Magic = 0x20B;
    b.Add(".text", 0x1000, 0x200, evotest::Pattern(0x200, 1));
    std::string x64 = dir.Write("x64.exe", b.Build()), out = dir / "out.exe";
    // add, grow and caves each refuse the image with status 3 and name it. After all three,
    // out.exe must not exist.
    for (std::string args :
         {"section add '" + x64 + "' .x --size 10 -o '" + out + "'",
          "section grow '" + x64 + "' --by 10 -o '" + out + "'", "caves '" + x64 + "'"}) {
        Outcome run = Evo(args);
        EXPECT_EQ(run.status, 3) << args;
        EXPECT_NE(run.out.find("64-bit (PE32+) image, machine x64"), std::string::npos) << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// evo info names both pointers where the loader rounds one down.
TEST(InfoCommand, ShowsRawPointersStoredAndUsed) {
    evotest::TempDir dir;
    evotest::PeBuilder b;
    // .text's raw data is placed at 0x200 and .data follows at 0x400.
    b.Add(".text", 0x1000, 0x200, evotest::Pattern(0x200, 1)).rawPointer = 0x200;
    b.Add(".data", 0x2000, 0x200, evotest::Pattern(0x200, 2));
    evotest::Bytes file = b.Build();
    // With the NT headers at 0x80, as this offset takes them to be, the section table follows the
    // 248-byte 32-bit NT headers. PointerToRawData sits 20 bytes into a section header, so .text's
    // stored value becomes 0x201.
    evotest::Put32(file, 0x80 + 248 + 20, 0x201);  // .text's PointerToRawData
    Outcome info = Evo("info '" + dir.Write("odd.exe", file) + "'");
    ASSERT_EQ(info.status, 0) << info.out;
    // The stored 201 is shown beside the 200 that is used, and the range still reads 200-400.
    EXPECT_NE(info.out.find("  .text     00000200-00000400  00001000-00001200  E0000060\n"
                            "            raw pointer stored as 00000201, used as 00000200\n"
                            "  .data     00000400-00000600"),
              std::string::npos)
        << info.out;
}

}  // namespace
