/*
 * Tests FileEditor against PE images that PeBuilder writes into a temporary directory. ScriptedUi
 * answers the editor's boxes: queued answers in yesNo and files are used in order, and everything
 * shown, asked or titled is recorded. The first tests check opening: refusal texts, the
 * entry-point warning, address ranges, listing rows, info column modes, change records and undo.
 * SaveTest opens a small exe, applies two overlapping patches and checks saving. It covers saving
 * to copies, in place, through links, on failing writes, and when the file on disk was rewritten,
 * made read-only, moved or deleted.
 */
#include "evo1/file_editor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "evo1/common.h"
#include "evo1/opcode_generator.h"
#include "platform/scripted_ui.h"
#include "tests/support/pe_builder.h"
#include "tests/support/temp_dir.h"

namespace evo1 {
namespace {

using evotest::PeBuilder;
using evotest::TempDir;
using platform::MessageIcon;
using Shown = platform::ScriptedUi::Shown;

class FileEditorTest : public ::testing::Test {
  protected:
    // Writes the built image under name in the temp dir and returns its path.
    std::string WritePe(const PeBuilder& pe, const std::string& name = "app.exe") {
        return dir.Write(name, pe.Build());
    }
    // Always writes "app.exe", so each call replaces the image the previous call wrote.
    bool OpenPe(const PeBuilder& pe) { return editor.Open(WritePe(pe)); }
    void GoTo(const std::string& va) {
        editor.controls.va = va;
        editor.VaBoxExit();
    }
    void Assemble(const std::string& line) {
        editor.controls.assemble = line;
        editor.Edit6Enter();
    }

