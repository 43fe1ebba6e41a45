// The main window of evo2: the owner-drawn row view, the information panel,
// the status bar and the scroll bar around one TEditor. Handlers translate
// mouse, wheel, keys, scroll bar, menus and toolbar into editor calls or
// action codes; the window itself registers only the operations that open
// a dialog or a file. It reads the document and never writes it.
#pragma once

#include <QMainWindow>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "evo2/config/actions.h"
#include "evo2/config/config_file.h"
#include "evo2/editor/editor.h"
#include "evo2/editor/editor_window.h"
#include "evo2/window/config_builder.h"
#include "evo2/window/row_view.h"
#include "evo2/window/status_panels.h"
#include "platform/clipboard.h"
#include "platform/key_value_store.h"
#include "platform/messages.h"

class QDialog;
class QMenu;
class QTimer;
class QToolBar;

namespace evo2 {

enum class SaveAnswer { Yes, No, Cancel };

// What the window asks the user through; tests answer from queues.
struct WindowServices {
    platform::Messages& messages;
    platform::Dialogs& dialogs;
    // "Save changes ?" with Yes, No and Cancel.
    std::function<SaveAnswer(const std::string& question)> askSave;
    // Where bookmarks are kept; null keeps them in memory for this run.
    platform::KeyValueStore* registry = nullptr;
};

struct StartOptions {
    // Where evo.cfg and default.exe are found; "" for the working directory.
    std::string programFolder;
    // The program's arguments after its name; the first one is opened.
    std::vector<std::string> arguments;
};

class Tevo_frm : public QMainWindow, public EditorWindow, public RowViewHandler {
    Q_OBJECT

  public:
    Tevo_frm(WindowServices services, StartOptions options, QWidget* parent = nullptr);
    ~Tevo_frm() override;

    // Runs one action: FUNC_ codes from the registry, EF_ codes to TypeKey.
    void DoAction(uint16_t code);
    void ActionClick(uint16_t code) { DoAction(code); }
    // Save under a name; false when cancelled or failed.
    bool SaveFile();
    // Asks before unsaved changes are dropped; false when the user keeps them.
    bool MayDiscardChanges();
    void ExportSelection();
    void OpenFile();
    // Shows the address of a bookmark entry with the cursor on its row.
    void BookmarkClick(uint32_t address);
    // Shows a dialog modally (tests drive it instead).
    std::function<void(QDialog&)> ShowModal;
    // The paste dialog over the clipboard's block, or the reason it cannot be.
    void PasteClipboard();
    // The desktop clipboard unless another one is set (tests).
    void SetClipboard(platform::Clipboard& clipboard) {
        clipboard_ = &clipboard;
        editor_->SetClipboard(clipboard);
    }

    // Handlers, as the form names them.
    void FormShow();
    void FormResize() override;
    void editorboxKeyDown(uint16_t key, uint8_t modifiers) override;
    void editorboxKeyPress(uint16_t character) override;
    void editorboxMouseDown(Qt::MouseButton button, bool doubleClick, QPoint position) override;
    void editorboxMouseMove(Qt::MouseButtons buttons, int y) override;
    void editorboxMouseUp(Qt::MouseButtons buttons) override;
    void FormMouseWheel(int delta);
    void EditorScrollBarChange(int position);
    void ScrollTimerTimer();

    TEditor& Editor() { return *editor_; }
    // The editor's document, writable for tests and the screenshot driver;
    // the window reads it through doc_.
    Tdocinfo& Document() { return document_; }
    const TConfig& Configuration() const { return config_; }
    const ActionRegistry& Registry() const { return registry_; }
    ConfigStatus ConfigurationStatus() const { return configStatus_; }

    // EditorWindow
    int RowCount() const override;
    const std::string& RowText(int row) const override;
    void SetRowText(int row, std::string_view text) override;
    void SelectOnlyRow(int row) override;
    void SetRowsEnabled(bool enabled) override;
    int TextWidth(std::string_view text) const override;
    int TextHeight(std::string_view text) const override;
    void SetInfoLine(int line, std::string_view text) override;
    void SetStatusPanel(int panel, std::string_view text) override;
    ScrollBarState ScrollBar() const override;
    void SetScrollBar(const ScrollBarState& state) override;
    std::string Caption() const override;
    void SetCaption(std::string_view caption) override;
    void RebuildBookmarkMenu(std::string_view fileName) override;
    platform::Messages& Messages() override { return services_.messages; }

    // Controls, named as on the form.
    TEditorBox* editorbox = nullptr;
    QScrollBar* EditorScrollBar = nullptr;
    QWidget* InfoPanel = nullptr;
    TTextPanel* Infoline1 = nullptr;
    TTextPanel* Infoline3 = nullptr;
    TTextPanel* StatusPanels[6] = {};  // panel 2 is AsmStatus too
    TAsmStatusPanel* AsmStatus = nullptr;
    QTimer* ScrollTimer = nullptr;
    int ScrollTimerTag = 0;
    QToolBar* ConfiguredToolBar = nullptr;
    QMenu* EditorMenu = nullptr;

    static constexpr const char* kOpenTitle = "Open executable...";
    static constexpr const char* kOpenFilter = "PE Executables|*.exe|PE Libraries|*.dll";
    static constexpr const char* kSaveTitle = "Save file...";
    static constexpr const char* kSaveFilter =
        "Executable Files|*.exe|Libraries|*.dll|All Files|*.*";
    static constexpr const char* kExportTitle = "Export ASM...";
    static constexpr const char* kExportFilter = "Texr Files  (*.txt)|*.txt|All Files (*.*)|*.*";

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void RegisterActions();
    void SetMinimumFromFont();
    void LoadAndSniff(const std::string& name);
    void ShowAddBookmark();
    void ShowBookmarkManager();

    WindowServices services_;
    StartOptions options_;
    Tdocinfo document_;
    const Tdocinfo& doc_ = document_;
    std::unique_ptr<TEditor> editor_;
    std::unique_ptr<platform::Clipboard> systemClipboard_;
    platform::Clipboard* clipboard_ = nullptr;
    TConfig config_;
    ConfigStatus configStatus_ = ConfigStatus::Missing;
    ActionRegistry registry_;
    std::unique_ptr<QtConfigBuilder> builder_;
    std::string lastSaved_;  // the name the document was last saved to
    uint32_t FindAddress = 0;
    bool shown_ = false;
    ScrollBarState scroll_;
    std::unique_ptr<platform::KeyValueStore> ownBookmarkStore_;
    platform::KeyValueStore* bookmarkStore_ = nullptr;
};

}  // namespace evo2
