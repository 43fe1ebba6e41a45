// The main window of evo2: the owner-drawn row view, the information panel,
// the status bar and the scroll bar around one TEditor. Handlers translate
// mouse, wheel, keys, scroll bar, menus and toolbar into editor calls or
// action codes; the window itself registers only the operations that open
// a dialog or a file. It reads the document and never writes it.
#pragma once

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointF>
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
#include "platform/clipboard.h"
#include "platform/key_value_store.h"
#include "platform/messages.h"

class QDialog;
class QMenu;
class QTimer;
class QToolBar;

namespace evo2 {

class Tevo_frm;

// The row list: fixed-height rows drawn as colour runs from the colour codes.
class TEditorBox : public QWidget {
    Q_OBJECT

  public:
    TEditorBox(Tevo_frm& form, QWidget* parent);

    int RowHeight() const { return rowHeight_; }
    // Every character takes one cell of this width.
    int CellWidth() const { return cellWidth_; }
    int Count() const { return static_cast<int>(rows_.size()); }
    const std::string& Row(int row) const { return rows_[row]; }
    void SetRow(int row, std::string_view text);
    // Removes rows from `count` on.
    void Truncate(int count);
    void SelectOnly(int row);
    int Selected() const { return selected_; }
    void SetColours(const _EVOCONFIG& colours);
    // Rows painted since the last call (for tests and the benchmark).
    long TakePaintedRows();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

  private:
    QRect RowRect(int row) const;

    // Rows are composed from pre-drawn character cells (a terminal's way):
    // one strip of the 256 Latin-1 characters per text/background colour
    // pair, copied cell by cell into a row image, so a full page costs a
    // few hundred thousand small copies instead of ten thousand blended
    // glyphs.
    struct CellStrip {
        QRgb text = 0;
        QRgb background = 0;
        QImage cells;
    };
    const QImage& Strip(QRgb text, QRgb background);
    void ComposeRow(int row);

    Tevo_frm& form_;
    std::vector<CellStrip> strips_;
    qreal stripRatio_ = 0;  // the device pixel ratio the strips were drawn for
    QImage rowImage_;
    std::vector<std::string> rows_;
    int selected_ = -1;
    int rowHeight_ = 16;
    int cellWidth_ = 8;
    int ascent_ = 13;
    long paintedRows_ = 0;
    QColor colours_[8];  // by colour code; 0 unused
};

// One line of text. A new text repaints the panel alone: unlike QLabel it
// asks the window's layout again only when the text is wider than any
// before, not on every key.
class TTextPanel : public QWidget {
  public:
    TTextPanel(QWidget* parent, int minimumWidth);
    void SetText(const QString& text);
    const QString& Text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

    int minimumWidth_;
    int widest_ = 0;
    QString text_;
};

// Status-bar panel 2: the assembler message, white on black unless it
// reports no error. Narrower than its text, the text is cut at the panel's
// edge rather than drawn under the next panel.
class TAsmStatusPanel : public TTextPanel {
  public:
    explicit TAsmStatusPanel(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The row view's scroll bar. The style draws its groove once per size and
// state into a pixmap; a move of the handle then costs one blit, the handle
// and the arrows, instead of the style's gradients over the whole height.
class TRowScrollBar : public QScrollBar {
  public:
    explicit TRowScrollBar(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct GrooveKey {
        QSize size;
        qreal ratio = 0;
        int state = 0;
        qint64 palette = 0;
        const void* style = nullptr;
        bool operator==(const GrooveKey&) const = default;
    };
    GrooveKey grooveKey_;
    QPixmap groove_;
};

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

class Tevo_frm : public QMainWindow, public EditorWindow, private ConfigBuilder {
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
    void FormResize();
    void editorboxKeyDown(uint16_t key, uint8_t modifiers);
    void editorboxKeyPress(uint16_t character);
    void editorboxMouseDown(Qt::MouseButton button, bool doubleClick, QPoint position);
    void editorboxMouseMove(Qt::MouseButtons buttons, int y);
    void editorboxMouseUp(Qt::MouseButtons buttons);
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

  public:
    struct ImageList;  // the icons of one configured image list

  private:
    // ConfigBuilder
    UiHandle NewMainMenu(bool isMenuBar, UiHandle images) override;
    UiHandle NewEditorMenu(UiHandle images) override;
    UiHandle AddTopMenu(UiHandle mainMenu, const MenuItemSpec& item) override;
    UiHandle AddSubmenu(UiHandle menu, const MenuItemSpec& item) override;
    UiHandle AddMenuItem(UiHandle menu, const MenuItemSpec& item) override;
    UiHandle AddSeparator(UiHandle menu) override;
    UiHandle AddBookmarksItem(UiHandle menu) override;
    UiHandle NewToolbar(bool flat, int height, UiHandle images) override;
    UiHandle AddButton(UiHandle toolbar, const ButtonSpec& button, UiHandle before) override;
    UiHandle AddDivider(UiHandle toolbar, UiHandle before) override;
    void ShowToolbar(UiHandle toolbar) override;
    UiHandle NewImageList() override;
    bool AddImage(UiHandle imageList, const std::string& path) override;

    void BuildControls();
    void RegisterActions();
    QMenu* NewMenu(QWidget* parent, UiHandle images);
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
    std::vector<std::unique_ptr<ImageList>> imageLists_;
    std::string lastOpened_;  // last name chosen in the open dialog
    uint32_t FindAddress = 0;
    bool shown_ = false;
    ScrollBarState scroll_;
    std::unique_ptr<platform::KeyValueStore> ownBookmarkStore_;
    platform::KeyValueStore* bookmarkStore_ = nullptr;
};

}  // namespace evo2