    TempDir dir;
    platform::ScriptedUi ui;
    platform::MemoryClipboard clipboard;
    OpcodeGenerator generator{ui, ui, clipboard};
    // The editor gets ui for both messages and questions, and the generator that receives hex
    // output, which some tests check through generator.hexLines.
    FileEditor editor{ui, ui, &generator};
};

// One refusal case: a label, a change to SmallExe that breaks it, and the exact box text expected.
struct BrokenFile {
    const char* what;
    void (*breakIt)(PeBuilder&);
    const char* message;
};

TEST_F(FileEditorTest, RefusesBrokenFilesWithTheirMessage) {
    const BrokenFile cases[] = {
        {"pe signature",
         [](PeBuilder& pe) {
             // e_lfanew points past the end of the 0x400-byte file, so no PE signature can be
             // read.
             pe.dos.e_lfanew = 0x3000;
             pe.fileSize = 0x400;
         },
         "Not Win32 PE !"},
        {"machine", [](PeBuilder& pe) { pe.nt.FileHeader.Machine = 0xAA64; },
         "32-bit (PE32) image, machine ARM64: only 32-bit i386 images can be opened"},
        {"64-bit",
         [](PeBuilder& pe) {
             pe.nt.FileHeader.Machine = 0x8664;
             pe.nt.OptionalHeader.Magic = 0x20B;
         },
         "64-bit (PE32+) image, machine x64: only 32-bit i386 images can be opened"},
        {"optional header past the view",
         [](PeBuilder& pe) {
             // The header sits at 0xF20 in a 0xF40-byte file, so the optional header would run
             // past the mapped view.
             pe.dos.e_lfanew = 0xF20;
             pe.sections.clear();
             pe.numberOfSections = 1;
             pe.fileSize = 0xF40;
         },
         "Can't read optional header - file corrupt or incorrect file type"},
        {"magic", [](PeBuilder& pe) { pe.nt.OptionalHeader.Magic = 0x107; },
         "Unknown PE optional header magic value!"},
        {"first section header",
         [](PeBuilder& pe) {
             // A huge SizeOfOptionalHeader moves the section table beyond the end of the file.
             pe.nt.FileHeader.SizeOfOptionalHeader = 0xFF00;
             pe.fileSize = 0x400;
         },
         "Error occured retrieving section header entry."},
        {"later section header",
         [](PeBuilder& pe) { pe.numberOfSections = 200; },  // 0x138 + 200 * 40 > 0x1000
         "Error occured retrieving section header entry."},
        {"no sections", [](PeBuilder& pe) { pe.numberOfSections = 0; },
         "Unsupported number of sections: a file needs 1 to 512 sections."},
        {"too many sections",
         [](PeBuilder& pe) {
             // One past the 512 upper limit, with a larger file size.
             pe.numberOfSections = 513;
             pe.fileSize = 0x6000;
         },
         "Unsupported number of sections: a file needs 1 to 512 sections."},
    };
    for (const auto& c : cases) {
        PeBuilder pe = PeBuilder::SmallExe();
        c.breakIt(pe);
        // Cleared for each case, so each case must show exactly one box.
        ui.shown.clear();
        EXPECT_FALSE(OpenPe(pe)) << c.what;
        EXPECT_EQ(ui.shown, (std::vector<Shown>{{MessageIcon::None, c.message}})) << c.what;
        EXPECT_FALSE(editor.IsOpen());
        // A refused open leaves the controls closed: the "Open..." caption and a read-only address
        // box.
        EXPECT_EQ(editor.controls.openCaption, "Open...");
        EXPECT_TRUE(editor.controls.addressReadOnly);
    }
    ui.shown.clear();
    // A missing file, an empty file and a directory, in that order. The empty file and the
    // directory fail at mapping, not at open.
    EXPECT_FALSE(editor.Open(dir / "missing.exe"));
    EXPECT_FALSE(editor.Open(dir.Write("empty.exe", std::vector<uint8_t>{})));
    EXPECT_FALSE(editor.Open(dir.path()));
    EXPECT_EQ(ui.shown,
              (std::vector<Shown>{
                  {MessageIcon::None, "Couldn't open file with CreateFile()"},
                  {MessageIcon::None, "Couldn't open file mapping with CreateFileMapping()"},
                  {MessageIcon::None, "Couldn't open file mapping with CreateFileMapping()"}}));
}

TEST_F(FileEditorTest, NonImageGoesToTheHexMemoWithoutABox) {
    PeBuilder pe = PeBuilder::SmallExe();
    pe.nt.FileHeader.Characteristics = 0x0100;  // 32-bit machine but no executable image
    EXPECT_FALSE(OpenPe(pe));
    EXPECT_TRUE(ui.shown.empty());
    // This refusal is written into the generator's hex lines instead of a box.
    EXPECT_EQ(generator.hexLines, (std::vector<std::string>{"Not a 32-bit executable image"}));
}

TEST_F(FileEditorTest, OpenShowsTheEntryAndWarnsOutsideCode) {
    PeBuilder pe = PeBuilder::SmallExe();
    ASSERT_TRUE(OpenPe(pe));
    // After opening, the VA box holds the entry point in 0x form. No rows are listed, and the
    // assemble box stays read-only until an address is accepted.
    EXPECT_EQ(editor.controls.va, "0x401000");
    EXPECT_EQ(editor.controls.openCaption, "Close");
    EXPECT_EQ(editor.controls.openTag, 1);
    EXPECT_FALSE(editor.controls.addressReadOnly);
    EXPECT_TRUE(editor.controls.assembleReadOnly);
    EXPECT_TRUE(editor.controls.rows.empty());
    EXPECT_TRUE(ui.shown.empty());

    // The same image with a data section at the entry point still opens, with a warning.
    pe.sections[0].characteristics = 0x40000040;  // data
    ASSERT_TRUE(OpenPe(pe));
    EXPECT_EQ(ui.shown,
              (std::vector<Shown>{{MessageIcon::Warning,
                                   "Entry point is not inside an executable code section !"}}));
}

TEST_F(FileEditorTest, AddressesMustLieInRawData) {
    PeBuilder pe = PeBuilder::SmallExe();
    pe.sections[0].virtualSize = 0x800;  // virtual part past the raw 0x200 bytes
    ASSERT_TRUE(OpenPe(pe));
    // The section's raw data covers 0x401000 to 0x4011FF (0x200 bytes at offset 0x200), so these
    // are past the raw end, below the section, not a number, and well past the raw end. Each round
    // starts again from 0x401010 to check that a rejected address keeps the previous position.
    for (const char* bad : {"0x401200", "0x3FFFFF", "junk", "0x401FFF"}) {
        GoTo("0x401010");
        ASSERT_FALSE(editor.controls.assembleReadOnly);
        GoTo(bad);
        EXPECT_EQ(editor.controls.status, "Virtual address is out of range!") << bad;
        EXPECT_TRUE(editor.controls.assembleReadOnly) << bad;
        EXPECT_EQ(editor.CurrentVa(), 0x401010u) << bad;  // position kept
    }
    // "$" is accepted as a hex prefix. RVA 0x1100 maps to VA 0x401100 and file offset 0x200 +
    // 0x100 = 0x300; size shows the raw size.
    editor.controls.rva = "$1100";
    editor.RvaBoxExit();
    EXPECT_EQ(editor.controls.va, "0x401100");
    EXPECT_EQ(editor.controls.status, "Ok. New file offset = 0x300");
    EXPECT_EQ(editor.controls.segment, ".text");
    EXPECT_EQ(editor.controls.size, "0x200");
    // RVA 0x200 lies before the section's start at RVA 0x1000.
    editor.controls.rva = "0x200";
    editor.RvaBoxExit();
    EXPECT_EQ(editor.controls.status, "Relative address is out of range!");
}

TEST_F(FileEditorTest, ListsTenRowsAndMarksTheSectionEnd) {
    PeBuilder pe = PeBuilder::SmallExe();
    pe.sections[0].raw.assign(0x200, 0x90);
    pe.sections[0].raw[0x1FD] = 0xB8;  // mov eax,imm32 at 4011FD crosses 401200
    ASSERT_TRUE(OpenPe(pe));
    // Three NOPs at 4011FA to 4011FC, then the 5-byte mov at 4011FD would end at 401202. It and
    // every later row are marked, and the listing doesn't move past 4011FD.
    GoTo("0x4011FA");
    ASSERT_EQ(editor.controls.rows.size(), 10u);
    EXPECT_EQ(editor.controls.rows[0], (ListingRow{"004011FA", "NOP", ""}));
    // Going to an address also puts the first row's text into the assemble box.
    EXPECT_EQ(editor.controls.assemble, "NOP");
    EXPECT_EQ(editor.controls.rows[3].text, "< Cross of section boundary >");
    EXPECT_EQ(editor.controls.rows[9].text, "< Cross of section boundary >");
    EXPECT_EQ(editor.controls.rows[9].va, "004011FD");

    ASSERT_TRUE(OpenPe(PeBuilder::SmallExe()));
    GoTo("0x4011FD");  // rows past the end say so
    EXPECT_EQ(editor.controls.rows[3], (ListingRow{"00401200", "< Outside current section >", ""}));

    PeBuilder shortFile = PeBuilder::SmallExe();  // raw size claims more than the file holds
    // The header claims 0x2000 raw bytes, but the file has only 0x400.
    shortFile.sections[0].rawSize = 0x2000;
    shortFile.fileSize = 0x400;
    ASSERT_TRUE(OpenPe(shortFile));
    GoTo("0x401DF0");  // offset 0xFF0: 0xFF0 + 32 lies past the 0x1000 view
    ASSERT_EQ(editor.controls.rows.size(), 1u);
    EXPECT_EQ(editor.controls.rows[0].text, "< Address Not Readable >");
}

TEST_F(FileEditorTest, InfoColumnModesShowReferencedBytes) {
    PeBuilder pe = PeBuilder::SmallExe();
    std::vector<uint8_t> code(0x100, 0x90);
    const uint8_t load[] = {0xA1, 0x00, 0x11, 0x40, 0x00};  // mov eax,[401100]
    std::copy(std::begin(load), std::end(load), code.begin());
    for (char c : std::string("Hi\x01there, world!!")) code.push_back(static_cast<uint8_t>(c));
    pe.sections[0].raw = code;
    ASSERT_TRUE(OpenPe(pe));
    GoTo("0x401000");
    // The mov reads 401100, where the string sits. The info column shows 16 bytes there as text,
    // with the non-printable 0x01 as a dot.
    EXPECT_EQ(editor.controls.rows[0].info, "C=Hi.there, world!");
    // Each header click moves to the next mode: referenced text, the instruction's own bytes in
    // hex, the referenced bytes in hex, then back to text (mode 1).
    editor.ListView1ColumnClick(editor.controls.infoTag);
    EXPECT_EQ(editor.controls.infoCaption, "Hex Code");
    EXPECT_EQ(editor.controls.rows[0].info, "A100114000");
    editor.ListView1ColumnClick(editor.controls.infoTag);
    EXPECT_EQ(editor.controls.infoCaption, "Info/Hex");
    EXPECT_EQ(editor.controls.rows[0].info, "C=48690174686572652C20776F726C6421");
    editor.ListView1ColumnClick(editor.controls.infoTag);
    EXPECT_EQ(editor.controls.infoCaption, "Info/Ascii");
    EXPECT_EQ(editor.InfoMode(), 1);
}

TEST_F(FileEditorTest, CachesRecordsInTheirLayoutAndUndoesThemInOrder) {
    ASSERT_TRUE(OpenPe(PeBuilder::SmallExe()));
    GoTo("0x401010");
    Assemble("mov eax,1");
    // The 5-byte mov at file offset 0x210 moves the position to 0x215.
    EXPECT_EQ(editor.controls.status, "Ok. New file offset = 0x215");
    Assemble("nop");
    EXPECT_EQ(editor.controls.changes, "Code changes: 2");
    // Each record is the VA, the file offset and the length as 4-byte little-endian values, then
    // the code, then the record's own start in the cache: 12 + 5 + 4 = 0x15 for the mov and 12 + 1
    // + 4 = 0x11 for the nop.
    const std::vector<uint8_t> expected = {
        0x10, 0x10, 0x40, 0x00, 0x10, 0x02, 0x00, 0x00, 0x05, 0x00, 0x00,
        0x00, 0xB8, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // record at 0
        0x15, 0x10, 0x40, 0x00, 0x15, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x90, 0x15, 0x00, 0x00, 0x00,  // record at 0x15
    };
    EXPECT_EQ(editor.Cache(), expected);
    EXPECT_TRUE(editor.controls.undoEnabled);

    editor.UndoButtonClick();
    // Undo drops the last record, goes back to its address and shows its file offset.
    EXPECT_EQ(editor.controls.status, "Undo Ok. New file offset = 0x215");
    EXPECT_EQ(editor.controls.va, "0x401015");
    EXPECT_EQ(editor.Cache().size(), 0x15u);
    EXPECT_TRUE(editor.controls.undoEnabled);
    editor.UndoButtonClick();
    EXPECT_EQ(editor.controls.va, "0x401010");
    EXPECT_EQ(editor.controls.changes, "Code changes: 0");
    EXPECT_FALSE(editor.controls.undoEnabled);
    EXPECT_TRUE(editor.Cache().empty());
}

TEST_F(FileEditorTest, CodeMustFitIntoTheSection) {
    ASSERT_TRUE(OpenPe(PeBuilder::SmallExe()));
    GoTo("0x4011FB");
    Assemble("mov eax,1");  // ends exactly at 401200
    EXPECT_EQ(editor.ChangeCount(), 1);
    GoTo("0x4011FC");
    // From 4011FC the 5 bytes would end at 401201, one byte past the section.
    Assemble("mov eax,1");
    EXPECT_EQ(editor.controls.status, "Can't fit code into current section");
    EXPECT_EQ(editor.ChangeCount(), 1);
    // Failed assembly leaves the change count as it was and shows the assembler's message.
    Assemble("mov r32,1");
    EXPECT_EQ(editor.controls.status, "Command does not support given operands");
    Assemble("mov eax");
    EXPECT_EQ(editor.controls.status, "Too few operands");
    EXPECT_EQ(editor.ChangeCount(), 1);
}

TEST_F(FileEditorTest, UndoBoundsTheNextCodeByTheRestoredSection) {
    PeBuilder pe = PeBuilder::SmallExe();
    auto& data =
        pe.sections.emplace_back(PeBuilder::FilledSection(".data", 0x2000, 0x400, 0x60000020));
    data.rawSize = 0x1000;
    ASSERT_TRUE(OpenPe(pe));
    GoTo("0x4011FB");
    Assemble("nop");
    // Leaving .text and then undoing the nop puts the position back at 4011FB, inside .text.
    GoTo("0x402000");
    editor.UndoButtonClick();
    EXPECT_EQ(editor.controls.segment, ".text");
    // The first mov ends exactly at 401200. The second, from there, is refused by .text's end,
    // even though .data's raw bytes follow.
    Assemble("mov eax,1");
    Assemble("mov eax,1");  // would run into .data's raw bytes
    EXPECT_EQ(editor.controls.status, "Can't fit code into current section");
}

class SaveTest : public FileEditorTest {
  protected:
    void SetUp() override {
        // The unpatched bytes are kept so later checks can compare the file on disk with them.
        original = PeBuilder::SmallExe().Build();
        path = dir.Write("app.exe", original);
        ASSERT_TRUE(editor.Open(path));
        GoTo("0x401010");
        Assemble("mov eax,1");
        GoTo("0x401011");
        Assemble("push 5");  // overlaps the first record: the later one wins
    }
    std::vector<uint8_t> Patched() const {
        auto bytes = original;
        // mov eax,1 at 0x210 is B8 01 00 00 00. push 5 at 0x211 then overwrites two bytes with 6A
        // 05.
        const uint8_t code[] = {0xB8, 0x6A, 0x05, 0x00, 0x00};
        std::copy(std::begin(code), std::end(code), bytes.begin() + 0x210);
        return bytes;
    }
    void ExpectKept() {
        EXPECT_TRUE(editor.IsOpen());
        EXPECT_EQ(editor.ChangeCount(), 2);
        // Two records: 12 + 5 + 4 = 0x15 for the mov and 12 + 2 + 4 = 0x12 for the push.
        EXPECT_EQ(editor.Cache().size(), 0x15u + 0x12u);
        EXPECT_EQ(evotest::ReadFile(path), original);
    }
    std::vector<uint8_t> original;
    std::string path;
};

TEST_F(SaveTest, CopyPatchesOnlyTheCopy) {
    // Yes to "Save changes ?", then the chooser returns patched.exe.
    ui.yesNo.push_back(true);
    ui.files.push_back(dir / "patched.exe");
    editor.Button8Click();
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"Save changes ?"}));
    EXPECT_EQ(ui.titles, (std::vector<std::string>{"Save patched file..."}));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_EQ(editor.controls.changes, "Code changes: 0");
    EXPECT_EQ(evotest::ReadFile(dir / "patched.exe"), Patched());
    EXPECT_EQ(evotest::ReadFile(path), original);
    // Only app.exe and patched.exe remain, so no other file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(SaveTest, SameFileUnderAnotherSpellingIsPatchedInPlace) {
    // A hard link, named through "/./", reaches the same file, so the open file itself is patched.
    ASSERT_EQ(::link(path.c_str(), (dir / "alias.exe").c_str()), 0);
    EXPECT_TRUE(editor.SaveTo(dir.path() + "/./alias.exe"));
    EXPECT_EQ(evotest::ReadFile(path), Patched());
}

