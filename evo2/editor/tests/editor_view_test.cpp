// What the editor shows: row texts with their colour codes, the information
// lines, the status panels and the scroll bar, over the sample program and
// small images built in memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "evo2/editor/tests/editor_fixture.h"
#include "tests/support/pe_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using evo2::Tdocinfo;
using evo2test::EditorHarness;
using evo2test::Visible;

constexpr uint32_t kEntry = 0x4014B0;

class ConsoleView : public ::testing::Test {
  protected:
    void SetUp() override { h.Open("console.exe"); }
    EditorHarness h;
};

TEST_F(ConsoleView, OpensAtTheEntryPoint) {
    EXPECT_EQ(h.window.caption, "EVO 2.0 [" + std::string(EVO_FIXTURE_DIR) + "/console.exe]");
    EXPECT_EQ(h.doc.TopAddress, kEntry);
    EXPECT_EQ(h.doc.RowAddress[0], kEntry);
    EXPECT_EQ(h.doc.ImageStart, 0x400000u);
    EXPECT_EQ(h.window.infoLine1, "In section '.text' (VO=1000, VS=7400, RS=7400, TO/RVA=4B0)");
    EXPECT_EQ(h.window.panels[0], "Cursor @ Hex 0");
    EXPECT_EQ(h.window.panels[1], "Ins");
    EXPECT_EQ(h.window.panels[2], "No ASM Error");
    EXPECT_EQ(h.window.panels[3], "10 bytes ASM");
    EXPECT_EQ(h.window.panels[4], "No block defined.");
    EXPECT_EQ(h.window.panels[5], " 8 fixups");
    EXPECT_EQ(h.window.selectedRow, 0);
    EXPECT_EQ(h.window.bookmarkFile, h.doc.FileName);
    EXPECT_EQ(h.window.RowCount(), 35);
    // The scroll bar spans the section in relative addresses.
    EXPECT_EQ(h.window.scroll.minimum, 0x1000);
    EXPECT_EQ(h.window.scroll.maximum, 0x8400);
    EXPECT_EQ(h.window.scroll.position, 0x14B0);
}

TEST_F(ConsoleView, RowsNameImportsStubsAndStrings) {
    h.editor.GotoAddress(kEntry, false);
    struct Case {
        int row;
        const char* text;
    } cases[] = {
        {1, "{1}004014BA {3}- {2}E9A1FCFFFF                       {3}JMP {2}401160{3}"},
        {6,
         "{1}004014CA {3}- {2}E8F96A0000                       {3}CALL "
         "{2}<JMP msvcrt.dll!_onexit>{3}"},
        {25,
         "{1}004014E9 {3}- {2}C7042400A04000                   {3}MOV DWORD PTR [ESP],"
         "{2}40A000{3}                       ; Refstr: libgcc_s_dw2-1.dll"},
        {26,
         "{1}004014F0 {3}- {2}FF1540E14000                     {3}CALL "
         "[{2}KERNEL32.dll!GetModuleHandleA{3}]"},
    };
    for (const Case& c : cases) {
        std::string row = Visible(h.doc.RowText[c.row]);
        EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.text) << "row " << c.row;
        EXPECT_EQ(h.doc.RowFlags[c.row], evo2::RowHasReference) << "row " << c.row;
    }
    // The name keeps the row width: trailing blanks give way to it.
    EXPECT_EQ(h.editor.VisibleLength(26), 94);
    // The stub and its slot are both named now.
    const auto& names = h.editor.AsmHelp().NameMap();
    EXPECT_EQ(names.at(0x4014CA + 5 + 0x6AF9), "<JMP msvcrt.dll!_onexit>");
    EXPECT_EQ(h.doc.RowTarget[26], 0x40E140u);
    EXPECT_EQ(names.at(0x40E140), "KERNEL32.dll!GetModuleHandleA");
    // No reference: a plain row keeps flags and target clear.
    EXPECT_EQ(h.doc.RowFlags[3], 0);
    EXPECT_EQ(h.doc.RowTarget[3], 0u);
}

