#include "evo2/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cstring>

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
#include "platform/system_clipboard.h"
#include "platform/virtual_keys.h"

namespace evo2 {

namespace {

constexpr const char* kCaption = "EVO 2.0";
constexpr const char* kImagesProperty = "evoImages";
constexpr const char* kActionProperty = "evoAction";

QColor FromColorRef(uint32_t color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename T>
UiHandle Handle(T* object) {
    return reinterpret_cast<UiHandle>(static_cast<QObject*>(object));
}

QObject* ObjectOf(UiHandle handle) {
    return reinterpret_cast<QObject*>(handle);
}

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The view font: the system's fixed-pitch font at the designed 13 pixels.
QFont RowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setStyleHint(QFont::TypeWriter);
    // Rows are plain Latin-1: no shaping, which makes drawing several times faster.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

}  // namespace

struct Tevo_frm::ImageList {
    std::vector<QIcon> icons;
    QIcon Icon(int index) const {
        return index >= 0 && static_cast<size_t>(index) < icons.size() ? icons[index] : QIcon();
    }
};

// --- The row view ---------------------------------------------------------------

TEditorBox::TEditorBox(Tevo_frm& form, QWidget* parent) : QWidget(parent), form_(form) {
    setFont(RowFont());
    QFontMetrics metrics(font());
    rowHeight_ = metrics.height() + 3;
    ascent_ = metrics.ascent();
    cellWidth_ = std::max(1, qRound(QFontMetricsF(font()).horizontalAdvance(QChar('X'))));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    SetColours(_EVOCONFIG{});
    rows_.assign(35, ".");
}

void TEditorBox::SetColours(const _EVOCONFIG& config) {
    colours_[ColourAddress] = FromColorRef(config.AddressColor);
    colours_[ColourHex] = FromColorRef(config.HexColor);
    colours_[ColourAsm] = FromColorRef(config.AsmColor);
    colours_[ColourJumpRef] = FromColorRef(config.JumpRefColor);
    colours_[ColourCursor] = FromColorRef(config.CursorColor);
    colours_[ColourBackground] = FromColorRef(config.BackgroundColor);
    colours_[ColourMarked] = FromColorRef(config.MarkedColor);
    strips_.clear();
    update();
}

QRect TEditorBox::RowRect(int row) const {
    return QRect(0, row * rowHeight_, width(), rowHeight_);
}

void TEditorBox::SetRow(int row, std::string_view text) {
    if (row < 0) return;
    if (row >= Count()) rows_.resize(row + 1);
    if (rows_[row] == text) return;
    rows_[row].assign(text);
    update(RowRect(row));
}

void TEditorBox::Truncate(int count) {
    if (count >= Count()) return;
    rows_.resize(std::max(count, 0));
    update(QRect(0, Count() * rowHeight_, width(), height()));
}

void TEditorBox::SelectOnly(int row) {
    if (row == selected_) return;
    update(RowRect(selected_));
    selected_ = row;
    update(RowRect(row));
}

long TEditorBox::TakePaintedRows() {
    long n = paintedRows_;
    paintedRows_ = 0;
    return n;
}

const QImage& TEditorBox::Strip(QRgb text, QRgb background) {
    for (const CellStrip& strip : strips_)
        if (strip.text == text && strip.background == background) return strip.cells;
    const qreal ratio = devicePixelRatioF();
    const int cell = qRound(cellWidth_ * ratio);
    QImage cells(256 * cell, qRound(rowHeight_ * ratio), QImage::Format_RGB32);
    cells.setDevicePixelRatio(ratio);
    cells.fill(colours_[ColourBackground]);
    QPainter painter(&cells);
    painter.setFont(font());
    const qreal logicalCell = cell / ratio;
    // The box of a coloured background leaves a line above and two below,
    // so the cursor and marked runs do not touch the next row.
    if (background != colours_[ColourBackground].rgb())
        painter.fillRect(QRectF(0, 1, 256 * logicalCell, rowHeight_ - 3), QColor(background));
    painter.setPen(QColor(text));
    for (int c = 32; c < 256; ++c) {
        const QRectF box(c * logicalCell, 0, logicalCell, rowHeight_);
        painter.setClipRect(box);
        painter.drawText(QPointF(box.left(), 1 + ascent_), QString(QChar(c)));
    }
    painter.end();
    strips_.push_back({text, background, std::move(cells)});
    return strips_.back().cells;
}

namespace {

// Width 0: the width is only known at run time.
template <int Width>
void CopyCell(uchar* target, qsizetype targetLine, const uchar* source, qsizetype sourceLine,
              int height, int width) {
    const size_t bytes = (Width ? Width : width) * sizeof(QRgb);
    for (int y = 0; y < height; ++y, source += sourceLine, target += targetLine)
        std::memcpy(target, source, bytes);
}

}  // namespace

// Copies the cells of one row's characters into rowImage_, changing strips
// at the colour codes.
void TEditorBox::ComposeRow(int row) {
    const int cell = qRound(cellWidth_ * stripRatio_);
    const int height = rowImage_.height();
    const int width = rowImage_.width();
    uchar* const out = rowImage_.bits();
    const qsizetype outLine = rowImage_.bytesPerLine();
    // Fills columns [from, to) of every line with the row background; the
    // cells cover the rest, so each pixel is written once.
    const QRgb fillColour = colours_[ColourBackground].rgb();
    auto clear = [&](int from, int to) {
        for (int y = 0; y < height; ++y)
            std::fill(reinterpret_cast<QRgb*>(out + y * outLine) + from,
                      reinterpret_cast<QRgb*>(out + y * outLine) + to, fillColour);
    };
    QRgb text = row == selected_ ? palette().color(QPalette::HighlightedText).rgb()
                                 : QColor(Qt::yellow).rgb();
    QRgb background = colours_[ColourBackground].rgb();
    const QImage* strip = nullptr;
    int x = qRound(stripRatio_);  // one pixel of margin
    clear(0, x);
    for (const char k : rows_[row]) {
        const auto c = static_cast<uint8_t>(k);
        if (c == 0) break;
        if (c < 8) {
            if (c == ColourCursor || c == ColourBackground)
                background = colours_[c].rgb();
            else
                text = colours_[c].rgb();
            strip = nullptr;
            continue;
        }
        if (x + cell > width) break;
        if (!strip) strip = &Strip(text, background);
        const int from = (c < 32 ? ' ' : c) * cell;
        const uchar* source = strip->constBits() + from * sizeof(QRgb);
        const qsizetype sourceLine = strip->bytesPerLine();
        uchar* target = out + x * sizeof(QRgb);
        // The usual cell widths get copies of a fixed size, which the
        // compiler turns into a few vector moves instead of calls.
        switch (cell) {
            case 8:
                CopyCell<8>(target, outLine, source, sourceLine, height, cell);
                break;
            case 16:
                CopyCell<16>(target, outLine, source, sourceLine, height, cell);
                break;
            default:
                CopyCell<0>(target, outLine, source, sourceLine, height, cell);
        }
        x += cell;
    }
    clear(std::min(x, width), width);
}

void TEditorBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal ratio = devicePixelRatioF();
    if (ratio != stripRatio_) {
        strips_.clear();
        stripRatio_ = ratio;
    }
    const QSize rowSize(qCeil(width() * ratio), qRound(rowHeight_ * ratio));
    if (rowImage_.size() != rowSize) {
        rowImage_ = QImage(rowSize, QImage::Format_RGB32);
        rowImage_.setDevicePixelRatio(ratio);
    }
    const int first = std::max(0, area.top() / rowHeight_);
    const int last = std::min(Count() - 1, area.bottom() / rowHeight_);
    for (int row = first; row <= last; ++row) {
        ComposeRow(row);
        painter.drawImage(QPointF(0, row * rowHeight_), rowImage_);
        ++paintedRows_;
    }
    // Only the space below the rows is cleared here: no pixel is written twice.
    const int below = (last + 1) * rowHeight_;
    if (area.bottom() >= below)
        painter.fillRect(QRect(area.left(), below, area.width(), area.bottom() - below + 1),
                         colours_[ColourBackground]);
}

void TEditorBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    form_.FormResize();
}

