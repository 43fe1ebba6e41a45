// The editor's side of the action registry and of the row view's mouse,
// wheel, scroll bar and size: every operation here changes the document
// without a dialog, so the window only translates events into these calls.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "evo2/config/actions.h"
#include "evo2/editor/editor.h"
#include "evo2/editor/row_text.h"
#include "platform/messages.h"

namespace evo2 {

void TEditor::RegisterActions(ActionRegistry& registry) {
    Tdocinfo& d = doc_;
    auto refreshAfter = [this](auto change) {
        return [this, change] {
            change();
            Refresh();
        };
    };
    registry.SetEditSink([this](uint16_t code) { TypeKey(code); });
    const std::pair<uint16_t, ActionRegistry::Operation> table[] = {
        {FUNC_PREVIOUS_PAGE, [this] { PreviousPage(); }},
        {FUNC_NEXT_PAGE, [this] { NextPage(); }},
        {FUNC_NEXT_LINE, [this] { NextLine(); }},
        {FUNC_PREVIOUS_LINE, [this] { PreviousLine(); }},
        {FUNC_NEXT_BYTE,
         [this, &d] {
             if (d.TopAddress < d.SectionEnd) GotoAddress(d.TopAddress + 1, false);
         }},
        {FUNC_PREVIOUS_BYTE,
         [this, &d] {
             if (d.TopAddress > d.SectionStart) GotoAddress(d.TopAddress - 1, false);
         }},
        {FUNC_CURSOR_LEFT,
         [&d] {
             if (d.CursorColumn > (d.AsmOk == 0 ? kColAsm : kColHex)) --d.CursorColumn;
         }},
        {FUNC_CURSOR_RIGHT,
         [&d] {
             if (d.CursorColumn < (d.DisplayMode == HexMode ? kColAsciiLast : kColCursorLast))
                 ++d.CursorColumn;
         }},
        {FUNC_GOTO_OEP,
         [this, &d] {
             GotoAddress(d.ImageStart + d.NtHeaders.OptionalHeader.AddressOfEntryPoint, true);
         }},
        {FUNC_GOTO_SSTART, [this, &d] { GotoAddress(d.SectionStart, true); }},
        {FUNC_GOTO_SEND, [this] { GotoSectionEnd(); }},
        {FUNC_PUSH_ADDRESS,
         [this, &d] { PushAddress(d.RowTarget[d.CursorRow], d.TopAddress, d.CursorRow); }},
        {FUNC_POP_ADDRESS, [this] { PopAddress(); }},
        {FUNC_DATA_TYPE, refreshAfter([&d] { d.InfoType = (d.InfoType + 1) % 4; })},
        {FUNC_START_SELECTION, refreshAfter([&d] { d.BlockStart = d.RowAddress[d.CursorRow]; })},
        {FUNC_END_SELECTION,
         [this, &d] {
             if (!MayEndBlockAt(d.RowAddress[d.CursorRow])) return;
             d.BlockEnd = d.RowAddress[d.CursorRow] - 1;
             Refresh();
         }},
        {FUNC_ABORT_SELECTION, refreshAfter([&d] { d.BlockStart = d.BlockEnd = 0; })},
        {FUNC_UNDO_ACTION, [this] { Undo(); }},
        {FUNC_CUT,
         [this] {
             if (clipboard_) CutBlock(*clipboard_);
         }},
        {FUNC_COPY,
         [this] {
             if (clipboard_) CopyBlock(*clipboard_);
         }},
        {FUNC_MODE_CHANGE_ASSEMBLER, refreshAfter([&d] { d.DisplayMode = AssemblerMode; })},
        {FUNC_MODE_CHANGE_HEX, refreshAfter([&d] {
             d.CursorColumn = std::min<uint8_t>(d.CursorColumn, kColAsciiLast);
             d.DisplayMode = HexMode;
         })},
        {FUNC_INFO_WINDOW_HEX_ASCII, refreshAfter([&d] { d.InfoType = 0; })},
        {FUNC_INFO_WINDOW_HEX, refreshAfter([&d] { d.InfoType = 2; })},
        {FUNC_INFO_WINDOW_ASCII, refreshAfter([&d] { d.InfoType = 1; })},
        {FUNC_INFO_WINDOW_STRING, refreshAfter([&d] { d.InfoType = 3; })},
        {FUNC_NOT_IMPLEMENTED,
         [this] { window_.Messages().Show(platform::MessageIcon::Error, "Not implemented."); }},
        {FUNC_NEXTASMLINE,
         [this, &d] {
             d.CursorColumn = kColAsm;
             NextLine();
         }},
    };
    for (const auto& [code, operation] : table) registry.Register(code, operation);
}

void TEditor::KeyDown(const TCustomKeys& keys, const ActionRegistry& actions, uint16_t key,
                      uint8_t modifiers) {
    const uint16_t action = KeyDownAction(keys, modifiers, doc_.DisplayMode, key, doc_.AsmOk);
    if (action == 0) return;
    actions.DoAction(action);
    Refresh();
}

// --- Mouse ------------------------------------------------------------------------

void TEditor::MouseDown(MouseButton button, bool doubleClick, int x, int y) {
    const int column = ColumnAtX(x);
    // A click below the last row counts as one on the last row.
    const int row = std::clamp(RowAtY(y), 0, doc_.VisibleRows - 1);
    if (row != doc_.CursorRow) EndLineEdit();
    doc_.CursorColumn = static_cast<uint8_t>(std::clamp(column, 0, 255));
    SetCursorRow(row);
    if (button == MouseButton::Middle) {
        const uint32_t a = doc_.RowAddress[doc_.CursorRow];
        if (doc_.BlockStart == 0)
            doc_.BlockStart = a;
        else if (doc_.BlockEnd != 0)
            doc_.BlockStart = doc_.BlockEnd = 0;
        else if (MayEndBlockAt(a))
            doc_.BlockEnd = a - 1;
        if (doc_.BlockStart != 0 && doc_.BlockEnd != 0 && doc_.BlockEnd < doc_.BlockStart)
            std::swap(doc_.BlockStart, doc_.BlockEnd);
    }
    // A drag marks from the row the button went down on, however quickly
    // the pointer then moves.
    if (button == MouseButton::Left && !doubleClick) doc_.DragAnchor = doc_.RowAddress[row];
    if (button == MouseButton::Left && doubleClick)
        PushAddress(doc_.RowTarget[doc_.CursorRow], doc_.TopAddress, doc_.CursorRow);
    Refresh();
}

AutoScroll TEditor::MouseMove(bool leftButton, int y) {
    int row = RowAtY(y);
    AutoScroll scroll = AutoScroll::None;
    // Scrolling past the edges belongs to a drag; a pointer merely resting
    // below the last row must not move the view.
    if (leftButton) {
        if (row < 0) {
            AutoScrollStep(AutoScroll::Up);
            scroll = AutoScroll::Up;
            row = 0;
        }
        if (row > doc_.VisibleRows) {
            AutoScrollStep(AutoScroll::Down);
            scroll = AutoScroll::Down;
        }
    }
    row = std::clamp(row, 0, doc_.VisibleRows - 1);
    if (!leftButton) {
        doc_.DragAnchor = 0;
        return scroll;
    }
    const uint32_t a = doc_.RowAddress[row];
    if (doc_.DragAnchor == 0) {
        doc_.DragAnchor = a;
        return scroll;
    }
    if (doc_.DragAnchor < a) {
        doc_.BlockStart = doc_.DragAnchor;
        doc_.BlockEnd = a - 1;
    } else if (a < doc_.DragAnchor) {
        doc_.BlockStart = a;
        doc_.BlockEnd = doc_.DragAnchor - 1;
    }
    Refresh();
    return scroll;
}

bool TEditor::MayEndBlockAt(uint32_t rowAddress) {
    if (rowAddress != 0) return true;
    // The end is the byte before the row: a row without an address has none.
    window_.Messages().Show(platform::MessageIcon::Warning,
                            "A block cannot end on a row without an address.");
    return false;
}

void TEditor::GotoSectionEnd() {
    if (doc_.SectionEnd <= doc_.SectionStart) {
        GotoAddress(doc_.SectionStart, true);
        return;
    }
    // The last page of the section, the cursor on its last row: the rows
    // end where the section's bytes do.
    const uint32_t last = doc_.SectionEnd - 1;
    doc_.TopAddress = last;
    const uint32_t top = asmHelp_->PreviousPageAddress(doc_);
    GotoAddress(top != 0 ? top : last, false);
    int row = 0;
    for (int i = 0; i < doc_.VisibleRows; ++i)
        if (doc_.RowAddress[i] != 0 && doc_.RowAddress[i] <= last) row = i;
    SetCursorRow(row);
    Refresh();
}

void TEditor::MouseUp(bool leftButton) {
    if (!leftButton) doc_.DragAnchor = 0;
}

void TEditor::AutoScrollStep(AutoScroll direction) {
    if (direction == AutoScroll::Down) {
        GotoAddress(doc_.RowAddress[3], false);
    } else if (direction == AutoScroll::Up) {
        for (int k = 0; k < 3; ++k) ScrollLineUp();
    }
}

// --- Wheel, scroll bar, size ----------------------------------------------------

void TEditor::Wheel(int delta) {
    // Fine-grained wheels add up to whole notches of 120.
    wheelRest_ += delta;
    const int notches = wheelRest_ / 120;
    wheelRest_ %= 120;
    if (notches == 0) return;
    EndLineEdit();
    for (int k = 0; k < 3 * std::abs(notches); ++k) {
        if (notches < 0)
            NextLine();
        else
            PreviousLine();
    }
    Refresh();
}

void TEditor::ScrollBarMoved(int64_t position) {
    ScrollBarState scroll = window_.ScrollBar();
    scroll.position = position;
    window_.SetScrollBar(scroll);
    EndLineEdit();
    const uint32_t a = doc_.ImageStart + static_cast<uint32_t>(position);
    if (a < doc_.SectionStart || a >= doc_.SectionEnd || a == doc_.TopAddress) return;
    if (a == doc_.TopAddress + 1 || a == doc_.TopAddress - 1) {
        // The arrows move by one displayed line, not by one byte.
        const bool down = a == doc_.TopAddress + 1;
        scroll.position = position + (down ? -1 : 1);
        window_.SetScrollBar(scroll);
        if (down)
            NextLine();
        else
            PreviousLine();
    } else {
        GotoAddress(a, false);
    }
    Refresh();
}

void TEditor::ResizeRows(int rows) {
    if (rows <= 0 || rows > kMaxVisibleRows) return;
    doc_.VisibleRows = static_cast<uint8_t>(rows);
    // The cursor stays on a row that is shown.
    if (doc_.CursorRow >= rows) SetCursorRow(rows - 1);
    Refresh();
}

// --- Export -----------------------------------------------------------------------

std::string TEditor::ExportRows() {
    if (doc_.BlockStart == 0 || doc_.BlockEnd == 0) return {};
    std::string text;
    GotoAddress(doc_.BlockStart, false);
    Refresh();
    int i = 0;
    // Rows must advance: rows without addresses (0), a row that does not move
    // past the one before it, or a page turn that stays put end the export.
    while (doc_.RowAddress[i] != 0 && doc_.RowAddress[i] <= doc_.BlockEnd) {
        text += ExportLine(doc_.RowText[i]);
        text += '\n';
        ++i;
        if (i == doc_.VisibleRows) {
            const uint32_t top = doc_.TopAddress;
            const uint32_t next = doc_.RowAddress[doc_.VisibleRows - 1];
            if (next <= top) break;
            GotoAddress(next, false);
            Refresh();
            if (doc_.TopAddress != next) break;
            i = 1;
        } else if (doc_.RowAddress[i] <= doc_.RowAddress[i - 1]) {
            break;
        }
    }
    return text;
}

}  // namespace evo2
