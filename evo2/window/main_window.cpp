/*
 * Builds the editor's main window and connects it to a TEditor, which it serves as the
 * EditorWindow for rows, info lines, status panels, scroll bar and caption. The constructor builds
 * the controls, creates the editor, registers the actions, then loads evo.cfg through
 * QtConfigBuilder, whose menus and toolbar run action codes through ActionClick and the registry.
 * Mouse, key, wheel, scroll bar and timer handlers pass input to the editor. File opening, saving
 * and the discard check go through WindowServices, and bookmarks live in the given key-value store
 * or, without one, in an in-memory store owned by the window.
 */
#include "evo2/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "base/files.h"
#include "evo2/editor/bookmark_add_dialog.h"
#include "evo2/editor/bookmarks.h"
#include "evo2/editor/bookmarks_dialog.h"
#include "evo2/editor/find_dialog.h"
#include "evo2/editor/paste_dialog.h"
#include "evo2/editor/row_text.h"
#include "evo2/tools/ascii_strings_dialog.h"
#include "evo2/tools/choose_address_dialog.h"
#include "evo2/tools/new_file_dialog.h"
#include "evo2/tools/shell_entry_dialog.h"
#include "evo2/tools/sniffer.h"
#include "evo2/tools/test_run_dialog.h"
#include "evo2/window/menu_painters.h"
#include "platform/replace_question.h"
#include "platform/system_clipboard.h"
#include "platform/virtual_keys.h"