// A chosen name that is a link to another file patches a copy into that file.
TEST_F(SaveTest, LinkNamesTheFileItPointsTo) {
    std::string other = dir.Write("other.exe", std::string("old"));
    // The chosen name is a symlink to other.exe: other.exe receives the patched image and the link
    // stays a link.
    ASSERT_EQ(::symlink(other.c_str(), (dir / "link.exe").c_str()), 0);
    EXPECT_TRUE(editor.SaveTo(dir / "link.exe"));
    EXPECT_EQ(evotest::ReadFile(other), Patched());
    EXPECT_EQ(evotest::ReadFile(path), original);
    struct stat info {};
    ASSERT_EQ(::lstat((dir / "link.exe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(SaveTest, NoAndCancelDecideWhatHappensToTheChanges) {
    // With no queued answer the question is answered No, and the changes are dropped.
    editor.Button8Click();  // No: dropped
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_EQ(evotest::ReadFile(path), original);

    ASSERT_TRUE(editor.Open(path));
    GoTo("0x401010");
    Assemble("nop");
    // No file is queued, so the chooser comes back empty and the save is aborted.
    ui.yesNo.push_back(true);  // Yes, then the chooser is cancelled
    editor.Button8Click();
    EXPECT_EQ(ui.LastText(), "Save & close operation aborted !");
    EXPECT_TRUE(editor.IsOpen());
    EXPECT_EQ(editor.ChangeCount(), 1);
}

// Closing the window asks as the Close button does; a cancelled chooser
// keeps the window, the file and its changes.
TEST_F(SaveTest, ClosingTheWindowAsksForUnsavedChanges) {
    ui.yesNo.push_back(true);
    // With the chooser cancelled, CanClose refuses and everything stays as it was.
    EXPECT_FALSE(editor.CanClose());
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"Save changes ?"}));
    EXPECT_EQ(ui.LastText(), "Save & close operation aborted !");
    ExpectKept();

    ui.yesNo.push_back(true);
    ui.files.push_back(dir / "patched.exe");
    EXPECT_TRUE(editor.CanClose());
    EXPECT_EQ(evotest::ReadFile(dir / "patched.exe"), Patched());

    ui.asked.clear();
    ASSERT_TRUE(editor.Open(path));
    // An editor with no changes closes without asking.
    EXPECT_TRUE(editor.CanClose());  // nothing to save: no question
    GoTo("0x401010");
    Assemble("nop");
    EXPECT_TRUE(editor.CanClose());  // No: dropped
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"Save changes ?"}));
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_EQ(evotest::ReadFile(path), original);
    EXPECT_TRUE(editor.CanClose());
}