TEST_F(ConsoleView, JumpTableRowShowsTheTableAndItsEntries) {
    h.editor.GotoAddress(0x404474, false);
    EXPECT_THAT(
        Visible(h.doc.RowText[1]),
        ::testing::StartsWith(
            "{1}00404477 {3}- {2}FF248DFCA34000                   {3}JMP [ECX*4+{2}40A3FC{3}]"));
    EXPECT_EQ(h.doc.RowTarget[1], 0x40A3FCu);
    h.editor.SetCursorRow(1);
    h.editor.Refresh();
    // The first entries of the table are code addresses, shown as bytes.
    EXPECT_THAT(
        h.window.infoLine3,
        ::testing::StartsWith("Data @ 40A3FC (In '.rdata') is 'EB 45 40 00 98 44 40 00 98"));
}

TEST_F(ConsoleView, CursorRowShowsTheNumberAndItsString) {
    h.editor.GotoAddress(0x4014F0, true);
    int row = h.doc.CursorRow;
    ASSERT_EQ(h.doc.RowAddress[row], 0x4014F0u);
    EXPECT_EQ(Visible(h.doc.RowText[row]).substr(0, 69),
              "{1}004014F0 {3}- {2}FF1540E14000                     {3}CALL [40E140]");
    EXPECT_EQ(h.editor.VisibleLength(row), 94);
    // The list shows the cursor box at column 11 (the first hex digit).
    EXPECT_EQ(Visible(h.window.rows[row]).substr(0, 38), "{1}004014F0 {3}- {2}{5}F{6}F1540E14000");
    EXPECT_EQ(h.window.infoLine3, "Reference to: KERNEL32.dll!GetModuleHandleA");
}

TEST_F(ConsoleView, TargetLineInEveryInfoType) {
    h.editor.GotoAddress(0x4014E9, true);  // MOV DWORD PTR [ESP],40A000
    const std::string head = "Data @ 40A000 (In '.rdata') is '";
    const char* expected[] = {
        "6C 69 62 67 63 63 5F 73 5F 64 77 32 2D 31 2E 64 6C 6C 00  libgcc_s_dw2-1.dll.'",
        nullptr,  // 80 characters, checked by prefix below
        "6C 69 62 67 63 63 5F 73 5F 64 77 32 2D 31 2E 64 6C 6C 00 5F 5F 72 65 67 69 '",
        "libgcc_s_dw2-1.dll'",
    };
    for (uint8_t type = 0; type < 4; ++type) {
        h.doc.InfoType = type;
        h.editor.Refresh();
        ASSERT_EQ(h.window.infoLine3.substr(0, head.size()), head) << int(type);
        std::string rest = h.window.infoLine3.substr(head.size());
        if (expected[type]) {
            EXPECT_EQ(rest, expected[type]) << int(type);
        } else {
            EXPECT_EQ(rest.substr(0, 20), "libgcc_s_dw2-1.dll._") << rest;
        }
    }
    h.doc.InfoType = 1;
    h.editor.Refresh();
    EXPECT_EQ(h.window.infoLine3.size(), head.size() + 80 + 1);
    h.doc.InfoType = 9;
    h.editor.Refresh();
    EXPECT_EQ(h.window.infoLine3, head + "< Unknown decode type >'");
}

TEST_F(ConsoleView, TargetInTheVirtualTailIsNotAccessible) {
    h.editor.GotoAddress(kEntry, true);  // MOV DWORD PTR [40D06C],0: .bss has no raw data
    EXPECT_EQ(h.window.infoLine3, "Data @ 40D06C (In '.bss') is ''");
}