namespace evo2 {

namespace {

constexpr const char* kCaption = "EVO 2.0";

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Scroll bar values are 64-bit but QScrollBar takes int, so out-of-range values stick to INT_MIN
// or INT_MAX.
int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

// --- The window -----------------------------------------------------------------

Tevo_frm::Tevo_frm(WindowServices services, StartOptions options, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      options_(std::move(options)),
      document_(std::make_unique<PE::CPortableExecutable>()),
      systemClipboard_(std::make_unique<platform::SystemClipboard>()),
      clipboard_(systemClipboard_.get()) {
    setWindowTitle(QString::fromLatin1(kCaption));
    bookmarkStore_ = services_.registry;
    // Without a store from the services, bookmarks go to a memory store owned here and last only
    // for this run.
    if (!bookmarkStore_) {
        ownBookmarkStore_ = std::make_unique<platform::MemoryKeyValueStore>();
        bookmarkStore_ = ownBookmarkStore_.get();
    }
    // Tests replace this with code that drives the dialog instead of running its event loop.
    ShowModal = [](QDialog& dialog) { dialog.exec(); };
    BuildControls();
    editor_ = std::make_unique<TEditor>(document_, *this);
    editor_->SetClipboard(*clipboard_);
    const std::string folder = options_.programFolder.empty() ? "" : options_.programFolder + "/";
    editor_->SetDefaultFile(folder + "default.exe");
    // Actions are registered before the configuration is loaded, so the menus and toolbar it
    // builds refer to codes the registry already holds.
    RegisterActions();

    builder_ =
        std::make_unique<QtConfigBuilder>(*this, [this](uint16_t code) { ActionClick(code); });
    configStatus_ = config_.LoadConfiguration(folder + "evo.cfg", *builder_, services_.messages);
    // The editor menu and toolbar exist only after LoadConfiguration. SetMinimumFromFont below
    // reads ConfiguredToolBar, so it must follow these assignments.
    EditorMenu = builder_->EditorMenu();
    ConfiguredToolBar = builder_->ToolBar();
    editorbox->SetColours(config_);
    builder_->ShowShortcuts(config_.Keys);
    SetMinimumFromFont();

    QFontMetrics metrics(editorbox->font());
    // Width is the largest of 994, 104 'X' cells plus the scroll bar, and the status bar's
    // preferred width. Height is 752, and both are then limited to the screen's available area.
    QSize size(std::max({994,
                         metrics.horizontalAdvance(QString(104, QChar('X'))) +
                             EditorScrollBar->sizeHint().width(),
                         statusBar()->sizeHint().width()}),
               752);
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    // The filter sees every application event, and eventFilter takes only wheel events for this
    // window. The destructor removes it again.
    qApp->installEventFilter(this);
}

Tevo_frm::~Tevo_frm() {
    qApp->removeEventFilter(this);
}

void Tevo_frm::BuildControls() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* rows = new QHBoxLayout;
    rows->setSpacing(0);
    editorbox = new TEditorBox(*this, central);
    EditorScrollBar = new TRowScrollBar(central);
    // The range stays 0 to 0 until the editor first calls SetScrollBar.
    EditorScrollBar->setRange(0, 0);
    // With no focus the scroll bar never takes keys from the row view.
    EditorScrollBar->setFocusPolicy(Qt::NoFocus);
    rows->addWidget(editorbox, 1);
    rows->addWidget(EditorScrollBar);
    column->addLayout(rows, 1);

    InfoPanel = new QWidget(central);
    auto* info = new QHBoxLayout(InfoPanel);
    info->setContentsMargins(8, 6, 8, 6);
    info->setSpacing(16);
    // Infoline3 starts where the designed form has it, further right when
    // the font or a section line is wider.
    Infoline1 = new TTextPanel(InfoPanel, 379);
    Infoline3 = new TTextPanel(InfoPanel, 0);
    info->addWidget(Infoline1);
    info->addWidget(Infoline3, 1);
    column->addWidget(InfoPanel);
    setCentralWidget(central);

    QFontMetrics metrics(statusBar()->font());
    // A panel is as wide as its designed width or as its widest sample text plus 12 pixels,
    // whichever is more. For example, if "Ovr" is 25 pixels in this font, panel 1 gets 37 instead
    // of 30. Panel 2 is the stretching assembler panel and uses neither table.
    static constexpr int kDesigned[6] = {120, 30, 400, 90, 200, 50};
    static constexpr const char* kWidest[6] = {"Cursor @ ASCII 15",
                                               "Ovr",
                                               "",
                                               "15 bytes ASM",
                                               "Block: 4294967295 bytes (FFFFFFFF-FFFFFFFF)",
                                               "99 fixups"};
    for (int i = 0; i < 6; ++i) {
        if (i == 2) {
            AsmStatus = new TAsmStatusPanel(statusBar());
            StatusPanels[i] = AsmStatus;
            statusBar()->addWidget(AsmStatus, 1);
            continue;
        }
        StatusPanels[i] = new TTextPanel(
            statusBar(),
            std::max(kDesigned[i], metrics.horizontalAdvance(QLatin1String(kWidest[i])) + 12));
        statusBar()->addWidget(StatusPanels[i]);
    }
    statusBar()->setSizeGripEnabled(true);

    ScrollTimer = new QTimer(this);
    // While the mouse is held past an edge, the selection auto-scrolls one step every 100 ms.
    ScrollTimer->setInterval(100);
    connect(ScrollTimer, &QTimer::timeout, this, &Tevo_frm::ScrollTimerTimer);
    connect(EditorScrollBar, &QScrollBar::valueChanged, this, &Tevo_frm::EditorScrollBarChange);
    editorbox->setFocus();
}

void Tevo_frm::SetMinimumFromFont() {
    // Room for six text rows plus the info panel, the status bar and an 18 pixel margin. The menu
    // bar counts only when the configuration uses it as the main menu, and the toolbar only when
    // one was configured.
    int height = 6 * TextHeight("XyqgzpO") + InfoPanel->sizeHint().height() +
                 statusBar()->sizeHint().height() + 18;
    if (menuBar() && config_.MainMenu) height += menuBar()->sizeHint().height();
    if (ConfiguredToolBar) height += ConfiguredToolBar->sizeHint().height();
    setMinimumHeight(height);
}

// The editor registers what needs no dialog; the window adds the operations
// that open a dialog or a file.
void Tevo_frm::RegisterActions() {
    TEditor& e = *editor_;
    // The editor's own operations go in first, then the window's table below.
    e.RegisterActions(registry_);
    const std::pair<uint16_t, ActionRegistry::Operation> table[] = {
        {FUNC_GOTO_ADDRESS, [this] { Tchoosesectionfrm(this, *editor_, doc_).exec(); }},
        {FUNC_PASTE, [this] { PasteClipboard(); }},
        {FUNC_TEST_RUN_FILE,
         [this] { TestRunFile(this, doc_.Pe(), doc_.FileName, services_.messages); }},
        {FUNC_SAVE_FILE, [this] { SaveFile(); }},
        {FUNC_OPEN_FILE, [this] { OpenFile(); }},
        {FUNC_NEW_FILE,
         [this] {
             Tfrmnewfile dialog(this, doc_, *editor_, services_.messages,
                                [this] { return MayDiscardChanges(); });
             if (dialog.exec() != QDialog::Accepted) return;
             // The first 7 characters are "EVO 2.0", so the caption becomes "EVO 2.0
             // [<Internal>]".
             SetCaption(Caption().substr(0, 7) + " [<Internal>]");
             lastSaved_.clear();  // a save must not propose the old file's name
         }},
        {FUNC_FIND,
         [this] {
             // The search starts at the cursor row's address only while no find address is
             // remembered (0).
             if (FindAddress == 0) FindAddress = doc_.RowAddress[doc_.CursorRow];
             Tfrmfind dialog(this, *editor_, doc_, FindAddress);
             ShowModal(dialog);
         }},
        {FUNC_EXPORT_SELECTION, [this] { ExportSelection(); }},
        {FUNC_PE_SNIFF,
         [this, &e] {
             const std::string& folder = options_.programFolder;
             // The signature file is sigs.dat in the program folder, or in the working directory
             // when no folder is set.
             PeSniff(e.Document(), e, services_.messages,
                     (folder.empty() ? "" : folder + "/") + "sigs.dat",
                     UserSigsSetting(*bookmarkStore_));
         }},
        {FUNC_APP_EXIT, [this] { close(); }},
        {FUNC_ABOUT,
         [this] {
             services_.messages.Show(platform::MessageIcon::Information,
                                     "EVO 2.0\n\nReading and patching 32-bit x86 code in PE "
                                     "files.");
         }},
        {FUNC_REGSHELLEXT, [this] { RegisterShellExtensions(this, services_.messages); }},
        {FUNC_COPYPASTE,
         [this, &e] {
             // The paste dialog opens only when the block was copied.
             if (e.CopyBlock(*clipboard_)) PasteClipboard();
         }},
        {FUNC_VIEW_ASCII_STRINGS, [this, &e] { ViewAsciiStrings(this, doc_.Pe(), e); }},
        {FUNC_BM_SET, [this] { ShowAddBookmark(); }},
        {FUNC_BM_MANAGE, [this] { ShowBookmarkManager(); }},
    };
    for (const auto& [code, operation] : table) registry_.Register(code, operation);
}

void Tevo_frm::DoAction(uint16_t code) {
    registry_.DoAction(code);
}

// --- Start-up and files ---------------------------------------------------------

void Tevo_frm::showEvent(QShowEvent* event) {
    // The base handler runs first, then FormShow runs on the first showing only.
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// Only the first showing opens a file: a later one (after the window was
// hidden) must not replace the document in use.
void Tevo_frm::FormShow() {
    const std::string folder = options_.programFolder.empty() ? "" : options_.programFolder + "/";
    // The first program argument is opened, else default.exe from the program folder.
    LoadAndSniff(options_.arguments.empty() ? folder + "default.exe" : options_.arguments.front());
    editorbox->setFocus();
}

void Tevo_frm::LoadAndSniff(const std::string& name) {
    const std::string before = doc_.FileName;
    editor_->LoadFile(name);
    // Another document: its saves start from its own name.
    if (before != doc_.FileName) lastSaved_.clear();
    // The sniff runs after every load attempt, whatever its outcome.
    DoAction(FUNC_PE_SNIFF);
}

void Tevo_frm::OpenFile() {
    std::optional<std::string> name = services_.dialogs.OpenFile(kOpenTitle, kOpenFilter);
    // The file dialog comes before the question about unsaved changes; cancelling either one
    // leaves the document as it is.
    if (!name || !MayDiscardChanges()) return;
    LoadAndSniff(*name);
}

bool Tevo_frm::SaveFile() {
    // The last name saved to, in its folder; else the document's own file,
    // however it was opened.
    std::string proposal = lastSaved_;
    if (proposal.empty())
        proposal = std::string_view(doc_.FileName) == "<Internal>" ? "untitled.exe" : doc_.FileName;
    std::optional<std::string> name = services_.dialogs.SaveFile(kSaveTitle, kSaveFilter, proposal);
    if (!name) return false;
    // A read-only file is replaced only when the user says so.
    if (!platform::MayReplaceFile(services_.messages, *name)) return false;
    if (!editor_->SaveImage(*name)) return false;
    // The name is remembered only after the image was written.
    lastSaved_ = *name;
    return true;
}

bool Tevo_frm::MayDiscardChanges() {
    if (!doc_.Modified) return true;
    switch (services_.askSave("Save changes ?")) {
        case SaveAnswer::Yes:
            // A cancelled or failed save keeps the changes, so the caller must not drop them.
            return SaveFile();
        case SaveAnswer::No:
            return true;
        case SaveAnswer::Cancel:
            break;
    }
    return false;
}

void Tevo_frm::closeEvent(QCloseEvent* event) {
    if (MayDiscardChanges())
        event->accept();
    else
        event->ignore();
}

void Tevo_frm::PasteClipboard() {
    TPasteFrm dialog(this, *editor_, doc_, *clipboard_);
    // A non-null message means the clipboard holds nothing to paste; the message is shown and no
    // dialog opens.
    if (const char* message = dialog.ParseClipboard()) {
        services_.messages.Show(platform::MessageIcon::Error, message);
        return;
    }
    dialog.exec();
}

void Tevo_frm::ExportSelection() {
    // Both block ends must be set (nonzero) before anything is asked.
    if (doc_.BlockStart == 0 || doc_.BlockEnd == 0) return;
    std::optional<std::string> name =
        services_.dialogs.SaveFile(kExportTitle, kExportFilter, std::string());
    if (!name) return;
    base::AtomicFile file(*name);
    if (!file.Create()) {
        services_.messages.Show(platform::MessageIcon::Error, "File could not be opened!");
        return;
    }
    const std::string text = editor_->ExportRows();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // A failed write or commit reports the same message as a failed open.
    if (!file.Write({bytes, text.size()}) || !file.Commit())
        services_.messages.Show(platform::MessageIcon::Error, "File could not be opened!");
}

// --- Geometry -------------------------------------------------------------------

void Tevo_frm::FormResize() {
    if (!editor_) return;
    // One row less than fits is used. For example, a box 400 pixels high with 16-pixel rows gives
    // 25 - 1 = 24 rows.
    const int n = editorbox->height() / editorbox->RowHeight() - 1;
    // Sizes that give no rows or more than kMaxVisibleRows leave the rows as they are.
    if (n <= 0 || n > kMaxVisibleRows) return;
    // When shrinking, the surplus rows leave the box before the editor resizes its rows.
    if (n < doc_.VisibleRows) editorbox->Truncate(n);
    editor_->ResizeRows(n);
}

// --- Mouse, wheel, scroll bar ---------------------------------------------------

namespace {

MouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return MouseButton::Left;
        case Qt::RightButton:
            return MouseButton::Right;
        case Qt::MiddleButton:
            return MouseButton::Middle;
        default:
            return MouseButton::Other;
    }
}

}  // namespace

void Tevo_frm::editorboxMouseDown(Qt::MouseButton button, bool doubleClick, QPoint position) {
    editor_->MouseDown(ButtonOf(button), doubleClick, position.x(), position.y());
    if (button == Qt::RightButton && EditorMenu)
        EditorMenu->popup(editorbox->mapToGlobal(position) + QPoint(0, 20));
}

void Tevo_frm::editorboxMouseMove(Qt::MouseButtons buttons, int y) {
    // Every move stops auto-scrolling; it restarts only while the editor still asks for it.
    ScrollTimer->stop();
    const AutoScroll scroll = editor_->MouseMove(buttons & Qt::LeftButton, y);
    if (scroll == AutoScroll::None) return;
    // The tag keeps the direction for ScrollTimerTimer: 1 for down, 0 for up.
    ScrollTimerTag = scroll == AutoScroll::Down ? 1 : 0;
    ScrollTimer->start();
}

void Tevo_frm::editorboxMouseUp(Qt::MouseButtons buttons) {
    editor_->MouseUp(buttons & Qt::LeftButton);
    // Scrolling continues while the left button is still held.
    if (!(buttons & Qt::LeftButton)) ScrollTimer->stop();
}

void Tevo_frm::ScrollTimerTimer() {
    editor_->AutoScrollStep(ScrollTimerTag == 1 ? AutoScroll::Down : AutoScroll::Up);
}

bool Tevo_frm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Wheel events over menus and over other windows keep their normal handling.
    if (!widget || widget->window() != this || qobject_cast<QMenu*>(widget)) return false;
    if (QApplication::focusWidget() != editorbox) return false;
    FormMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
    // Returning true consumes the event, so the widget under the mouse does not scroll it itself.
    return true;
}

