// The row view's keys, mouse, wheel, scroll bar and size as the window hands
// them to the editor, without a toolkit: a recording window with 8 × 16
// pixel cells and the editor's own registered operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evo2/config/actions.h"
#include "evo2/editor/row_text.h"
#include "evo2/editor/tests/editor_fixture.h"
#include "platform/vk_codes.h"

namespace {

using evo2::AutoScroll;
using evo2::MouseButton;
using evo2test::EditorHarness;

class RowView : public ::testing::Test {
  protected:
    void SetUp() override {
        h.Open("console.exe");
        h.editor.RegisterActions(actions);
    }

    // Pixels inside the cell of `row` and `column` (cells are 8 × 16).
    static int X(int column) { return column * 8 + 3; }
    static int Y(int row) { return row * 16 + 5; }
    void Click(MouseButton button, int row, bool doubleClick = false) {
        h.editor.MouseDown(button, doubleClick, X(20), Y(row));
        h.editor.MouseUp(false);
    }
    void Drag(int from, int to) {
        h.editor.MouseDown(MouseButton::Left, false, X(20), Y(from));
        const int step = from <= to ? 1 : -1;
        for (int row = from;; row += step) {
            h.editor.MouseMove(true, Y(row));
            if (row == to) break;
        }
        h.editor.MouseUp(false);
    }