TEST_F(ConsoleView, JumpMarksConnectCursorAndTarget) {
    h.editor.GotoAddress(0x401230, false);
    struct Case {
        int cursor;
        int target;                    // row of the target
    } cases[] = {{14, 22}, {24, 16}};  // JNZ forward, JLE back
    for (const Case& c : cases) {
        h.editor.SetCursorRow(c.cursor);
        h.editor.Refresh();
        int low = std::min(c.cursor, c.target), high = std::max(c.cursor, c.target);
        for (int i = 0; i < h.doc.VisibleRows; ++i) {
            std::string text = Visible(h.doc.RowText[i]);
            std::string tail = text.size() >= 7 ? text.substr(text.size() - 7) : text;
            if (i == c.target) {
                EXPECT_EQ(text.substr(0, 11), "{4}" + std::string(h.doc.RowText[i] + 1, 8));
                EXPECT_EQ(tail, "<=====|") << i;
            } else if (i == c.cursor) {
                EXPECT_EQ(tail, ">=====|") << i;
            } else if (i > low && i < high) {
                EXPECT_EQ(tail, "      |") << i;
            } else {
                EXPECT_EQ(text.find('|'), std::string::npos) << i;
            }
            if (i >= low && i <= high) {
                EXPECT_EQ(h.editor.VisibleLength(i), 100) << i;
            }
        }
    }
}

TEST_F(ConsoleView, HexRowsAndTheEndOfRawData) {
    h.doc.DisplayMode = evo2::HexMode;
    h.editor.GotoAddress(0x409040, false);  // .data: 0x54 bytes, raw data 0x200
    EXPECT_EQ(Visible(h.doc.RowText[0]).substr(0, 20), "{1}00409040 {3}- {2}");
    EXPECT_EQ(h.doc.SecondRowAddress, 0x409050u);
    h.editor.GotoAddress(0x4091F8, false);
    std::string first = Visible(h.doc.RowText[0]);
    EXPECT_EQ(first.substr(44, 28), "?? ?? ?? ?? ?? ?? ?? ??  {3}") << first;
    // Rows past the end repeat the address with nothing to show.
    EXPECT_EQ(h.doc.RowAddress[1], 0x409200u);
    EXPECT_EQ(h.doc.RowAddress[2], 0x409200u);
    EXPECT_EQ(evo2test::Plain(h.doc.RowText[2]),
              "00409200 - ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??");
    EXPECT_EQ(h.doc.PageEnd, 0x409200u);
}

TEST_F(ConsoleView, VirtualTailAndSectionEnd) {
    h.editor.GotoAddress(0x40D000, false);  // .bss: no raw data at all
    for (int i : {0, 34}) {
        EXPECT_EQ(Visible(h.doc.RowText[i]),
                  "{1}0040D000 {3}- {2}???                              {3}< < Can not "
                  "disassemble > >");
        EXPECT_EQ(h.doc.RowAddress[i], 0u);
        EXPECT_EQ(h.doc.RowFlags[i], evo2::RowNotDecodable);
    }
    h.doc.DisplayMode = evo2::HexMode;
    h.editor.Refresh();
    EXPECT_EQ(evo2test::Plain(h.doc.RowText[0]),
              "0040D000 - ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??");
    // Outside every section.
    h.editor.GotoAddress(0x300000, false);
    EXPECT_EQ(h.window.infoLine1, "Not in a section");
    EXPECT_EQ(Visible(h.doc.RowText[5]),
              "{1}00300000 {3}- {2}                                 {3}< < Can't find address "
              "in file > >");
}

TEST_F(ConsoleView, LastTwoBytesOfASectionAreNotDecoded) {
    // .text's raw data ends at 408400; the two last bytes cannot start a row.
    h.editor.GotoAddress(0x4083FE, false);
    EXPECT_EQ(h.doc.RowFlags[0], evo2::RowNotDecodable);
    h.editor.GotoAddress(0x4083FD, false);
    EXPECT_EQ(h.doc.RowAddress[0], 0x4083FDu);
    EXPECT_EQ(h.doc.RowLength[0], 2);
    EXPECT_EQ(h.doc.RowFlags[1], evo2::RowNotDecodable);
    EXPECT_EQ(h.doc.RowAddress[1], 0u);
    EXPECT_EQ(evo2test::Plain(h.doc.RowText[1]).substr(0, 8), "004083FF");
}