void Tevo_frm::FormMouseWheel(int delta) {
    editor_->Wheel(delta);
}

void Tevo_frm::EditorScrollBarChange(int position) {
    // Focus goes back to the row view after the scroll bar is used.
    editorbox->setFocus();
    editor_->ScrollBarMoved(position);
}

// --- Keys -----------------------------------------------------------------------

void Tevo_frm::editorboxKeyDown(uint16_t key, uint8_t modifiers) {
    editor_->KeyDown(config_.Keys, registry_, key, modifiers);
}

void Tevo_frm::editorboxKeyPress(uint16_t character) {
    editor_->KeyPress(character);
}

// --- EditorWindow ---------------------------------------------------------------

int Tevo_frm::RowCount() const {
    return editorbox->Count();
}

const std::string& Tevo_frm::RowText(int row) const {
    return editorbox->Row(row);
}

void Tevo_frm::SetRowText(int row, std::string_view text) {
    editorbox->SetRow(row, text);
}

void Tevo_frm::SelectOnlyRow(int row) {
    editorbox->SelectOnly(row);
}

void Tevo_frm::SetRowsEnabled(bool enabled) {
    editorbox->setEnabled(enabled);
}

int Tevo_frm::TextWidth(std::string_view text) const {
    // Cells are fixed width. For example, 10 characters at 8 pixels give 80.
    return editorbox->CellWidth() * static_cast<int>(text.size());
}

