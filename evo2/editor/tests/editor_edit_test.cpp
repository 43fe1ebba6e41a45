// Typing into the rows: re-assembly at every key, NOP padding, undo records,
// the pinned cursor after a syntax error, hex-mode typing.
#include <gtest/gtest.h>

#include <vector>

#include "evo2/editor/tests/editor_fixture.h"
#include "tests/support/pe_builder.h"

namespace {

using evo2test::EditorHarness;

class ConsoleEdit : public ::testing::Test {
  protected:
    void SetUp() override { h.Open("console.exe"); }

    std::vector<uint8_t> BytesAt(uint32_t va, size_t n) {
        auto bytes = std::as_const(h.doc).Pe().BytesOfVa(va);
        return {bytes.begin(), bytes.begin() + std::min(n, bytes.size())};
    }
    // Cursor on the row of `va`, at the start of its instruction text.
    void EditRowAt(uint32_t va) {
        h.editor.GotoAddress(va, true);
        h.doc.CursorColumn = 44;
    }
    void Type(std::string_view keys) {
        for (char c : keys) h.editor.TypeKey(static_cast<uint8_t>(c));
    }
    void Retype(std::string_view line) {
        h.doc.CursorColumn = 44;
        h.editor.TypeKey(evo2::EF_DEL_TO_END);
        Type(line);
    }
    std::string EditText() const { return evo2test::Plain(h.doc.EditText); }