void TEditorBox::keyPressEvent(QKeyEvent* event) {
    const uint8_t modifiers = platform::KeyModifierBits(event->modifiers());
    form_.editorboxKeyDown(platform::VirtualKeyFromEvent(*event), modifiers);
    // Ctrl and Alt combinations are commands, never typed characters.
    if (!(modifiers & (ModCtrl | ModAlt))) {
        for (QChar c : event->text()) {
            const char16_t code = c.unicode();
            if (code >= 32 && code < 256 && code != 127) form_.editorboxKeyPress(code);
        }
    }
    event->accept();
}

void TEditorBox::mousePressEvent(QMouseEvent* event) {
    form_.editorboxMouseDown(event->button(), false, event->position().toPoint());
}

void TEditorBox::mouseDoubleClickEvent(QMouseEvent* event) {
    form_.editorboxMouseDown(event->button(), true, event->position().toPoint());
}

void TEditorBox::mouseMoveEvent(QMouseEvent* event) {
    form_.editorboxMouseMove(event->buttons(), static_cast<int>(event->position().y()));
}

void TEditorBox::mouseReleaseEvent(QMouseEvent* event) {
    form_.editorboxMouseUp(event->buttons());
}

// --- The row view's scroll bar ----------------------------------------------------

TRowScrollBar::TRowScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    // The cached groove covers every pixel, so the parent need not paint first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRowScrollBar::paintEvent(QPaintEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Only QScrollBar knows which part is hovered or pressed, so it draws
    // those states itself, and a bar that fades in and out.
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this)) {
        QScrollBar::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const GrooveKey key{size(), ratio, static_cast<int>(option.state), option.palette.cacheKey(),
                        style()};
    // The parts drawn after the groove: in the style's order they overlap
    // as they do in one whole drawing.
    const QStyle::SubControls onTop =
        QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarAddLine;
    if (!(key == grooveKey_)) {
        groove_ = QPixmap(size() * ratio);
        groove_.setDevicePixelRatio(ratio);
        groove_.fill(palette().color(backgroundRole()));
        QPainter painter(&groove_);
        QStyleOptionSlider groove = option;
        groove.subControls = QStyle::SC_All & ~onTop;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &groove, &painter, this);
        grooveKey_ = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, groove_);
    option.subControls = onTop;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