int Tevo_frm::TextHeight(std::string_view) const {
    // The row height minus 3 pixels, whatever the text.
    return editorbox->RowHeight() - 3;
}

void Tevo_frm::SetInfoLine(int line, std::string_view text) {
    (line == 1 ? Infoline1 : Infoline3)->SetText(Latin1(ExportLine(text)));
}

void Tevo_frm::SetStatusPanel(int panel, std::string_view text) {
    // Panel numbers outside 0 to 5 are ignored.
    if (panel >= 0 && panel < 6) StatusPanels[panel]->SetText(Latin1(text));
}

ScrollBarState Tevo_frm::ScrollBar() const {
    return scroll_;
}

void Tevo_frm::SetScrollBar(const ScrollBarState& state) {
    scroll_ = state;
    // Blocking signals keeps these settings from emitting valueChanged, which would call
    // EditorScrollBarChange and send the position back to the editor.
    const QSignalBlocker blocker(EditorScrollBar);
    EditorScrollBar->setRange(ClampToInt(state.minimum), ClampToInt(state.maximum));
    // The page step is at least 1.
    EditorScrollBar->setPageStep(ClampToInt(std::max<int64_t>(state.largeStep, 1)));
    EditorScrollBar->setValue(ClampToInt(state.position));
}

std::string Tevo_frm::Caption() const {
    return windowTitle().toStdString();
}