    EditorHarness h;
    evo2::ActionRegistry actions;
};

TEST_F(RowView, TheEditorRegistersEveryOperationWithoutADialog) {
    // What is left needs a dialog or a file: the window registers those.
    const std::vector<uint16_t> windowOnly{evo2::FUNC_GOTO_ADDRESS,  evo2::FUNC_PASTE,
                                           evo2::FUNC_TEST_RUN_FILE, evo2::FUNC_SAVE_FILE,
                                           evo2::FUNC_OPEN_FILE,     evo2::FUNC_NEW_FILE,
                                           evo2::FUNC_FIND,          evo2::FUNC_EXPORT_SELECTION,
                                           evo2::FUNC_PE_SNIFF,      evo2::FUNC_APP_EXIT,
                                           evo2::FUNC_ABOUT,         evo2::FUNC_REGSHELLEXT,
                                           evo2::FUNC_COPYPASTE,     evo2::FUNC_VIEW_ASCII_STRINGS,
                                           evo2::FUNC_BM_SET,        evo2::FUNC_BM_MANAGE};
    EXPECT_EQ(actions.Unregistered(), windowOnly);
}

TEST_F(RowView, ClickMovesTheCursorAndBelowTheRowsMeansTheLastRow) {
    h.editor.MouseDown(MouseButton::Left, false, X(47), Y(4));
    EXPECT_EQ(h.doc.CursorRow, 4);
    EXPECT_EQ(h.doc.CursorColumn, 47);
    EXPECT_EQ(h.window.selectedRow, 4);
    EXPECT_EQ(h.window.panels[0], "Cursor @ Asm 3");
    h.editor.MouseDown(MouseButton::Right, false, X(12), Y(100));
    EXPECT_EQ(h.doc.CursorRow, h.doc.VisibleRows - 1);
    EXPECT_EQ(h.doc.BlockStart, 0u);
}

TEST_F(RowView, MiddleClicksMarkSwapAndClearTheBlock) {
    const uint32_t row5 = h.doc.RowAddress[5], row2 = h.doc.RowAddress[2];
    Click(MouseButton::Middle, 5);
    EXPECT_EQ(h.doc.BlockStart, row5);
    EXPECT_EQ(h.doc.BlockEnd, 0u);
    // An end before the start: the two swap.
    Click(MouseButton::Middle, 2);
    EXPECT_EQ(h.doc.BlockStart, row2 - 1);
    EXPECT_EQ(h.doc.BlockEnd, row5);
    EXPECT_EQ(h.window.panels[4].rfind("Block: ", 0), 0u);
    Click(MouseButton::Middle, 2);
    EXPECT_EQ(h.doc.BlockStart, 0u);
    EXPECT_EQ(h.doc.BlockEnd, 0u);
    EXPECT_EQ(h.window.panels[4], "No block defined.");
}

TEST_F(RowView, DragMarksTheRowsPassedEitherWay) {
    const uint32_t row2 = h.doc.RowAddress[2], row6 = h.doc.RowAddress[6];
    Drag(2, 6);
    EXPECT_EQ(h.doc.BlockStart, row2);
    EXPECT_EQ(h.doc.BlockEnd, row6 - 1);
    EXPECT_EQ(h.doc.DragAnchor, 0u);
    EXPECT_EQ(h.doc.RowText[3][0], evo2::ColourMarked);
    EXPECT_EQ(h.doc.RowText[7][0], evo2::ColourAddress);
    h.editor.MouseDown(MouseButton::Middle, false, X(20), Y(2));  // clears
    Drag(6, 2);
    EXPECT_EQ(h.doc.BlockStart, row2);
    EXPECT_EQ(h.doc.BlockEnd, row6 - 1);
    // A pointer moving without the button marks nothing and drops the anchor.
    h.editor.MouseMove(true, Y(3));
    EXPECT_NE(h.doc.DragAnchor, 0u);
    EXPECT_EQ(h.editor.MouseMove(false, Y(200)), AutoScroll::None);
    EXPECT_EQ(h.doc.DragAnchor, 0u);
    EXPECT_EQ(h.doc.RowAddress[6], row6);
}

// A quick drag: the first movement the view sees is already rows away.
TEST_F(RowView, DragMarksFromTheRowTheButtonWentDownOn) {
    const uint32_t row2 = h.doc.RowAddress[2], row6 = h.doc.RowAddress[6];
    h.editor.MouseDown(MouseButton::Left, false, X(20), Y(2));
    h.editor.MouseMove(true, Y(6));
    EXPECT_EQ(h.doc.BlockStart, row2);
    EXPECT_EQ(h.doc.BlockEnd, row6 - 1);
}

// A block cannot end on a row without an address (its end is the byte
// before the row): F8 and a middle click there are refused with a word.
TEST_F(RowView, ABlockCannotEndOnARowWithoutAnAddress) {
    const uint32_t row2 = h.doc.RowAddress[2];
    Click(MouseButton::Middle, 2);
    h.editor.GotoAddress(0x40D000, false);  // .bss: no bytes, no addresses
    ASSERT_EQ(h.doc.RowAddress[h.doc.CursorRow], 0u);
    actions.DoAction(evo2::FUNC_END_SELECTION);
    Click(MouseButton::Middle, 3);
    EXPECT_EQ(h.doc.BlockStart, row2);
    EXPECT_EQ(h.doc.BlockEnd, 0u);
    ASSERT_EQ(h.window.messages.size(), 2u);
    EXPECT_EQ(h.window.messages[0].text, "A block cannot end on a row without an address.");
}

// The end of a section is its last page, with the cursor on its last row,
// and the view can leave it again.
TEST_F(RowView, SectionEndShowsTheLastPage) {
    actions.DoAction(evo2::FUNC_GOTO_SEND);
    const uint32_t end = h.doc.SectionEnd;
    EXPECT_LT(h.doc.TopAddress, end);
    const uint32_t last = h.doc.RowAddress[h.doc.CursorRow];
    EXPECT_NE(last, 0u);
    EXPECT_LT(last, end);
    for (int i = 0; i < h.doc.VisibleRows; ++i)
        EXPECT_EQ(std::string(h.doc.RowText[i]).find("Can't find address"), std::string::npos) << i;
    const uint32_t top = h.doc.TopAddress;
    actions.DoAction(evo2::FUNC_PREVIOUS_PAGE);
    EXPECT_LT(h.doc.TopAddress, top);
}

TEST_F(RowView, DragPastAnEdgeScrollsUntilThePointerComesBack) {
    const uint32_t row3 = h.doc.RowAddress[3];
    h.editor.MouseDown(MouseButton::Left, false, X(20), Y(5));
    // Below the rows: a jump of three rows, then the same at every step.
    EXPECT_EQ(h.editor.MouseMove(true, Y(h.doc.VisibleRows + 2)), AutoScroll::Down);
    EXPECT_EQ(h.doc.TopAddress, row3);
    const uint32_t next = h.doc.RowAddress[3];
    h.editor.AutoScrollStep(AutoScroll::Down);
    EXPECT_EQ(h.doc.TopAddress, next);
    // Above the rows: three lines up at once and at every step.
    uint32_t top = h.doc.TopAddress;
    EXPECT_EQ(h.editor.MouseMove(true, -20), AutoScroll::Up);
    EXPECT_LT(h.doc.TopAddress, top);
    top = h.doc.TopAddress;
    h.editor.AutoScrollStep(AutoScroll::Up);
    EXPECT_LT(h.doc.TopAddress, top);
    // Back inside: no scrolling, and the rows from the anchor are marked.
    top = h.doc.TopAddress;
    EXPECT_EQ(h.editor.MouseMove(true, Y(4)), AutoScroll::None);
    EXPECT_EQ(h.doc.TopAddress, top);
    EXPECT_NE(h.doc.BlockStart, 0u);
    EXPECT_NE(h.doc.BlockEnd, 0u);
    h.editor.MouseUp(false);
    EXPECT_EQ(h.doc.DragAnchor, 0u);
}

TEST_F(RowView, DoubleClickFollowsTheReferenceAndPopComesBack) {
    // A row near the entry point that refers into its own section.
    int call = -1;
    for (int i = 0; i < h.doc.VisibleRows && call < 0; ++i)
        if (h.doc.RowTarget[i] >= h.doc.SectionStart && h.doc.RowTarget[i] < h.doc.SectionEnd)
            call = i;
    ASSERT_GE(call, 0);
    const uint32_t target = h.doc.RowTarget[call], top = h.doc.TopAddress;
    Click(MouseButton::Left, call, true);
    EXPECT_EQ(h.doc.RowAddress[h.doc.CursorRow], target);
    EXPECT_EQ(h.editor.AddressDepth(), 1u);
    actions.DoAction(evo2::FUNC_POP_ADDRESS);
    EXPECT_EQ(h.doc.TopAddress, top);
    EXPECT_EQ(h.doc.CursorRow, call);
}

TEST_F(RowView, KeysRunTheirBindingAndOnlyMovesPassWhileTheLineFails) {
    evo2::TCustomKeys keys;
    keys.AddKey(0, 0, platform::vk::Down, evo2::FUNC_NEXT_LINE);
    keys.AddKey(0, 0, platform::vk::Next, evo2::FUNC_NEXT_PAGE);
    keys.AddKey(0, 0, platform::vk::Delete, evo2::EF_DEL_CHAR_FWD);
    keys.AddKey(evo2::ModCtrl, 0, platform::vk::Delete, evo2::EF_DEL_TO_END);
    keys.AddKey(evo2::ModAlt, 2, 'A', evo2::FUNC_MODE_CHANGE_ASSEMBLER);
    keys.AddKey(evo2::ModAlt, 0, 'H', evo2::FUNC_MODE_CHANGE_HEX);
    h.editor.KeyDown(keys, actions, platform::vk::Down, 0);
    EXPECT_EQ(h.doc.CursorRow, 1);
    const uint32_t pageEnd = h.doc.PageEnd;
    h.editor.KeyDown(keys, actions, platform::vk::Next, 0);
    EXPECT_EQ(h.doc.TopAddress, pageEnd);
    // Mode keys: the hex binding holds in any mode, the assembler one only in hex.
    h.editor.KeyDown(keys, actions, 'A', evo2::ModAlt);
    EXPECT_EQ(h.doc.DisplayMode, evo2::AssemblerMode);
    h.editor.KeyDown(keys, actions, 'H', evo2::ModAlt);
    EXPECT_EQ(h.doc.DisplayMode, evo2::HexMode);
    h.editor.KeyDown(keys, actions, 'A', evo2::ModAlt);
    EXPECT_EQ(h.doc.DisplayMode, evo2::AssemblerMode);

    // A line that does not assemble pins the cursor; edit keys still work.
    h.doc.CursorColumn = evo2::kColAsm;
    h.editor.KeyDown(keys, actions, platform::vk::Delete, evo2::ModCtrl);
    for (char c : std::string("MOV EAX,")) h.editor.KeyPress(static_cast<uint8_t>(c));
    ASSERT_EQ(h.doc.AsmOk, 0);
    const int row = h.doc.CursorRow;
    h.editor.KeyDown(keys, actions, platform::vk::Down, 0);
    h.editor.KeyDown(keys, actions, platform::vk::Next, 0);
    EXPECT_EQ(h.doc.CursorRow, row);
    h.editor.KeyPress('1');
    EXPECT_EQ(h.doc.AsmOk, 1);
}

TEST_F(RowView, WheelNotchesMoveThreeLinesAndRevertAFailingLine) {
    h.editor.GotoAddress(0x401279, true);  // MOV ECX,1
    const int row = h.doc.CursorRow;
    h.doc.CursorColumn = evo2::kColAsm;
    h.editor.TypeKey(evo2::EF_DEL_TO_END);
    for (char c : std::string("MOV ECX,2Q")) h.editor.KeyPress(static_cast<uint8_t>(c));
    ASSERT_EQ(h.doc.AsmOk, 0);
    h.editor.Wheel(-120);
    EXPECT_EQ(h.doc.AsmOk, 1);
    EXPECT_EQ(h.window.panels[2], "Edit at 401279 undone due to errors in assembly");
    EXPECT_EQ(h.doc.CursorRow, row + 3);
    h.editor.Wheel(120);
    EXPECT_EQ(h.doc.CursorRow, row);
    h.editor.Wheel(-60);
    EXPECT_EQ(h.doc.CursorRow, row);
    h.editor.Wheel(-60);
    EXPECT_EQ(h.doc.CursorRow, row + 3);
}

TEST_F(RowView, ScrollBarArrowsMoveOneLineAndAJumpMovesTheView) {
    const int64_t position = h.window.scroll.position;
    const int row = h.doc.CursorRow;
    h.editor.ScrollBarMoved(position + 1);
    EXPECT_EQ(h.window.scroll.position, position);
    EXPECT_EQ(h.doc.CursorRow, row + 1);
    h.editor.ScrollBarMoved(position + 0x100);
    EXPECT_EQ(h.doc.TopAddress, h.doc.ImageStart + uint32_t(position) + 0x100);
}

TEST_F(RowView, FewerRowsKeepTheCursorOnAShownRow) {
    Click(MouseButton::Left, 30);
    h.editor.ResizeRows(12);
    EXPECT_EQ(h.doc.VisibleRows, 12);
    EXPECT_EQ(h.doc.CursorRow, 11);
    h.editor.ResizeRows(0);
    h.editor.ResizeRows(evo2::kMaxVisibleRows + 1);
    EXPECT_EQ(h.doc.VisibleRows, 12);
    h.editor.ResizeRows(40);
    EXPECT_NE(h.doc.RowAddress[39], 0u);
}

TEST_F(RowView, ExportGivesTheMarkedRowsPageByPage) {
    EXPECT_EQ(h.editor.ExportRows(), "");
    h.editor.ResizeRows(10);
    // 25 instructions over three pages; each page after the first starts
    // with the last row of the one before, which is written once.
    std::string expected;
    const uint32_t start = h.doc.RowAddress[0];
    uint32_t end = 0;
    for (int lines = 0; lines < 25;) {
        for (int i = 0; i < h.doc.VisibleRows - 1 && lines < 25; ++i, ++lines) {
            expected += evo2::ExportLine(h.doc.RowText[i]) + "\n";
            end = h.doc.RowAddress[i + 1] - 1;
        }
        h.editor.GotoAddress(h.doc.RowAddress[h.doc.VisibleRows - 1], false);
    }
    h.doc.BlockStart = start;
    h.doc.BlockEnd = end;
    EXPECT_EQ(h.editor.ExportRows(), expected);
    // Outside every section: nothing, and it ends.
    h.doc.BlockStart = 0x10;
    h.doc.BlockEnd = 0x7FFFFFFF;
    EXPECT_EQ(h.editor.ExportRows(), "");
}

}  // namespace
