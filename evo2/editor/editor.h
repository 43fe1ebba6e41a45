// The editor's controller and the one writer of its document: which address
// each row shows, the row texts with their colour codes, cursor, status
// texts, information lines, scroll bar, the address stack, typing with
// re-assembly, undo, block marks, paste, and the dialog-free operations of
// the action registry (commands.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/decoder.h"
#include "evo2/config/action_codes.h"
#include "evo2/editor/asm_help.h"
#include "evo2/editor/document.h"
#include "evo2/editor/editor_window.h"

namespace platform {
class Clipboard;
}

namespace PE {
class CPortableExecutable;
}

namespace evo2 {

class ActionRegistry;
class TCustomKeys;
struct ClipBlock;
struct PasteOptions;
struct PasteResult;

// The mouse buttons the row view tells apart.
enum class MouseButton : uint8_t { Left, Right, Middle, Other };

// Where a drag past the row view's edge keeps scrolling while the pointer
// stays there (the window repeats AutoScrollStep on a timer).
enum class AutoScroll : uint8_t { None, Up, Down };

// One assembler-text edit as it can be taken back.
struct TASMUndo {
    uint8_t RestoreBytes[16] = {};
    uint8_t RestoreCount = 0;
    uint32_t RestoreAddress = 0;
};

class TEditor {
  public:
    TEditor(Tdocinfo& doc, EditorWindow& window);
    ~TEditor();
    TEditor(const TEditor&) = delete;
    TEditor& operator=(const TEditor&) = delete;

    // `defaultFile` is opened when a file cannot be.
    void SetDefaultFile(std::string path) { defaultFile_ = std::move(path); }
    void LoadFile(const std::string& name);
    void ResetDocument();
    void Refresh();
    void UpdateStatus();
    void GotoAddress(uint32_t address, bool keep);
    void ShowRow(std::string_view text, int row);
    void SetCursorRow(int row);
    uint8_t RowOfAddress(uint32_t address) const;
    void PreviousLine();
    void NextLine();
    void PreviousPage();
    // The last page of the cursor's section, the cursor on the row holding
    // its last byte.
    void GotoSectionEnd();
    void NextPage();
    void ScrollLineUp();
    void UpdateScrollRange();
    void SyncScrollPosition();
    void PushAddress(uint32_t target, uint32_t top, uint8_t row);
    void PopAddress();
    int ColumnAtX(int x) const;
    int RowAtY(int y) const;
    int VisibleLength(int row) const;

    void TypeKey(uint16_t code);
    void EndLineEdit();
    void PrepareEditText(const x86::DecodedInstruction& decoded);
    void Undo();
    void AnnotateReference(const x86::DecodedInstruction& decoded, int row, char* text);

    // The marked block as block clipboard text; true when it was put there
    // (the marks are cleared then). A cut also overwrites it with NOPs.
    bool CopyBlock(platform::Clipboard& clipboard);
    bool CutBlock(platform::Clipboard& clipboard);
    // Writes a parsed block at `at` (see PasteBlock) and shows the result.
    PasteResult Paste(uint32_t at, const ClipBlock& block, const PasteOptions& options);
    // An image built in memory takes the place of the open one.
    void ReplaceImage(std::unique_ptr<PE::CPortableExecutable> image);
    // Aligns and saves the image under `name`; false, after the error box,
    // when it could not be written. The document counts as unchanged then.
    bool SaveImage(const std::string& name);

    // --- commands.cpp: the operations that need no dialog ---
    // Registers the dialog-free FUNC_ operations and the EF_ sink; CUT and
    // COPY use the clipboard set here.
    void RegisterActions(ActionRegistry& registry);
    void SetClipboard(platform::Clipboard& clipboard) { clipboard_ = &clipboard; }
    // A key of the row view: its binding runs, then the rows are refreshed.
    void KeyDown(const TCustomKeys& keys, const ActionRegistry& actions, uint16_t key,
                 uint8_t modifiers);
    void KeyPress(uint16_t character) { TypeKey(character); }
    // The row view's mouse at pixel (x, y): a click moves the cursor, the
    // middle button marks the block's start, end, or clears both, a left
    // double-click follows the row's reference. A left drag marks the rows
    // it passes and scrolls past the edges.
    void MouseDown(MouseButton button, bool doubleClick, int x, int y);
    AutoScroll MouseMove(bool leftButton, int y);
    void MouseUp(bool leftButton);
    void AutoScrollStep(AutoScroll direction);
    // Wheel turns in eighths of a degree (120 a notch): three lines a notch.
    void Wheel(int delta);
    // The scroll bar moved to `position` (bytes from the image start).
    void ScrollBarMoved(int64_t position);
    // The row view now holds `rows` rows (1..kMaxVisibleRows).
    void ResizeRows(int rows);
    // The marked rows as they are shown, one text line each, as the export
    // writes them ("" when no block is marked). Moves the view to the block.
    std::string ExportRows();

    TAsmHelp& AsmHelp() { return *asmHelp_; }
    Tdocinfo& Document() { return doc_; }
    const Tdocinfo& Document() const { return doc_; }
    EditorWindow& Window() { return window_; }
    size_t UndoDepth() const { return undoStack_.size(); }
    size_t AddressDepth() const { return addressStack_.size(); }

    // The status text of a cursor column ("Hex 3", "Asm 0", "ASCII 5", "No Edit").
    static std::string ColumnStatus(uint8_t displayMode, int column);
    // A row text as the list shows it on the cursor row.
    static std::string MarkCursor(std::string_view text, int column);

  private:
    // Whether a block may end before a row at `rowAddress`; says why not.
    bool MayEndBlockAt(uint32_t rowAddress);
    bool LocateSection();
    void ComposeAssemblerRows(uint32_t cursorAddress);
    void ComposeHexRows(uint32_t cursorAddress);
    void ShowAsmStatus(const x86::DecodedInstruction& decoded, uint32_t length);
    bool IsMarked(uint32_t address, uint32_t cursorAddress) const;
    void TypeAssembler(uint16_t code);
    void TypeHex(uint16_t code);
    void SetNibble(uint32_t va, int digit, bool high);
    void ClearHistory();

    Tdocinfo& doc_;
    EditorWindow& window_;
    std::unique_ptr<TAsmHelp> asmHelp_;
    std::vector<uint32_t> addressStack_;
    std::vector<std::unique_ptr<TASMUndo>> undoStack_;
    std::vector<uint8_t> rowStack_;
    std::string defaultFile_ = "default.exe";
    platform::Clipboard* clipboard_ = nullptr;
    int wheelRest_ = 0;  // wheel turns short of a notch
};

}  // namespace evo2