void Tevo_frm::SetCaption(std::string_view caption) {
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

void Tevo_frm::RebuildBookmarkMenu(std::string_view fileName) {
    builder_->FillBookmarkMenu(config_.BookmarksItem, *bookmarkStore_, fileName,
                               [this](uint32_t address) { BookmarkClick(address); });
}

void Tevo_frm::BookmarkClick(uint32_t address) {
    editor_->GotoAddress(address, true);
}

void Tevo_frm::ShowAddBookmark() {
    char address[9];
    // Eight hex digits and the terminating null fill the 9 bytes. For example, 00401000 proposes
    // the name L_00401000 in group Default.
    std::snprintf(address, sizeof address, "%08X", doc_.RowAddress[doc_.CursorRow]);
    Tfrmaddbookmark dialog(this, doc_, *bookmarkStore_, services_.messages);
    dialog.addressedit->setText(QString::fromLatin1(address));
    dialog.groupedit->setText(QStringLiteral("Default"));
    dialog.nameedit->setText(QStringLiteral("L_") + QString::fromLatin1(address));
    ShowModal(dialog);
}

void Tevo_frm::ShowBookmarkManager() {
    {
        TBookmarkManager dialog(this, *editor_, *bookmarkStore_, services_.messages,
                                services_.dialogs);
        ShowModal(dialog);
    }
    // Renamed and deleted bookmarks leave the menu at once.
    RebuildBookmarkMenu(doc_.FileName);
}

}  // namespace evo2