// --- Text panels -----------------------------------------------------------------

TTextPanel::TTextPanel(QWidget* parent, int minimumWidth)
    : QWidget(parent), minimumWidth_(minimumWidth) {}

void TTextPanel::SetText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    const int width = fontMetrics().horizontalAdvance(text_);
    if (width > widest_) {
        widest_ = width;
        updateGeometry();
    }
    update();
}

QSize TTextPanel::sizeHint() const {
    return QSize(std::max(minimumWidth_, widest_ + 1), fontMetrics().height());
}

QSize TTextPanel::minimumSizeHint() const {
    return QSize(minimumWidth_, sizeHint().height());
}

void TTextPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

TAsmStatusPanel::TAsmStatusPanel(QWidget* parent) : TTextPanel(parent, 0) {}

// Wide enough for a whole sniffer verdict, and a line taller than the other
// panels for the black box round the text.
QSize TAsmStatusPanel::sizeHint() const {
    const QString verdict = QStringLiteral("No ASM Error - PE Sniff Result = ") + QString(49, 'n');
    return QSize(std::max(400, fontMetrics().horizontalAdvance(verdict) + 8),
                 fontMetrics().height() + 2);
}

QSize TAsmStatusPanel::minimumSizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("No ASM Error")) + 8,
                 sizeHint().height());
}

void TAsmStatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFontMetrics metrics(font());
    const bool fine = text_.startsWith(QLatin1String("No ASM Error"));
    const QColor background = fine ? palette().color(QPalette::Window) : QColor(Qt::black);
    const QColor foreground = fine ? palette().color(QPalette::WindowText) : QColor(Qt::white);
    const int top = std::max(0, (height() - metrics.height()) / 2);
    const QRect text(1, top, metrics.horizontalAdvance(text_), metrics.height());
    painter.fillRect(text, background);
    painter.setPen(foreground);
    painter.drawText(text.left(), top + metrics.ascent(), text_);
}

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
    if (!bookmarkStore_) {
        ownBookmarkStore_ = std::make_unique<platform::MemoryKeyValueStore>();
        bookmarkStore_ = ownBookmarkStore_.get();
    }
    ShowModal = [](QDialog& dialog) { dialog.exec(); };
    BuildControls();
    editor_ = std::make_unique<TEditor>(document_, *this);
    editor_->SetClipboard(*clipboard_);
    const std::string folder = options_.programFolder.empty() ? "" : options_.programFolder + "/";
    editor_->SetDefaultFile(folder + "default.exe");
    RegisterActions();

    configStatus_ = config_.LoadConfiguration(folder + "evo.cfg", *this, services_.messages);
    editorbox->SetColours(config_);
    // Menus show the first key of their action.
    for (QAction* action : findChildren<QAction*>()) {
        const uint16_t code = action->property(kActionProperty).toUInt();
        const std::vector<uint32_t> keys =
            code ? config_.Keys.KeysOf(code) : std::vector<uint32_t>{};
        if (!keys.empty() && !action->text().contains(QChar('\t')))
            action->setText(action->text() + QChar('\t') +
                            QString::fromStdString(KeyText(keys.front())));
    }
    SetMinimumFromFont();

    QFontMetrics metrics(editorbox->font());
    QSize size(std::max({994,
                         metrics.horizontalAdvance(QString(104, QChar('X'))) +
                             EditorScrollBar->sizeHint().width(),
                         statusBar()->sizeHint().width()}),
               752);
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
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
    EditorScrollBar->setRange(0, 0);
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
    ScrollTimer->setInterval(100);
    connect(ScrollTimer, &QTimer::timeout, this, &Tevo_frm::ScrollTimerTimer);
    connect(EditorScrollBar, &QScrollBar::valueChanged, this, &Tevo_frm::EditorScrollBarChange);
    editorbox->setFocus();
}