    EditorHarness h;
};

using Bytes = std::vector<uint8_t>;

TEST_F(ConsoleEdit, ShorterInstructionIsPaddedAndUndone) {
    EditRowAt(0x401279);  // MOV ECX,1: B9 01 00 00 00
    Retype("NOP");
    EXPECT_EQ(BytesAt(0x401279, 6), (Bytes{0x90, 0x90, 0x90, 0x90, 0x90, 0x83}));
    EXPECT_EQ(h.doc.AsmOk, 1);
    EXPECT_EQ(h.doc.UndoLength, 5);
    EXPECT_TRUE(h.doc.Modified);
    EXPECT_EQ(h.editor.UndoDepth(), 1u);
    h.editor.NextLine();
    h.editor.Undo();
    EXPECT_EQ(BytesAt(0x401279, 6), (Bytes{0xB9, 0x01, 0x00, 0x00, 0x00, 0x83}));
    EXPECT_EQ(h.doc.RowAddress[h.doc.CursorRow], 0x401279u);
    EXPECT_EQ(h.editor.UndoDepth(), 0u);
    h.editor.Undo();
    ASSERT_EQ(h.window.messages.size(), 1u);
    EXPECT_EQ(h.window.messages[0].text, "Undo not possible.");
    EXPECT_EQ(h.window.messages[0].icon, platform::MessageIcon::Warning);
}

TEST_F(ConsoleEdit, LongerInstructionOverwritesTheNextAndIsUndone) {
    EditRowAt(0x4014BF);  // NOP, then SUB ESP,1C
    Bytes before = BytesAt(0x4014BF, 16);
    Retype("MOV ECX,1");
    EXPECT_EQ(BytesAt(0x4014BF, 6), (Bytes{0xB9, 0x01, 0x00, 0x00, 0x00, 0x44}));
    EXPECT_EQ(h.doc.RowAddress[h.doc.CursorRow + 1], 0x4014C4u);
    EXPECT_EQ(h.doc.UndoLength, 5);
    h.editor.Undo();
    EXPECT_EQ(BytesAt(0x4014BF, 16), before);
}

TEST_F(ConsoleEdit, OneRecordPerEditUntilItsSpanChanges) {
    EditRowAt(0x401279);  // 5 bytes
    Retype("INC EAX");    // "I", "IN" fail; "INC EAX" assembles to 1 byte, span 5
    size_t records = h.editor.UndoDepth();
    EXPECT_EQ(records, 1u);
    Type("X");  // "INC EAXX": error, no record
    h.editor.TypeKey(evo2::EF_DEL_CHAR_BACK);
    EXPECT_EQ(h.editor.UndoDepth(), 1u);
    Retype("MOV EAX,12345678");  // 5 bytes, same span
    EXPECT_EQ(h.editor.UndoDepth(), 1u);
    Retype("MOV DWORD PTR [EAX+12345678],1");  // 10 bytes: a wider span
    EXPECT_EQ(h.editor.UndoDepth(), 2u);
    // Undoing both restores the original bytes.
    Bytes original{0xB9, 0x01, 0x00, 0x00, 0x00, 0x83};
    h.editor.NextLine();
    h.editor.Undo();
    h.editor.Undo();
    EXPECT_EQ(BytesAt(0x401279, 6), original);
}

TEST_F(ConsoleEdit, SyntaxErrorPinsTheCursorUntilTheEditIsUndone) {
    EditRowAt(0x401279);
    int row = h.doc.CursorRow;
    Retype("MOV ECX,2");
    Type("Q");  // "MOV ECX,2Q"
    EXPECT_EQ(h.doc.AsmOk, 0);
    EXPECT_STRNE(h.doc.AsmMessage, "");
    EXPECT_EQ(h.window.panels[2], h.doc.AsmMessage);
    // The image keeps the last successful assembly; movement is refused.
    EXPECT_EQ(BytesAt(0x401279, 5), (Bytes{0xB9, 0x02, 0x00, 0x00, 0x00}));
    h.editor.NextLine();
    h.editor.NextPage();
    EXPECT_EQ(h.doc.CursorRow, row);
    // Hex-dump keys do nothing either.
    h.doc.CursorColumn = 11;
    h.editor.TypeKey('F');
    EXPECT_EQ(BytesAt(0x401279, 1), Bytes{0xB9});
    // The window ends the edit before it scrolls: the line is reverted.
    h.editor.EndLineEdit();
    h.editor.Refresh();
    EXPECT_EQ(BytesAt(0x401279, 5), (Bytes{0xB9, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(h.window.panels[2], "Edit at 401279 undone due to errors in assembly");
    EXPECT_EQ(h.doc.AsmOk, 1);
    EXPECT_EQ(h.doc.EditRow, -1);
}

TEST_F(ConsoleEdit, WildcardsAreRefused) {
    EditRowAt(0x401279);
    Retype("MOV R32,1");
    EXPECT_EQ(h.doc.AsmOk, 0);
    EXPECT_STREQ(h.doc.AsmMessage, "Wildcards not supported here");
}

TEST_F(ConsoleEdit, EditFunctionsAndInsertMode) {
    EditRowAt(0x401279);
    EXPECT_EQ(EditText(), "MOV ECX,1");
    // Backspace at column 44 does nothing; delete-to-end leaves blanks.
    h.editor.TypeKey(evo2::EF_DEL_CHAR_BACK);
    EXPECT_EQ(h.doc.CursorColumn, 44);
    EXPECT_EQ(EditText(), "MOV ECX,1");
    h.editor.TypeKey(evo2::EF_DEL_TO_END);
    EXPECT_EQ(std::string(h.doc.EditText), std::string(50, ' '));
    Type("MOV ECX,1");
    // Insert at the cursor, then overwrite.
    h.doc.CursorColumn = 44 + 8;
    Type("3");
    EXPECT_EQ(EditText(), "MOV ECX,31");
    h.editor.TypeKey(evo2::EF_TOGGLE_INSERT);
    EXPECT_EQ(h.window.panels[1], "Ovr");
    Type("4");
    EXPECT_EQ(EditText(), "MOV ECX,34");
    h.doc.CursorColumn = 44 + 8;
    h.editor.TypeKey(evo2::EF_DEL_CHAR_FWD);
    EXPECT_EQ(EditText(), "MOV ECX,4");
    EXPECT_EQ(BytesAt(0x401279, 5), (Bytes{0xB9, 0x04, 0x00, 0x00, 0x00}));
    // Position 50, insert mode: the character lands there, nothing moves.
    h.editor.TypeKey(evo2::EF_TOGGLE_INSERT);
    h.doc.CursorColumn = 94;
    Type(" ");
    EXPECT_EQ(std::string(h.doc.EditText).size(), 51u);
    EXPECT_EQ(h.doc.CursorColumn, 95);
    // Characters outside the assembler's alphabet are ignored.
    h.doc.CursorColumn = 44;
    Type("#;");
    EXPECT_EQ(EditText(), "MOV ECX,4");
}

TEST_F(ConsoleEdit, HexDigitsInAssemblerMode) {
    EditRowAt(0x401279);
    h.doc.CursorColumn = 13;  // second byte, high digit
    Type("7f");
    EXPECT_EQ(BytesAt(0x401279, 2), (Bytes{0xB9, 0x7F}));
    EXPECT_EQ(h.doc.CursorColumn, 15);
    EXPECT_EQ(h.editor.UndoDepth(), 0u);  // not recorded
    // Past the last digit of the instruction: the next row's first digit.
    h.doc.CursorColumn = 21;
    Type("9");
    EXPECT_EQ(h.doc.RowAddress[h.doc.CursorRow], 0x40127Eu);
    EXPECT_EQ(BytesAt(0x40127E, 1), Bytes{0x93});
    EXPECT_EQ(h.doc.CursorColumn, 12);
    Type("G");  // not a hex digit
    EXPECT_EQ(BytesAt(0x40127E, 1), Bytes{0x93});
}

TEST_F(ConsoleEdit, HexModeSkipsSeparatorsAndWraps) {
    h.doc.DisplayMode = evo2::HexMode;
    h.editor.GotoAddress(0x409000, true);
    h.doc.CursorColumn = 11;
    uint8_t third = BytesAt(0x409002, 1)[0];
    Type("12345");
    EXPECT_EQ(BytesAt(0x409000, 3), (Bytes{0x12, 0x34, uint8_t(0x50 | (third & 15))}));
    EXPECT_EQ(h.doc.CursorColumn, 18);
    h.doc.CursorColumn = 56;  // last byte, high digit
    Type("AB");
    EXPECT_EQ(BytesAt(0x40900F, 1), Bytes{0xAB});
    EXPECT_EQ(h.doc.CursorRow, 1);
    EXPECT_EQ(h.doc.CursorColumn, 11);
    // Characters: any code, wrapping from column 75 to 60 of the next row.
    h.doc.CursorColumn = 74;
    Type("xy");
    h.editor.TypeKey(evo2::EF_DEL_CHAR_BACK);
    EXPECT_EQ(BytesAt(0x40901E, 2), (Bytes{'x', 'y'}));
    EXPECT_EQ(BytesAt(0x409020, 1), Bytes{0x01});  // the low byte of the edit code
    EXPECT_EQ(h.doc.CursorRow, 2);
    EXPECT_EQ(h.doc.CursorColumn, 61);
    EXPECT_EQ(h.editor.UndoDepth(), 0u);
}

TEST_F(ConsoleEdit, LoadingAnotherFileDropsRecordsAndPlaces) {
    EditRowAt(0x401279);
    Retype("NOP");
    h.editor.PushAddress(0x401000, h.doc.TopAddress, 0);
    ASSERT_EQ(h.editor.UndoDepth(), 1u);
    h.Open("sample.dll");
    EXPECT_EQ(h.editor.UndoDepth(), 0u);
    EXPECT_EQ(h.editor.AddressDepth(), 0u);
    EXPECT_FALSE(h.doc.Modified);
}

// A small image: MOV EAX,imm; a 5-byte NOP; a short jump into the middle of
// the first instruction; an unknown byte; then code again.
class SmallImage : public ::testing::Test {
  protected:
    void SetUp() override {
        evotest::PeBuilder b;
        b.nt.OptionalHeader.AddressOfEntryPoint = 0x1000;
        b.Add(".text", 0x1000, 0x200, code).characteristics = 0x60000020;
        auto bytes = b.Build();
        ASSERT_EQ(h.doc.Pe().LoadFromMemory(bytes), PE::PEStatus::None);
        h.editor.ResetDocument();
    }
    evotest::Bytes code = [] {
        evotest::Bytes c{0xB8, 0x11, 0x22, 0x33, 0x44,  // 401000 MOV EAX,44332211
                         0x0F, 0x1F, 0x44, 0x00, 0x00,  // 401005 five-byte NOP (or unknown)
                         0xEB, 0xF7,                    // 40100A JMP SHORT 401003
                         0xC3};                         // 40100C RETN
        c.resize(0x200, 0x90);
        return c;
    }();
    EditorHarness h;
};

TEST_F(SmallImage, MarksGoToTheRowBelowAMidInstructionTarget) {
    int cursor = h.editor.RowOfAddress(0x40100A) - 1;
    ASSERT_GT(cursor, 0);
    h.editor.SetCursorRow(cursor);
    h.editor.Refresh();
    EXPECT_EQ(h.doc.RowTarget[cursor], 0x401003u);
    std::string below = evo2test::Visible(h.doc.RowText[1]);
    if (cursor == 1) {
        EXPECT_EQ(below.find('|'), std::string::npos);  // the row below is the cursor row
    } else {
        EXPECT_EQ(below.substr(0, 3), "{4}");
        EXPECT_EQ(below.substr(below.size() - 7), "<=====|");
    }
    EXPECT_EQ(std::string(h.doc.RowText[0]).find('|'), std::string::npos);
}

TEST_F(SmallImage, AnUnknownByteIsARowOfItsOwn) {
    // Every row after the first shows its own address: nothing freezes.
    for (int i = 1; i < h.doc.VisibleRows; ++i)
        EXPECT_GT(h.doc.RowAddress[i], h.doc.RowAddress[i - 1]) << i;
}

}  // namespace
