// The "Open in EVO" desktop entry: its Exec quoting, and the types added and
// removed as extensions are checked and unchecked.
#include "evo2/tools/shell_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/support/temp_dir.h"

namespace evo2 {
namespace {

using evotest::TempDir;

// Two levels of escaping are traced here: in /a"b the quote first becomes \" inside the double
// quotes, then that backslash is doubled as a value, giving \\"; a lone backslash ends as four, %
// is doubled, and a real newline comes out as the two characters backslash and n.
TEST(ShellExec, ProgramIsQuotedAndEscapedAsTheEntryFormatWants) {
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/usr/lib/evo/evo2", R"("/usr/lib/evo/evo2" %f)"},
        {"/opt/my tools/evo2", R"("/opt/my tools/evo2" %f)"},
        // " ` $ \ are escaped inside the quotes, then \ once more as a value.
        {R"(/a"b/evo2)", R"("/a\\"b/evo2" %f)"},
        {"/a$HOME`x`/evo2", R"("/a\\$HOME\\`x\\`/evo2" %f)"},
        {R"(/a\b/evo2)", R"("/a\\\\b/evo2" %f)"},
        {"/100%/evo2", R"("/100%%/evo2" %f)"},
        {"/a\nb/evo2", R"("/a\nb/evo2" %f)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellExecValue(c.program), c.exec) << c.program;
}

// Each test gets a fresh TempDir as the home folder, and typesOf reads table at call time, so a
// test may change table before calling Apply.
class ShellRegistrationTest : public ::testing::Test {
  protected:
    // DLL shares a type with EXE (as newer MIME databases have it), SCR has
    // none.
    std::map<std::string, std::vector<std::string>> table = {
        {"EXE",
         {"application/x-ms-dos-executable", "application/vnd.microsoft.portable-executable"}},
        {"DLL", {"application/vnd.microsoft.portable-executable"}},
        {"SCR", {}},
        {"OCX", {"application/x-ocx"}}};
    // std::map's operator[] inserts an empty list for an extension missing from table, so such an
    // extension behaves like SCR.
    MimeTypesOf typesOf = [this](const std::string& extension) { return table[extension]; };
    TempDir home;
    const std::string program = "/opt/evo tools/evo2";

    // The four flags go to ApplyShellRegistration in the order EXE, DLL, SCR, OCX.
    ShellApplyResult Apply(bool exe, bool dll, bool scr, bool ocx) {
        return ApplyShellRegistration(home.path(), program, {exe, dll, scr, ocx}, typesOf);
    }
    std::string Entry() const {
        auto bytes = evotest::ReadFile(ShellEntryPath(home.path()));
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<std::string> Types() const { return ShellEntryTypes(Entry()); }
    bool EntryExists() const { return std::filesystem::exists(ShellEntryPath(home.path())); }
};

TEST_F(ShellRegistrationTest, EntryCarriesTheCheckedTypesAndTheQuotedProgram) {
    EXPECT_EQ(ShellEntryPath(home.path()), home / "applications/evo2-open-in-evo.desktop");
    // EXE and SCR are checked, but SCR maps to no types, so only EXE's two types reach MimeType;
    // the space in the program path stays inside the quotes of Exec.
    ShellApplyResult result = Apply(true, false, true, false);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(Entry(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Open in EVO\n"
              "Comment=Read and patch the 32-bit x86 code of this file\n"
              "Exec=\"/opt/evo tools/evo2\" %f\n"
              "NoDisplay=true\n"
              "Terminal=false\n"
              "MimeType=application/x-ms-dos-executable;application/"
              "vnd.microsoft.portable-executable;\n");
}

// Each step starts from the entry the previous step left. So OCX's type comes first in step two,
// and EXE's types are appended after it. Once EXE is unchecked, the DLL-only step keeps the shared
// portable-executable type and drops EXE's other type.
TEST_F(ShellRegistrationTest, TypesGoPerExtensionAndTheEntryWithTheLast) {
    const struct {
        bool exe, dll, scr, ocx;
        std::vector<std::string> types;  // empty: no entry
    } steps[] = {
        {false, false, false, true, {"application/x-ocx"}},
        {true,
         false,
         false,
         true,
         {"application/x-ocx", "application/x-ms-dos-executable",
          "application/vnd.microsoft.portable-executable"}},
        // A type another checked extension shares stays.
        {true,
         false,
         false,
         false,
         {"application/x-ms-dos-executable", "application/vnd.microsoft.portable-executable"}},
        {false, true, false, false, {"application/vnd.microsoft.portable-executable"}},
        // An extension without a type changes nothing.
        {false, true, true, false, {"application/vnd.microsoft.portable-executable"}},
        {false, false, false, false, {}},
        {false, false, true, false, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.exe << step.dll << step.scr << step.ocx);
        EXPECT_TRUE(Apply(step.exe, step.dll, step.scr, step.ocx).ok);
        // ASSERT ends the loop at the first step whose entry presence is wrong, since every later
        // step builds on that entry.
        ASSERT_EQ(EntryExists(), !step.types.empty());
        if (EntryExists()) {
            EXPECT_EQ(Types(), step.types);
        }
    }
    // The last step left no entry, so unchecking everything once more is expected to report no
    // change.
    EXPECT_FALSE(Apply(false, false, false, false).changed);
}

// a/b belongs to no extension in table, so it survives; application/x-ocx is OCX's type and is
// dropped with OCX unchecked. The rewritten entry also gains the Exec line, which the hand-written
// file lacked.
TEST_F(ShellRegistrationTest, TypesTheUserAddedToTheEntryStay) {
    std::filesystem::create_directories(home / "applications");
    home.Write("applications/evo2-open-in-evo.desktop",
               std::string("[Desktop Entry]\nMimeType=a/b;application/x-ocx;\n"));
    EXPECT_TRUE(Apply(false, false, false, false).ok);
    EXPECT_EQ(Types(), std::vector<std::string>{"a/b"});
    EXPECT_NE(Entry().find("Exec=\"/opt/evo tools/evo2\" %f\n"), std::string::npos);
}

TEST_F(ShellRegistrationTest, AFileInPlaceOfTheFolderFailsAndStaysAsItWas) {
    // A file where the applications folder should be stops even root.
    home.Write("applications", std::string("x"));
    // Making the applications folder fails because a plain file holds its name, and that file's
    // single byte must be left untouched.
    EXPECT_FALSE(Apply(true, false, false, false).ok);
    EXPECT_EQ(evotest::ReadFile(home / "applications"), std::vector<uint8_t>{'x'});
}

TEST_F(ShellRegistrationTest, AReadOnlyFolderKeepsTheEntryAsItWas) {
    ASSERT_TRUE(Apply(true, false, false, false).ok);
    const std::string before = Entry();
    // The skip comes after the first Apply, so the entry exists before any permission is changed.
    if (::geteuid() == 0) GTEST_SKIP() << "root is not stopped by a read-only folder";
    // Mode 0555 removes write permission on the folder, so neither adding OCX's type nor removing
    // every type can change the entry.
    ASSERT_EQ(::chmod((home / "applications").c_str(), 0555), 0);
    const bool added = Apply(true, false, false, true).ok;
    const bool removed = Apply(false, false, false, false).ok;
    ::chmod((home / "applications").c_str(), 0755);
    // The results are checked only after the mode is set back to 0755.
    EXPECT_FALSE(added);
    EXPECT_FALSE(removed);
    EXPECT_EQ(Entry(), before);
}

}  // namespace
}  // namespace evo2