TEST_F(SaveTest, FailuresKeepTheFileAndItsChanges) {
    // The directory doesn't exist, so opening the target fails with an error box.
    EXPECT_FALSE(editor.SaveTo(dir / "missing/patched.exe"));
    EXPECT_EQ(ui.shown,
              (std::vector<Shown>{{MessageIcon::Error, "Unable to open file for writing !"}}));
    ExpectKept();

    std::filesystem::create_directory(dir / "taken.exe");
    // A directory with the chosen name can't be written either.
    EXPECT_FALSE(editor.SaveTo(dir / "taken.exe"));
    ExpectKept();

    // A disk that fills up in the middle of the copy leaves no target.
    struct rlimit saved {};
    // Limits file size to 0x300 bytes and ignores SIGXFSZ, so a write past the limit comes back
    // short instead of ending the process. The patched image is larger than the limit.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 0x300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved_ok = editor.SaveTo(dir / "full.exe");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ui.LastText(), "Short write occured. Disk full ?");
    EXPECT_FALSE(std::filesystem::exists(dir / "full.exe"));
    // Two entries, app.exe and the taken.exe directory: the failed save left nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    ExpectKept();
    // After all the failures, the kept changes still save correctly.
    EXPECT_TRUE(editor.SaveTo(dir / "copy.exe"));
    EXPECT_EQ(evotest::ReadFile(dir / "copy.exe"), Patched());
}