TEST_F(ConsoleView, BlockMarking) {
    h.editor.GotoAddress(kEntry, false);
    h.doc.BlockStart = 0x4014BF;
    h.doc.BlockEnd = 0;
    h.editor.SetCursorRow(4);  // 4014C3: marks run to the cursor row's address
    h.editor.Refresh();
    h.editor.Refresh();  // the cursor address is the one of the previous composition
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(h.doc.RowText[i][0],
                  (i >= 2 && i <= 4) ? evo2::ColourMarked : evo2::ColourAddress)
            << i;
    EXPECT_EQ(h.window.panels[4], "No block defined.");
    h.doc.BlockEnd = 0x4014C0;
    h.editor.Refresh();
    EXPECT_EQ(h.window.panels[4], "Block: 2 bytes (4014BF-4014C0)");
    h.doc.BlockEnd = h.doc.BlockStart;  // one byte: drawn, but no block
    h.editor.Refresh();
    EXPECT_EQ(h.doc.RowText[2][0], evo2::ColourMarked);
    EXPECT_EQ(h.window.panels[4], "No block defined.");
}

TEST_F(ConsoleView, MovementAndTheAddressStack) {
    h.editor.GotoAddress(kEntry, false);
    // Already on screen with keep: only the cursor moves.
    h.editor.GotoAddress(0x4014C3, true);
    EXPECT_EQ(h.doc.TopAddress, kEntry);
    EXPECT_EQ(h.doc.CursorRow, 4);
    EXPECT_EQ(h.editor.RowOfAddress(kEntry), 1);
    EXPECT_EQ(h.editor.RowOfAddress(0x401000), 0);
    // NextLine on the last row scrolls by one instruction.
    h.editor.SetCursorRow(34);
    uint32_t second = h.doc.SecondRowAddress;
    h.editor.NextLine();
    EXPECT_EQ(h.doc.TopAddress, second);
    EXPECT_EQ(h.doc.CursorRow, 34);
    h.editor.ScrollLineUp();
    EXPECT_EQ(h.doc.TopAddress, kEntry);
    // A page forward keeps the last row as the first; a page back returns.
    uint32_t last = h.doc.RowAddress[34];
    h.editor.NextPage();
    EXPECT_EQ(h.doc.TopAddress, last);
    h.editor.PreviousPage();
    EXPECT_EQ(h.doc.TopAddress, kEntry);
    // Following a reference and coming back.
    h.editor.SetCursorRow(1);
    h.editor.PushAddress(h.doc.RowTarget[1], h.doc.TopAddress, h.doc.CursorRow);
    EXPECT_EQ(h.doc.TopAddress, 0x401160u);
    h.editor.PopAddress();
    EXPECT_EQ(h.doc.TopAddress, kEntry);
    EXPECT_EQ(h.doc.CursorRow, 1);
    h.editor.PushAddress(0, kEntry, 0);  // no target: nothing
    h.editor.PopAddress();               // empty stack: nothing
    EXPECT_EQ(h.doc.TopAddress, kEntry);
    // Hex mode steps by 16 bytes, never below the section.
    h.doc.DisplayMode = evo2::HexMode;
    h.editor.GotoAddress(0x401008, false);
    h.editor.ScrollLineUp();
    EXPECT_EQ(h.doc.TopAddress, 0x401000u);
}

