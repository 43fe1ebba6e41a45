// The editor's controller: which address each row shows, the row texts with
// their colour codes, cursor, status texts, information lines, scroll bar,
// the address stack, typing with re-assembly, and undo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/decoder.h"
#include "evo2/editor/asm_help.h"
#include "evo2/editor/document.h"
#include "evo2/editor/editor_window.h"

namespace platform {
class Clipboard;
}

namespace evo2 {

// One assembler-text edit as it can be taken back.
struct TASMUndo {
    uint8_t RestoreBytes[16] = {};
    uint8_t RestoreCount = 0;
    uint32_t RestoreAddress = 0;
};

// Edit functions the key bindings deliver to TypeKey.
enum EditFunction : uint16_t {
    EF_DEL_CHAR_BACK = 257,
    EF_DEL_CHAR_FWD = 258,
    EF_DEL_TO_END = 259,
    EF_TOGGLE_INSERT = 260,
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

    TAsmHelp& AsmHelp() { return *asmHelp_; }
    Tdocinfo& Document() { return doc_; }
    EditorWindow& Window() { return window_; }
    size_t UndoDepth() const { return undoStack_.size(); }
    size_t AddressDepth() const { return addressStack_.size(); }

    // The status text of a cursor column ("Hex 3", "Asm 0", "ASCII 5", "No Edit").
    static std::string ColumnStatus(uint8_t displayMode, int column);
    // A row text as the list shows it on the cursor row.
    static std::string MarkCursor(std::string_view text, int column);

  private:
    bool LocateSection();
    void ComposeAssemblerRows(uint32_t cursorAddress);
    void ComposeHexRows(uint32_t cursorAddress);
    void ShowAsmStatus(const x86::DecodedInstruction& decoded, uint32_t length);
    bool IsMarked(uint32_t address, uint32_t cursorAddress) const;
    void TypeAssembler(uint16_t code);
    void TypeHex(uint16_t code);
    // Writes where the image has bytes; false (nothing written) elsewhere.
    bool WriteBytes(uint32_t va, const uint8_t* bytes, size_t count);
    void SetNibble(uint32_t va, int digit, bool high);
    void ClearHistory();

    Tdocinfo& doc_;
    EditorWindow& window_;
    std::unique_ptr<TAsmHelp> asmHelp_;
    std::vector<uint32_t> addressStack_;
    std::vector<std::unique_ptr<TASMUndo>> undoStack_;
    std::vector<uint8_t> rowStack_;
    std::string defaultFile_ = "default.exe";
};

}  // namespace evo2