// Another program rewrites or replaces the open file: its new bytes are never
// patched; the chooser comes back and the patched image goes to a copy.
TEST_F(SaveTest, FileChangedOnDiskIsLeftAloneAndSavedAsACopy) {
    // Bytes of a different size used to rewrite or replace the open file.
    std::vector<uint8_t> other(0x1400, 0xCC);
    struct Change {
        const char* what;
        void (*change)(const std::string& path, const std::vector<uint8_t>& original,
                       const std::vector<uint8_t>& other);
    };
    const Change changes[] = {
        {"rewritten in place",
         [](const std::string& path, const std::vector<uint8_t>&,
            const std::vector<uint8_t>& other) { evotest::WriteFile(path, other); }},
        {"same size and time, other bytes",
         [](const std::string& path, const std::vector<uint8_t>& original,
            const std::vector<uint8_t>&) {
             struct stat info {};
             ASSERT_EQ(::stat(path.c_str(), &info), 0);
             auto bytes = original;
             // One byte is flipped and the old times are put back, so size and time match and only
             // the bytes differ.
             bytes[0x210] ^= 0xFF;
             evotest::WriteFile(path, bytes);
             struct timespec times[2] = {info.st_atim, info.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"replaced by another file",
         [](const std::string& path, const std::vector<uint8_t>&,
            const std::vector<uint8_t>& other) {
             evotest::WriteFile(path + ".new", other);
             std::filesystem::rename(path + ".new", path);
         }},
    };
    for (const auto& c : changes) {
        // Recreated each round so that every case opens the unpatched image.
        std::filesystem::remove(path);
        evotest::WriteFile(path, original);
        ASSERT_TRUE(editor.Open(path)) << c.what;
        GoTo("0x401010");
        Assemble("mov eax,1");
        GoTo("0x401011");
        Assemble("push 5");
        c.change(path, original, other);
        auto onDisk = evotest::ReadFile(path);
        ui.shown.clear();
        ui.titles.clear();
        std::filesystem::remove(dir / "copy.exe");
        ui.yesNo.push_back(true);
        // The first chooser answer is the open file's path, which is refused with the warning. The
        // second chooser, titled for a copy, gets copy.exe.
        ui.files.push_back(path);
        ui.files.push_back(dir / "copy.exe");
        editor.Button8Click();
        EXPECT_EQ(ui.shown,
                  (std::vector<Shown>{{MessageIcon::Warning, FileEditor::kChangedOnDisk}}))
            << c.what;
        EXPECT_EQ(ui.titles, (std::vector<std::string>{"Save patched file...",
                                                       "Save patched file as a copy..."}))
            << c.what;
        // The changed file on disk is left exactly as the other program wrote it.
        EXPECT_EQ(evotest::ReadFile(path), onDisk) << c.what;
        EXPECT_EQ(evotest::ReadFile(dir / "copy.exe"), Patched()) << c.what;
        EXPECT_FALSE(editor.IsOpen()) << c.what;
    }

    // Refused without the dialog too, and cancelling the second chooser
    // keeps the work.
    ASSERT_TRUE(editor.Open(dir / "copy.exe"));
    GoTo("0x401010");
    Assemble("nop");
    evotest::WriteFile(dir / "copy.exe", other);
    ui.shown.clear();
    // SaveTo refuses too, with the same warning and without any dialog.
    EXPECT_FALSE(editor.SaveTo(dir / "copy.exe"));
    EXPECT_EQ(ui.LastText(), FileEditor::kChangedOnDisk);
    ui.yesNo.push_back(true);
    // Only one file is queued, so the second chooser is cancelled and the editor keeps its change.
    ui.files.push_back(dir / "copy.exe");
    editor.Button8Click();
    EXPECT_EQ(ui.LastText(), "Save & close operation aborted !");
    EXPECT_TRUE(editor.IsOpen());
    EXPECT_EQ(editor.ChangeCount(), 1);
    EXPECT_EQ(evotest::ReadFile(dir / "copy.exe"), other);
}

// A `touch` (new time, same bytes) is no change: the file is patched in place.
TEST_F(SaveTest, TouchedFileIsPatchedInPlace) {
    struct timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    // Sets both times to now without touching the bytes.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_TRUE(editor.SaveTo(path));
    EXPECT_TRUE(ui.shown.empty()) << ui.LastText();
    EXPECT_EQ(evotest::ReadFile(path), Patched());
}

// A read-only file is replaced only when the user says so, and stays
// read-only; a No brings the chooser back for a copy.
TEST_F(SaveTest, ReadOnlyFileIsReplacedOnlyWhenTheUserAgrees) {
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Yes to saving, No to replacing: the chooser comes back and copy.exe gets the image.
    ui.yesNo = {true, false};  // save changes; do not replace
    ui.files = {path, dir / "copy.exe"};
    editor.Button8Click();
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"Save changes ?", "'" + path +
                                                                        "' is read-only.\n"
                                                                        "Replace it ?"}));
    EXPECT_EQ(evotest::ReadFile(path), original);
    EXPECT_EQ(evotest::ReadFile(dir / "copy.exe"), Patched());

    ASSERT_TRUE(editor.Open(path));
    GoTo("0x401010");
    Assemble("mov eax,1");
    GoTo("0x401011");
    Assemble("push 5");
    // This time the replacement is accepted; the file keeps its 0444 mode afterwards.
    ui.yesNo = {true};
    EXPECT_TRUE(editor.SaveTo(path));
    EXPECT_EQ(evotest::ReadFile(path), Patched());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