TEST(EditorView, LoadFailureFallsBackToTheDefaultFile) {
    EditorHarness h;
    h.editor.SetDefaultFile(std::string(EVO_FIXTURE_DIR) + "/console.exe");
    h.editor.LoadFile("/nonexistent/file.exe");
    ASSERT_EQ(h.window.messages.size(), 1u);
    EXPECT_EQ(h.window.messages[0].text,
              "An error occured trying to load the file.\n'/nonexistent/file.exe': No such file "
              "or directory");
    EXPECT_EQ(h.doc.TopAddress, kEntry);
    EXPECT_TRUE(h.window.rowsEnabled);

    // An image of another kind: the model's words say what it is.
    evotest::TempDir dir;
    std::vector<uint8_t> x64 = evotest::ReadFile(std::string(EVO_FIXTURE_DIR) + "/console.exe");
    evotest::Put16(x64, evotest::Get32(x64, 0x3C) + 4, 0x8664);
    h.window.messages.clear();
    const std::string x64Path = dir.Write("x64.exe", x64);
    h.editor.LoadFile(x64Path);
    ASSERT_EQ(h.window.messages.size(), 1u);
    EXPECT_EQ(h.window.messages[0].text,
              "An error occured trying to load the file.\n'" + x64Path +
                  "': 32-bit (PE32) image, machine x64: only 32-bit i386 images can be opened");
    // With a document open, a file that fails to load leaves it as it was;
    // so do an empty file and a folder, each with its reason.
    EXPECT_EQ(h.doc.FileName, std::string(EVO_FIXTURE_DIR) + "/console.exe");
    h.editor.LoadFile(dir.Write("empty.exe", std::string()));
    EXPECT_NE(
        h.window.messages.back().text.find("\n'" + dir / "empty.exe" + "': the file is empty"),
        std::string::npos);
    h.editor.LoadFile(dir.path());
    EXPECT_NE(h.window.messages.back().text.find("'" + dir.path() + "': "), std::string::npos);
    EXPECT_EQ(h.doc.FileName, std::string(EVO_FIXTURE_DIR) + "/console.exe");
    EXPECT_EQ(h.doc.TopAddress, kEntry);

    EditorHarness none;
    none.editor.SetDefaultFile("/nonexistent/default.exe");
    none.editor.LoadFile("/nonexistent/file.exe");
    EXPECT_FALSE(none.window.rowsEnabled);
    EXPECT_STREQ(none.doc.FileName, "<Internal>");
    EXPECT_EQ(none.window.caption, "EVO 2.0");
}

TEST(EditorView, NothingLoadedShowsNotInASection) {
    EditorHarness h;
    h.editor.Refresh();
    EXPECT_EQ(h.window.infoLine1, "Not in a section");
    h.doc.DisplayMode = 3;
    h.editor.Refresh();
    ASSERT_EQ(h.window.messages.size(), 1u);
    EXPECT_EQ(h.window.messages[0].text, "Internal Error: Unknown display type");
}

TEST(EditorView, MarkCursor) {
    struct Case {
        const char* text;
        int column;
        const char* shown;
    } cases[] = {
        {"\1AB\3CD", 0, "\1\5A\6B\3CD"},    {"\1AB\3CD", 2, "\1AB\3\5C\6D"},
        {"\1AB\3CD", 4, "\1AB\3CD\5 \6"},    // just past the text
        {"\1AB\3CD", 6, "\1AB\3CD"},         // not longer than the column: unmarked
        {"\1A\2\3\4", 3, "\1A\2\3\4\5 \6"},  // codes count no column
    };
    for (const Case& c : cases)
        EXPECT_EQ(evo2::TEditor::MarkCursor(c.text, c.column), c.shown)
            << Visible(c.text) << " @" << c.column;
}

TEST(EditorView, ColumnStatusAndGeometry) {
    struct Case {
        uint8_t mode;
        int column;
        const char* status;
    } cases[] = {
        {1, 11, "Hex 0"},   {1, 42, "Hex 15"},  {1, 43, "No Edit"},  {1, 44, "Asm 0"},
        {1, 94, "Asm 50"},  {1, 95, "No Edit"}, {2, 11, "Hex 0"},    {2, 57, "Hex 15"},
        {2, 58, "No Edit"}, {2, 60, "ASCII 0"}, {2, 75, "ASCII 15"}, {1, 5, "No Edit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evo2::TEditor::ColumnStatus(c.mode, c.column), c.status)
            << int(c.mode) << "/" << c.column;
    EditorHarness h;
    EXPECT_EQ(h.editor.ColumnAtX(8 * 44 + 7), 44);
    EXPECT_EQ(h.editor.RowAtY(16 * 3 + 15), 3);
}

}  // namespace