void Tevo_frm::SetMinimumFromFont() {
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
    e.RegisterActions(registry_);
    const std::pair<uint16_t, ActionRegistry::Operation> table[] = {
        {FUNC_GOTO_ADDRESS, [this] { Tchoosesectionfrm(this, *editor_, doc_).exec(); }},
        {FUNC_PASTE, [this] { PasteClipboard(); }},
        {FUNC_TEST_RUN_FILE,
         [this] { TestRunFile(this, doc_.Pe(), lastOpened_, services_.messages); }},
        {FUNC_SAVE_FILE, [this] { SaveFile(); }},
        {FUNC_OPEN_FILE, [this] { OpenFile(); }},
        {FUNC_NEW_FILE,
         [this] {
             Tfrmnewfile dialog(this, doc_, *editor_, services_.messages,
                                [this] { return MayDiscardChanges(); });
             if (dialog.exec() != QDialog::Accepted) return;
             SetCaption(Caption().substr(0, 7) + " [<Internal>]");
             lastOpened_.clear();  // a save must not propose the old file's name
         }},
        {FUNC_FIND,
         [this] {
             if (FindAddress == 0) FindAddress = doc_.RowAddress[doc_.CursorRow];
             Tfrmfind dialog(this, *editor_, doc_, FindAddress);
             ShowModal(dialog);
         }},
        {FUNC_EXPORT_SELECTION, [this] { ExportSelection(); }},
        {FUNC_PE_SNIFF,
         [this, &e] {
             const std::string& folder = options_.programFolder;
             PeSniff(e.Document(), e, services_.messages,
                     (folder.empty() ? "" : folder + "/") + "sigs.dat");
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
    LoadAndSniff(options_.arguments.empty() ? folder + "default.exe" : options_.arguments.front());
    editorbox->setFocus();
}

void Tevo_frm::LoadAndSniff(const std::string& name) {
    editor_->LoadFile(name);
    DoAction(FUNC_PE_SNIFF);
}

void Tevo_frm::OpenFile() {
    std::optional<std::string> name = services_.dialogs.OpenFile(kOpenTitle, kOpenFilter);
    if (!name || !MayDiscardChanges()) return;
    lastOpened_ = *name;
    LoadAndSniff(*name);
}

bool Tevo_frm::SaveFile() {
    std::optional<std::string> name = services_.dialogs.SaveFile(
        kSaveTitle, kSaveFilter, lastOpened_.empty() ? "untitled.exe" : lastOpened_);
    if (!name) return false;
    return editor_->SaveImage(*name);
}

bool Tevo_frm::MayDiscardChanges() {
    if (!doc_.Modified) return true;
    switch (services_.askSave("Save changes ?")) {
        case SaveAnswer::Yes:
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
    if (const char* message = dialog.ParseClipboard()) {
        services_.messages.Show(platform::MessageIcon::Error, message);
        return;
    }
    dialog.exec();
}

void Tevo_frm::ExportSelection() {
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
    if (!file.Write({bytes, text.size()}) || !file.Commit())
        services_.messages.Show(platform::MessageIcon::Error, "File could not be opened!");
}

// --- Geometry -------------------------------------------------------------------

void Tevo_frm::FormResize() {
    if (!editor_) return;
    const int n = editorbox->height() / editorbox->RowHeight() - 1;
    if (n <= 0 || n > kMaxVisibleRows) return;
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
    ScrollTimer->stop();
    const AutoScroll scroll = editor_->MouseMove(buttons & Qt::LeftButton, y);
    if (scroll == AutoScroll::None) return;
    ScrollTimerTag = scroll == AutoScroll::Down ? 1 : 0;
    ScrollTimer->start();
}

void Tevo_frm::editorboxMouseUp(Qt::MouseButtons buttons) {
    editor_->MouseUp(buttons & Qt::LeftButton);
    if (!(buttons & Qt::LeftButton)) ScrollTimer->stop();
}

void Tevo_frm::ScrollTimerTimer() {
    editor_->AutoScrollStep(ScrollTimerTag == 1 ? AutoScroll::Down : AutoScroll::Up);
}

bool Tevo_frm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this || qobject_cast<QMenu*>(widget)) return false;
    if (QApplication::focusWidget() != editorbox) return false;
    FormMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
    return true;
}

void Tevo_frm::FormMouseWheel(int delta) {
    editor_->Wheel(delta);
}

void Tevo_frm::EditorScrollBarChange(int position) {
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
    return editorbox->CellWidth() * static_cast<int>(text.size());
}

int Tevo_frm::TextHeight(std::string_view) const {
    return editorbox->RowHeight() - 3;
}

void Tevo_frm::SetInfoLine(int line, std::string_view text) {
    (line == 1 ? Infoline1 : Infoline3)->SetText(Latin1(ExportLine(text)));
}

void Tevo_frm::SetStatusPanel(int panel, std::string_view text) {
    if (panel >= 0 && panel < 6) StatusPanels[panel]->SetText(Latin1(text));
}

ScrollBarState Tevo_frm::ScrollBar() const {
    return scroll_;
}

void Tevo_frm::SetScrollBar(const ScrollBarState& state) {
    scroll_ = state;
    const QSignalBlocker blocker(EditorScrollBar);
    EditorScrollBar->setRange(ClampToInt(state.minimum), ClampToInt(state.maximum));
    EditorScrollBar->setPageStep(ClampToInt(std::max<int64_t>(state.largeStep, 1)));
    EditorScrollBar->setValue(ClampToInt(state.position));
}

std::string Tevo_frm::Caption() const {
    return windowTitle().toStdString();
}

void Tevo_frm::SetCaption(std::string_view caption) {
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

namespace {

// The bookmarks menu item of the configuration, filled by BuildBookmarkMenu.
class BookmarkMenu : public BookmarkMenuHooks {
  public:
    BookmarkMenu(Tevo_frm& form, QMenu* menu, std::function<QMenu*(QMenu*)> newMenu)
        : form_(form), menu_(menu), newMenu_(std::move(newMenu)) {}

    bool HasMenu() const override { return menu_ != nullptr; }
    void Clear() override { menu_->clear(); }
    void AddAction(const std::string& caption, uint16_t action) override {
        QAction* item = menu_->addAction(QString::fromStdString(caption));
        QObject::connect(item, &QAction::triggered, &form_,
                         [form = &form_, action] { form->ActionClick(action); });
    }
    void AddSeparator() override { menu_->addSeparator(); }
    void AddGroup(const std::string& caption) override {
        group_ = newMenu_(menu_);
        group_->setTitle(QString::fromStdString(caption));
        menu_->addMenu(group_);
    }
    void AddBookmark(const std::string& caption, uint32_t address) override {
        QAction* item = group_->addAction(QString::fromStdString(caption));
        QObject::connect(item, &QAction::triggered, &form_,
                         [form = &form_, address] { form->BookmarkClick(address); });
    }

  private:
    Tevo_frm& form_;
    QMenu* menu_;
    std::function<QMenu*(QMenu*)> newMenu_;
    QMenu* group_ = nullptr;
};

}  // namespace

void Tevo_frm::RebuildBookmarkMenu(std::string_view fileName) {
    QMenu* menu =
        config_.BookmarksItem ? qobject_cast<QMenu*>(ObjectOf(config_.BookmarksItem)) : nullptr;
    BookmarkMenu hooks(*this, menu, [this](QMenu* parent) {
        return NewMenu(parent, parent->property(kImagesProperty).value<quintptr>());
    });
    BuildBookmarkMenu(*bookmarkStore_, hooks, fileName);
}

void Tevo_frm::BookmarkClick(uint32_t address) {
    editor_->GotoAddress(address, true);
}

void Tevo_frm::ShowAddBookmark() {
    char address[9];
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

// --- ConfigBuilder --------------------------------------------------------------

QMenu* Tevo_frm::NewMenu(QWidget* parent, UiHandle images) {
    auto* menu = new QMenu(parent);
    menu->setStyle(MenuStyle::Instance());
    menu->setProperty(kImagesProperty, QVariant::fromValue<quintptr>(images));
    return menu;
}

namespace {

Tevo_frm::ImageList* ImagesOf(QObject* object) {
    return reinterpret_cast<Tevo_frm::ImageList*>(
        object->property(kImagesProperty).value<quintptr>());
}

}  // namespace

UiHandle Tevo_frm::NewMainMenu(bool isMenuBar, UiHandle images) {
    auto* bar = new QMenuBar(this);
    bar->setProperty(kImagesProperty, QVariant::fromValue<quintptr>(images));
    if (isMenuBar)
        setMenuBar(bar);
    else
        bar->hide();
    return Handle(bar);
}

UiHandle Tevo_frm::NewEditorMenu(UiHandle images) {
    EditorMenu = NewMenu(this, images);
    return Handle(EditorMenu);
}

UiHandle Tevo_frm::AddTopMenu(UiHandle mainMenu, const MenuItemSpec& item) {
    return AddSubmenu(mainMenu, item);
}

UiHandle Tevo_frm::AddSubmenu(UiHandle menu, const MenuItemSpec& item) {
    QObject* holder = ObjectOf(menu);
    if (!holder) return 0;
    const UiHandle images = holder->property(kImagesProperty).value<quintptr>();
    QMenu* sub = NewMenu(this, images);
    sub->setTitle(QString::fromStdString(item.caption));
    sub->setEnabled(!item.disabled);
    if (const ImageList* list = ImagesOf(holder)) sub->setIcon(list->Icon(item.image));
    if (auto* bar = qobject_cast<QMenuBar*>(holder))
        bar->addMenu(sub);
    else if (auto* parent = qobject_cast<QMenu*>(holder))
        parent->addMenu(sub);
    return Handle(sub);
}

UiHandle Tevo_frm::AddMenuItem(UiHandle menu, const MenuItemSpec& item) {
    auto* parent = qobject_cast<QMenu*>(ObjectOf(menu));
    if (!parent) return 0;
    const QString caption = QString::fromStdString(item.caption);
    if (item.shaded) {
        auto* banner = new ShadedMenuAction(caption, parent);
        parent->addAction(banner);
        return Handle(banner);
    }
    QAction* action = parent->addAction(caption);
    if (const ImageList* list = ImagesOf(parent)) action->setIcon(list->Icon(item.image));
    action->setEnabled(!item.disabled);
    if (item.action != 0) {
        const uint16_t code = item.action;
        action->setProperty(kActionProperty, code);
        connect(action, &QAction::triggered, this, [this, code] { ActionClick(code); });
    }
    return Handle(action);
}

UiHandle Tevo_frm::AddSeparator(UiHandle menu) {
    auto* parent = qobject_cast<QMenu*>(ObjectOf(menu));
    return parent ? Handle(parent->addSeparator()) : 0;
}

UiHandle Tevo_frm::AddBookmarksItem(UiHandle menu) {
    auto* parent = qobject_cast<QMenu*>(ObjectOf(menu));
    if (!parent) return 0;
    QMenu* bookmarks = NewMenu(this, parent->property(kImagesProperty).value<quintptr>());
    bookmarks->setTitle(QStringLiteral("Bookmarks"));
    parent->addMenu(bookmarks);
    return Handle(bookmarks);
}

UiHandle Tevo_frm::NewToolbar(bool, int height, UiHandle images) {
    auto* bar = new QToolBar(QStringLiteral("Toolbar"), this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    if (height > 0) bar->setMinimumHeight(height);
    bar->setProperty(kImagesProperty, QVariant::fromValue<quintptr>(images));
    bar->hide();
    return Handle(bar);
}

UiHandle Tevo_frm::AddButton(UiHandle toolbar, const ButtonSpec& button, UiHandle before) {
    auto* bar = qobject_cast<QToolBar*>(ObjectOf(toolbar));
    if (!bar) return 0;
    auto* action = new QAction(QString::fromStdString(button.hint), bar);
    if (const ImageList* list = ImagesOf(bar)) action->setIcon(list->Icon(button.image));
    action->setToolTip(button.showHint ? QString::fromStdString(button.hint) : QString());
    action->setEnabled(!button.disabled);
    if (button.action != 0) {
        const uint16_t code = button.action;
        connect(action, &QAction::triggered, this, [this, code] { ActionClick(code); });
    }
    bar->insertAction(qobject_cast<QAction*>(ObjectOf(before)), action);
    return Handle(action);
}

UiHandle Tevo_frm::AddDivider(UiHandle toolbar, UiHandle before) {
    auto* bar = qobject_cast<QToolBar*>(ObjectOf(toolbar));
    if (!bar) return 0;
    return Handle(bar->insertSeparator(qobject_cast<QAction*>(ObjectOf(before))));
}

void Tevo_frm::ShowToolbar(UiHandle toolbar) {
    auto* bar = qobject_cast<QToolBar*>(ObjectOf(toolbar));
    if (!bar) return;
    ConfiguredToolBar = bar;
    addToolBar(Qt::TopToolBarArea, bar);
    bar->show();
}

UiHandle Tevo_frm::NewImageList() {
    imageLists_.push_back(std::make_unique<ImageList>());
    return reinterpret_cast<UiHandle>(imageLists_.back().get());
}

bool Tevo_frm::AddImage(UiHandle imageList, const std::string& path) {
    auto* list = reinterpret_cast<ImageList*>(imageList);
    QImage image(QString::fromStdString(path));
    if (!list || image.isNull()) return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The top-left pixel's colour is the transparent one.
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
    }
    list->icons.push_back(QIcon(QPixmap::fromImage(image)));
    return true;
}

}  // namespace evo2