// The whole file is in memory: deleted or moved, it is still saved, under
// its old name, under the name it was moved to, or as a copy.
TEST_F(SaveTest, DeletedOrMovedFileIsSavedFromMemory) {
    std::filesystem::remove(path);
    // The file was deleted after opening; saving under its old name recreates it from memory.
    EXPECT_TRUE(editor.SaveTo(path));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(evotest::ReadFile(path), Patched());

    for (const char* target : {"moved.exe", "copy.exe"}) {
        std::filesystem::remove(path);
        std::filesystem::remove(dir / "moved.exe");
        evotest::WriteFile(path, original);
        ASSERT_TRUE(editor.Open(path));
        GoTo("0x401010");
        Assemble("mov eax,1");
        GoTo("0x401011");
        Assemble("push 5");
        // Moved after opening. The first round saves over moved.exe; the second saves to copy.exe
        // and leaves moved.exe unpatched.
        std::filesystem::rename(path, dir / "moved.exe");
        EXPECT_TRUE(editor.SaveTo(dir / target)) << target;
        EXPECT_TRUE(ui.shown.empty()) << ui.LastText();
        EXPECT_EQ(evotest::ReadFile(dir / target), Patched()) << target;
        // Saving somewhere else never recreates the old name.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(evotest::ReadFile(dir / "moved.exe"), original);
}

}  // namespace
}  // namespace evo1
