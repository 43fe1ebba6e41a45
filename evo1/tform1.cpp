/*
 * Builds and drives the main Qt dialog of an x86 opcode generator and PE file patcher. The outer
 * tabs hold the opcode generator, a file editor and an about page; the file editor nests tabs for
 * the patch editor, patch scripts, string search, imports and header fields. Widgets mirror plain
 * model objects: each handler copies the editable boxes into the model (PullEditor), calls one
 * model method, then pushes every model field back into the widgets (SyncEditor, SyncOpcode). The
 * string, import and header sheets are recomputed from the open file whenever they are shown or
 * their settings change. The dialog gets a fixed size from its content, falling back to a scroll
 * area when the screen is too small.
 */
#include "evo1/tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "evo1/common.h"
#include "evo1/views.h"

namespace evo1 {

namespace {

// Converts between the models' local 8-bit strings and QString; Bytes is the reverse direction,
// used to hand box text to the models.
QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text);
}
std::string Bytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// A read-only box has the window's background, so it does not invite typing.
void SetReadOnly(QLineEdit* edit, bool readOnly) {
    // A fresh box has no explicit palette yet, so the first call always sets one, even for an
    // editable box.
    if (edit->isReadOnly() == readOnly && edit->testAttribute(Qt::WA_SetPalette)) return;
    edit->setReadOnly(readOnly);
    // Starting from the application palette means that turning read-only off restores the normal
    // base colour.
    QPalette palette = QApplication::palette(edit);
    if (readOnly) palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

QLineEdit* MakeEdit(const char* name, bool readOnly = false) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    SetReadOnly(edit, readOnly);
    return edit;
}

QPushButton* MakeButton(const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption));
    button->setObjectName(QString::fromLatin1(name));
    // Enter in an edit box belongs to the box, never to a default button.
    button->setAutoDefault(false);
    return button;
}

// A flat, row-selecting list with a clickable header whose cells are never edited in place; header
// clicks drive the column-mode handlers.
QTreeWidget* MakeReportList(const char* name, const QStringList& columns) {
    auto* list = new QTreeWidget;
    list->setObjectName(QString::fromLatin1(name));
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setSectionsClickable(true);
    list->header()->setStretchLastSection(true);
    return list;
}

void SetRed(QLabel* label, bool red) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     red ? Qt::red : QApplication::palette().color(QPalette::WindowText));
    label->setPalette(palette);
}

// Only real changes reach the box, so its selection survives a refresh.
void SetText(QLineEdit* edit, const std::string& text) {
    QString value = Text(text);
    if (edit->text() != value) edit->setText(value);
}

// Appends only lines not yet shown, treating the memo as a prefix of lines. Example: two blocks
// shown, three lines, last block equal to lines[1], so only lines[2] is appended. Fewer lines than
// blocks, or a changed last line, clears and rebuilds.
void SyncMemo(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    // An empty document still counts one block, hence the emptiness test.
    int shown = memo->document()->isEmpty() ? 0 : memo->blockCount();
    if (static_cast<size_t>(shown) > lines.size() ||
        (shown > 0 && memo->document()->lastBlock().text() != Text(lines[shown - 1]))) {
        memo->clear();
        shown = 0;
    }
    for (size_t i = static_cast<size_t>(shown); i < lines.size(); ++i)
        memo->appendPlainText(Text(lines[i]));
}

}  // namespace

// editor_ receives editorMessages_ and a pointer to generator_, both set up earlier in this list.
TForm1::TForm1(Services services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      services_(std::move(services)),
      editorMessages_(services_.messages),
      generator_(services_.messages, services_.dialogs, services_.clipboard),
      editor_(editorMessages_, services_.dialogs, &generator_),
      scripts_(services_.registry, services_.messages) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("EVO 1.2"));

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Button3 = MakeButton("Button3", "?");
    // The help button is three text lines wide and sits in the outer tab bar's corner.
    Button3->setFixedWidth(Button3->fontMetrics().height() * 3);
    PageControl1->setCornerWidget(Button3, Qt::TopRightCorner);
    PageControl1->addTab(BuildOpcodeSheet(), QStringLiteral("Opcode Generator"));

    PageControl2 = new QTabWidget;
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->addTab(BuildEditorSheet(), QStringLiteral("Editor"));
    PageControl2->addTab(BuildScriptsSheet(), QStringLiteral("Scripts"));
    PageControl2->addTab(BuildStringsSheet(), QStringLiteral("String search"));
    PageControl2->addTab(BuildImportsSheet(), QStringLiteral("Imports"));
    PageControl2->addTab(BuildHeaderSheet(), QStringLiteral("PE Header"));
    // The File Editor sheet wraps PageControl2; once laid out it is PageControl2's parent widget,
    // which the tab handlers and OpenAtStart use to find it.
    auto* fileEditor = new QWidget;
    fileEditor->setObjectName(QStringLiteral("FileEditorSheet"));
    auto* fileLayout = new QVBoxLayout(fileEditor);
    fileLayout->addWidget(PageControl2);
    PageControl1->addTab(fileEditor, QStringLiteral("File Editor"));
    PageControl1->addTab(BuildAboutSheet(), QStringLiteral("About"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    // The scroll area stays hidden and empty unless FitInto finds the screen too small.
    Scroller = new QScrollArea;
    Scroller->setObjectName(QStringLiteral("Scroller"));
    Scroller->setFrameShape(QFrame::NoFrame);
    Scroller->setWidgetResizable(true);
    Scroller->hide();
    layout->addWidget(Scroller);

    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(PageControl2, &QTabWidget::currentChanged, this, &TForm1::InnerTabShown);
    // Switching the outer tabs does not change the inner index, so showing the File Editor
    // refreshes the current inner sheet here.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == PageControl2->parentWidget())
            InnerTabShown(PageControl2->currentIndex());
    });

    // The boxes are filled before sizing, so the size hint reflects their content.
    SyncOpcode();
    SyncEditor();
    // Fixed size from the content, centred on the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Room for the window frame and title bar the window manager adds.
        const int frame = fontMetrics().height();
        // Example: a 16-pixel font height leaves 16 pixels of width and 48 of height for the
        // frame.
        FitInto(screen->availableGeometry().size() - QSize(frame, frame * 3));
        move(screen->availableGeometry().center() - rect().center());
    } else {
        setFixedSize(sizeHint());
    }
}

// Decides the size once: content that fits gets a fixed size hint; otherwise PageControl1 moves
// into Scroller. Later calls, with the content already inside Scroller, only clip the size hint to
// the room.
void TForm1::FitInto(QSize room) {
    if (Scroller->widget() == nullptr) {
        QSize wanted = sizeHint();
        if (wanted.width() <= room.width() && wanted.height() <= room.height()) {
            setFixedSize(wanted);
            return;
        }
        // A screen smaller than the dialog: the content keeps its size and
        // scrolls, so every control stays reachable.
        PageControl1->setMinimumSize(PageControl1->sizeHint());
        layout()->removeWidget(PageControl1);
        Scroller->setWidget(PageControl1);
        // Scrolling must not take the focus from the box the user types in.
        Scroller->setFocusPolicy(Qt::NoFocus);
        for (QWidget* part : {static_cast<QWidget*>(Scroller->viewport()),
                              static_cast<QWidget*>(Scroller->verticalScrollBar()),
                              static_cast<QWidget*>(Scroller->horizontalScrollBar())})
            part->setFocusPolicy(Qt::NoFocus);
        Scroller->show();
        // Room for both scroll bars beside the content, then clipped to the screen room.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        QSize full = wanted + QSize(bar, bar);
        setFixedSize(full.boundedTo(room));
        return;
    }
    setFixedSize(sizeHint().boundedTo(room));
}

TForm1::~TForm1() = default;

QWidget* TForm1::BuildOpcodeSheet() {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("OpcodeSheet"));
    Edit3 = MakeEdit("Edit3");
    Edit1 = MakeEdit("Edit1");
    Edit2 = MakeEdit("Edit2", true);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Address:"), Edit3);
    fields->addRow(QStringLiteral("Assemble:"), Edit1);
    fields->addRow(QStringLiteral("Status:"), Edit2);

    // Builds one titled memo group; memo is a reference to the member pointer, so the new memo is
    // stored in Memo1 or Memo2.
    auto memoGroup = [&](const char* title, QPlainTextEdit*& memo, const char* memoName,
                         QPushButton* clear, QPushButton* save, QPushButton* copy) {
        auto* group = new QGroupBox(QString::fromLatin1(title));
        memo = new QPlainTextEdit;
        memo->setObjectName(QString::fromLatin1(memoName));
        memo->setReadOnly(true);
        memo->setFont(fixed);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QFontMetrics metrics(fixed);
        // Forty digit widths by fourteen lines of the fixed font.
        memo->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('0')) * 40,
                             metrics.lineSpacing() * 14);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(clear);
        buttons->addWidget(save);
        buttons->addWidget(copy);
        auto* box = new QVBoxLayout(group);
        box->addWidget(memo);
        box->addLayout(buttons);
        return group;
    };
    Button1 = MakeButton("Button1", "Clear");
    Button5 = MakeButton("Button5", "Save .bin");
    Button2 = MakeButton("Button2", "Copy Hex");
    Button7 = MakeButton("Button7", "Clear");
    Button6 = MakeButton("Button6", "Save .txt");
    Button4 = MakeButton("Button4", "Copy Asm");
    auto* groups = new QHBoxLayout;
    groups->addWidget(memoGroup("Opcodes", Memo1, "Memo1", Button1, Button5, Button2));
    groups->addWidget(memoGroup("Assembler", Memo2, "Memo2", Button7, Button6, Button4));

    auto* layout = new QVBoxLayout(sheet);
    layout->addLayout(fields);
    layout->addLayout(groups, 1);

    // Enter in the assemble box is caught by eventFilter rather than by the box.
    Edit1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    // Both Clear buttons call the same handler.
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    return sheet;
}

QWidget* TForm1::BuildEditorSheet() {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFontMetrics metrics(fixed);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    Edit4 = MakeEdit("Edit4", true);
    Button8 = MakeButton("Button8", "Open...");
    vabox = MakeEdit("vabox", true);
    rvabox = MakeEdit("rvabox", true);
    segmentbox = MakeEdit("segmentbox", true);
    sizebox = MakeEdit("sizebox", true);
    Edit6 = MakeEdit("Edit6", true);
    undobutton = MakeButton("undobutton", "Undo");
    // Stays disabled until SyncEditor copies the model's undo state.
    undobutton->setEnabled(false);
    Edit7 = MakeEdit("Edit7", true);
    Label14 = new QLabel;
    Label14->setObjectName(QStringLiteral("Label14"));
    ListView1 = MakeReportList("ListView1", {QStringLiteral("VA"), QStringLiteral("Disassembly"),
                                             QStringLiteral("Info/Ascii")});
    ListView1->setFont(fixed);
    ListView1->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("00000000")) + 24);
    // Kept as the lower bound for the instruction column when SyncEditor resizes it.
    disassemblyWidth_ = metrics.horizontalAdvance(QLatin1Char('0')) * 36;
    ListView1->setColumnWidth(1, disassemblyWidth_);
    // Eighty-six digit widths by twelve lines plus the header.
    ListView1->setMinimumSize(
        metrics.horizontalAdvance(QLatin1Char('0')) * 86,
        metrics.lineSpacing() * 12 + ListView1->header()->sizeHint().height());
    const int hexWidth = metrics.horizontalAdvance(QStringLiteral("0x00000000")) + 16;
    for (QLineEdit* box : {vabox, rvabox, sizebox}) box->setMinimumWidth(hexWidth);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Filename:")), 0, 0);
    grid->addWidget(Edit4, 0, 1, 1, 7);
    grid->addWidget(Button8, 0, 8);
    grid->addWidget(new QLabel(QStringLiteral("VA:")), 1, 0);
    grid->addWidget(vabox, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("RVA:")), 1, 2);
    grid->addWidget(rvabox, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Segment:")), 1, 4);
    grid->addWidget(segmentbox, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Size:")), 1, 6);
    grid->addWidget(sizebox, 1, 7);
    grid->addWidget(new QLabel(QStringLiteral("Assemble:")), 2, 0);
    grid->addWidget(Edit6, 2, 1, 1, 7);
    grid->addWidget(undobutton, 2, 8);
    grid->addWidget(new QLabel(QStringLiteral("Status:")), 3, 0);
    grid->addWidget(Edit7, 3, 1, 1, 5);
    grid->addWidget(Label14, 3, 6, 1, 3);
    auto* layout = new QVBoxLayout(TabSheet1);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Disassembly:")));
    layout->addWidget(ListView1, 1);

    // These boxes act on Enter through eventFilter; vabox and rvabox also act on losing focus.
    for (QLineEdit* box : {vabox, rvabox, Edit6}) box->installEventFilter(this);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(undobutton, &QPushButton::clicked, this, &TForm1::undobuttonClick);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &TForm1::ListView1ColumnClick);
    return TabSheet1;
}

QWidget* TForm1::BuildScriptsSheet() {
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    scriptslistview = MakeReportList("scriptslistview",
                                     {QStringLiteral("Filename"), QStringLiteral("Description")});
    scriptslistview->setSelectionMode(QAbstractItemView::SingleSelection);
    scriptslistview->setColumnWidth(
        0, scriptslistview->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 30);
    addscript = MakeButton("addscript", "Add");
    removescript = MakeButton("removescript", "Remove");
    executescript = MakeButton("executescript", "Execute");
    editscript = MakeButton("editscript", "Edit");
    // Disabled until a row is selected, since each needs a selected script.
    for (QPushButton* button : {removescript, executescript, editscript}) button->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {addscript, removescript, executescript, editscript})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->addWidget(scriptslistview, 1);
    layout->addLayout(buttons);

    connect(scriptslistview, &QTreeWidget::itemSelectionChanged, this,
            &TForm1::scriptslistviewSelectItem);
    // A double click runs the script, like Execute.
    connect(scriptslistview, &QTreeWidget::itemDoubleClicked, this, &TForm1::executescriptClick);
    connect(addscript, &QPushButton::clicked, this, &TForm1::addscriptClick);
    connect(removescript, &QPushButton::clicked, this, &TForm1::removescriptClick);
    connect(executescript, &QPushButton::clicked, this, &TForm1::executescriptClick);
    connect(editscript, &QPushButton::clicked, this, &TForm1::editscriptClick);
    return TabSheet2;
}

QWidget* TForm1::BuildStringsSheet() {
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    stringsearchview =
        MakeReportList("stringsearchview", {QStringLiteral("VirtAddr"), QStringLiteral("String")});
    stringsearchview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    stringsearchview->setColumnWidth(
        0,
        QFontMetrics(stringsearchview->font()).horizontalAdvance(QStringLiteral("00000000")) + 24);
    Edit5 = MakeEdit("Edit5");
    stringsearchspin = new QSpinBox;
    stringsearchspin->setObjectName(QStringLiteral("stringsearchspin"));
    // Minimum string run from 3 to 32 characters, starting at 7.
    stringsearchspin->setRange(3, 32);
    stringsearchspin->setValue(7);
    stringsearchspin->findChild<QLineEdit*>()->setReadOnly(true);  // arrows only
    Label28 = new QLabel;
    Label28->setObjectName(QStringLiteral("Label28"));
    SetRed(Label28, true);
    stringsearchtimer = new QTimer(this);
    stringsearchtimer->setObjectName(QStringLiteral("stringsearchtimer"));
    // A one-second delay: each change restarts the timer, so the scan runs one second after the
    // last edit.
    stringsearchtimer->setInterval(1000);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Search for: ")));
    controls->addWidget(Edit5, 1);
    controls->addWidget(new QLabel(QStringLiteral("Minimum number of ASCII Chars:")));
    controls->addWidget(stringsearchspin);
    auto* layout = new QVBoxLayout(TabSheet3);
    layout->addWidget(stringsearchview, 1);
    layout->addLayout(controls);
    layout->addWidget(Label28);

    connect(Edit5, &QLineEdit::textChanged, this, &TForm1::stringsearchChange);
    connect(stringsearchspin, &QSpinBox::valueChanged, this, &TForm1::stringsearchChange);
    connect(stringsearchview->header(), &QHeaderView::sectionClicked, this,
            &TForm1::stringsearchviewColumnClick);
    connect(stringsearchtimer, &QTimer::timeout, this, &TForm1::stringsearchtimerTimer);
    return TabSheet3;
}

QWidget* TForm1::BuildImportsSheet() {
    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    importsview = new QTreeWidget;
    importsview->setObjectName(QStringLiteral("importsview"));
    importsview->setHeaderHidden(true);
    importsview->setSelectionBehavior(QAbstractItemView::SelectRows);
    importsview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    importtext = new QLabel;
    importtext->setObjectName(QStringLiteral("importtext"));
    mergesamename = new QCheckBox(QStringLiteral("Merge libraries with the same name"));
    mergesamename->setObjectName(QStringLiteral("mergesamename"));
    mergesamename->setChecked(true);
    useorigthunk = new QCheckBox(QStringLiteral("Use OriginalFirstThunk"));
    useorigthunk->setObjectName(QStringLiteral("useorigthunk"));
    useorigthunk->setChecked(true);
    showthunkaddrs = new QCheckBox(QStringLiteral("Show thunk VA"));
    showthunkaddrs->setObjectName(QStringLiteral("showthunkaddrs"));
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* box : {mergesamename, useorigthunk, showthunkaddrs}) {
        boxes->addWidget(box);
        // All three boxes share one handler, which rebuilds the tree with the current settings.
        connect(box, &QCheckBox::clicked, this, &TForm1::mergesamenameClick);
    }
    boxes->addStretch(1);
    auto* layout = new QVBoxLayout(TabSheet4);
    layout->addWidget(importsview, 1);
    layout->addWidget(importtext);
    layout->addLayout(boxes);
    return TabSheet4;
}

QWidget* TForm1::BuildHeaderSheet() {
    static constexpr const char* kLabels[12] = {
        "Optional Header Size:",   "Code Size:",      "IData Size:",    "UData Size:",
        "Address Of Entry Point:", "Base Of Code:",   "Base Of Data:",  "Image Base:",
        "Section Alignment:",      "File Alignment:", "Size Of Image:", "Size Of Headers:"};
    TabSheet5 = new QWidget;
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    auto* grid = new QGridLayout;
    // Two columns of six: i = 7 goes to row 1, label in grid column 2 and box in column 3; boxes
    // are named Edit8 to Edit19.
    for (int i = 0; i < 12; ++i) {
        QByteArray name = "Edit" + QByteArray::number(8 + i);
        headerBoxes[i] = MakeEdit(name.constData(), true);
        int row = i % 6, column = (i / 6) * 2;
        grid->addWidget(new QLabel(QString::fromLatin1(kLabels[i])), row, column);
        grid->addWidget(headerBoxes[i], row, column + 1);
    }
    Label27 = new QLabel;
    Label27->setObjectName(QStringLiteral("Label27"));
    SetRed(Label27, true);
    auto* layout = new QVBoxLayout(TabSheet5);
    layout->addLayout(grid);
    layout->addWidget(Label27);
    layout->addStretch(1);
    return TabSheet5;
}

QWidget* TForm1::BuildAboutSheet() {
    AboutSheet = new QWidget;
    AboutSheet->setObjectName(QStringLiteral("AboutSheet"));
    auto* title = new QLabel(QStringLiteral("EVO 1.2"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    title->setFont(big);
    auto* text = new QLabel(QStringLiteral(
        "x86 opcode generator and PE file patcher.\n\n"
        "Assembles single commands, patches 32-bit PE executables and libraries through a\n"
        "change cache with undo, replays patch scripts and shows strings, imports and\n"
        "header fields.\n\n"
        "Written by the EVO developers."));
    auto* layout = new QVBoxLayout(AboutSheet);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return AboutSheet;
}

// ---- events ----

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Enter, and Ctrl+J in the VA box, runs the watched box's action; returning true keeps the key
    // from the box.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The VA box also takes a line feed; the assemble boxes Enter only.
        bool lineFeed = key->key() == Qt::Key_J && key->modifiers() == Qt::ControlModifier;
        if (enter || (lineFeed && watched == vabox)) {
            if (watched == Edit1)
                Edit1KeyPress();
            else if (watched == Edit6)
                Edit6KeyPress();
            else if (watched == vabox && !vabox->isReadOnly())
                vaboxExit();
            else if (watched == rvabox && !rvabox->isReadOnly())
                rvaboxExit();
            else
                return QDialog::eventFilter(watched, event);
            return true;  // consumed
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the box, not the window losing activation.
        auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // The rows are listed, but the focus goes where the user sent it.
            if (watched == vabox && !vabox->isReadOnly())
                AddressBoxExit(&FileEditor::VaBoxExit, false);
            else if (watched == rvabox && !rvabox->isReadOnly())
                AddressBoxExit(&FileEditor::RvaBoxExit, false);
        }
    }
    // Focus-out events always continue to the box, so it loses focus as usual.
    return QDialog::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // the dialog closes by its button only
    QDialog::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Box text is copied first so the model judges closing with what is on screen; on refusal the
    // window stays open and shows the model's state.
    PullEditor();
    if (!editor_.CanClose()) {
        SyncEditor();
        event->ignore();
        return;
    }
    editor_.FormClose();
    QDialog::closeEvent(event);
}

// ---- opcode generator ----

void TForm1::SyncOpcode() {
    SetText(Edit3, generator_.address);
    SetText(Edit2, generator_.status);
    SyncMemo(Memo1, generator_.hexLines);
    SyncMemo(Memo2, generator_.asmLines);
}

void TForm1::Edit1KeyPress() {
    // The address box is read only on Enter here; generator_ may ask for the line to be selected
    // so the next typing replaces it.
    generator_.address = Bytes(Edit3->text());
    generator_.line = Bytes(Edit1->text());
    generator_.Edit1Enter();
    SyncOpcode();
    if (generator_.selectLine) Edit1->selectAll();
}

void TForm1::Button1Click() {
    generator_.ClearClick();
    SyncOpcode();
}

void TForm1::Button2Click() {
    generator_.CopyHexClick();
}

void TForm1::Button4Click() {
    // The memo's text is selected in view before the model copies it.
    Memo2->selectAll();
    generator_.CopyAsmClick();
}

void TForm1::Button5Click() {
    generator_.SaveBinClick();
}
void TForm1::Button6Click() {
    generator_.SaveTxtClick();
}
void TForm1::Button3Click() {
    // The "?" corner button shows the About sheet.
    PageControl1->setCurrentWidget(AboutSheet);
}

// ---- editor ----

void TForm1::PullEditor() {
    // Only the three editable boxes flow back into the model; every other field is output only.
    auto& fields = editor_.controls;
    fields.va = Bytes(vabox->text());
    fields.rva = Bytes(rvabox->text());
    fields.assemble = Bytes(Edit6->text());
}

void TForm1::SyncEditor() {
    const auto& fields = editor_.controls;
    SetText(Edit4, fields.fileName);
    Button8->setText(Text(fields.openCaption));
    Button8->setProperty("tag", fields.openTag);
    SetText(vabox, fields.va);
    SetText(rvabox, fields.rva);
    // Both address boxes share one read-only flag from the model.
    SetReadOnly(vabox, fields.addressReadOnly);
    SetReadOnly(rvabox, fields.addressReadOnly);
    SetText(segmentbox, fields.segment);
    SetText(sizebox, fields.size);
    SetText(Edit6, fields.assemble);
    SetReadOnly(Edit6, fields.assembleReadOnly);
    undobutton->setEnabled(fields.undoEnabled);
    SetText(Edit7, fields.status);
    Label14->setText(Text(fields.changes));
    ListView1->headerItem()->setText(2, Text(fields.infoCaption));
    // All rows are rebuilt on every sync.
    ListView1->clear();
    for (const auto& row : fields.rows) {
        auto* item = new QTreeWidgetItem(QStringList{Text(row.va), Text(row.text), Text(row.info)});
        // A long instruction or info text is shown whole on hovering.
        for (int column = 1; column < 3; ++column) item->setToolTip(column, item->text(column));
        ListView1->addTopLevelItem(item);
    }
    // The instruction column grows to its longest row, never below its
    // designed width; the info column takes the rest.
    ListView1->resizeColumnToContents(1);
    ListView1->setColumnWidth(1, std::max(ListView1->columnWidth(1), disassemblyWidth_));
    // A focus request is used once: exchange resets it to None, so the next sync leaves the focus
    // alone.
    switch (std::exchange(editor_.controls.focus, EditorControls::Focus::None)) {
        case EditorControls::Focus::VaBox:
            vabox->setFocus();
            vabox->selectAll();
            break;
        case EditorControls::Focus::Assemble:
            Edit6->setFocus();
            Edit6->selectAll();
            break;
        case EditorControls::Focus::None:
            break;
    }
    SyncOpcode();  // a refused file leaves its line in the hex memo
}

void TForm1::OpenAtStart(const std::string& path) {
    PageControl1->setCurrentWidget(PageControl2->parentWidget());
    PageControl2->setCurrentWidget(TabSheet1);
    // The path is held in editorMessages_.name only while Open runs.
    editorMessages_.name = path;
    editor_.Open(path);
    editorMessages_.name.clear();
    SyncEditor();
}

void TForm1::Button8Click() {
    PullEditor();
    editor_.Button8Click();
    SyncEditor();
}

void TForm1::vaboxExit() {
    AddressBoxExit(&FileEditor::VaBoxExit, true);
}

void TForm1::rvaboxExit() {
    AddressBoxExit(&FileEditor::RvaBoxExit, true);
}

// Guard: listing moves focus, which fires a second exit. A focus-out exit drops the model's
// request to focus the assemble box, so after Tab from vabox to the list the rows are listed and
// the focus stays on the list.
void TForm1::AddressBoxExit(void (FileEditor::*exit)(), bool enter) {
    // Listing moves the focus to the assemble box, which leaves the address
    // box once more; that second exit would only list the same rows again.
    if (inAddressExit_) return;
    inAddressExit_ = true;
    PullEditor();
    (editor_.*exit)();
    if (!enter && editor_.controls.focus == EditorControls::Focus::Assemble)
        editor_.controls.focus = EditorControls::Focus::None;
    SyncEditor();
    // Cleared only after the sync, so focus changes made by SyncEditor are ignored.
    inAddressExit_ = false;
}

void TForm1::Edit6KeyPress() {
    PullEditor();
    editor_.Edit6Enter();
    SyncEditor();
}

void TForm1::undobuttonClick() {
    PullEditor();
    editor_.UndoButtonClick();
    SyncEditor();
}

void TForm1::ListView1ColumnClick(int column) {
    if (column != 2) return;  // the VA and text columns have no modes
    PullEditor();
    // Passes the model's current info mode, which the model advances.
    editor_.ListView1ColumnClick(editor_.controls.infoTag);
    SyncEditor();
}

// ---- scripts ----

void TForm1::ShowEditorTab() {
    PageControl2->setCurrentWidget(TabSheet1);
}
void TForm1::ShowScriptsTab() {
    PageControl2->setCurrentWidget(TabSheet2);
}
void TForm1::Refresh() {
    SyncEditor();
}
void TForm1::SetOtherTabsEnabled(bool enabled) {
    // Tab 0, the editor, stays enabled; only the later tabs are toggled.
    for (int i = 1; i < PageControl2->count(); ++i) PageControl2->setTabEnabled(i, enabled);
}

void TForm1::InnerTabShown(int index) {
    QWidget* sheet = PageControl2->widget(index);
    // The editor sheet has no handler here; SyncEditor keeps it current.
    if (sheet == TabSheet2)
        TabSheet2Show();
    else if (sheet == TabSheet3)
        TabSheet3Show();
    else if (sheet == TabSheet4)
        TabSheet4Show();
    else if (sheet == TabSheet5)
        TabSheet5Show();
}

QString TForm1::SelectedScript() const {
    QList<QTreeWidgetItem*> selected = scriptslistview->selectedItems();
    // The script path lives in column 0's user data; empty means nothing is selected.
    return selected.isEmpty() ? QString() : selected.front()->data(0, Qt::UserRole).toString();
}

void TForm1::TabSheet2Show() {
    // Rebuilding drops the selection, so the buttons are disabled again.
    for (QPushButton* button : {removescript, executescript, editscript}) button->setEnabled(false);
    scriptslistview->clear();
    for (const auto& row : scripts_.Load()) {
        auto* item = new QTreeWidgetItem(QStringList{
            QFile::decodeName(QByteArray::fromStdString(row.fileName)), Text(row.description)});
        // decodeName turns file-system bytes into a QString; the handlers reverse it with
        // encodeName.
        item->setData(0, Qt::UserRole, QFile::decodeName(QByteArray::fromStdString(row.path)));
        scriptslistview->addTopLevelItem(item);
    }
}

void TForm1::scriptslistviewSelectItem() {
    bool selected = !scriptslistview->selectedItems().isEmpty();
    for (QPushButton* button : {removescript, executescript, editscript})
        button->setEnabled(selected);
}

void TForm1::addscriptClick() {
    auto path = services_.dialogs.OpenFile("Select script file to add...", "All Files|*");
    // Cancelling the file dialog adds nothing; cancelling the comment adds the script with an
    // empty comment.
    if (!path) return;
    auto comment = services_.dialogs.InputText("Enter comment for script", "", "");
    scripts_.Add(*path, comment.value_or(""));
    TabSheet2Show();
}

void TForm1::removescriptClick() {
    QString path = SelectedScript();
    if (path.isEmpty()) return;
    scripts_.Remove(QFile::encodeName(path).toStdString());
    TabSheet2Show();
}

void TForm1::executescriptClick() {
    QString path = SelectedScript();
    if (path.isEmpty()) return;
    // Box text goes to the model first so the script starts from what is on screen.
    PullEditor();
    RunScript(QFile::encodeName(path).toStdString(), editor_, services_.messages, *this);
    SyncEditor();
}

void TForm1::editscriptClick() {
    QString path = SelectedScript();
    // Without an editor hook, nothing happens; a non-empty result is an error message.
    if (path.isEmpty() || !services_.startEditor) return;
    QString failure = services_.startEditor(path);
    if (!failure.isEmpty()) services_.messages.Show(platform::MessageIcon::Error, Bytes(failure));
}

// ---- string search ----

void TForm1::TabSheet3Show() {
    // Shows the results at once instead of waiting for the timer.
    stringsearchtimerTimer();
}

void TForm1::stringsearchChange() {
    stringsearchtimer->start();
}

void TForm1::stringsearchviewColumnClick(int column) {
    // Only the address column cycles through VA, RVA and file position; the rescan runs now and
    // any pending timer tick is dropped.
    if (column != 0) return;
    stringColumnTag_ = NextStringColumn(stringColumnTag_);
    stringsearchview->headerItem()->setText(
        0, QString::fromLatin1(StringColumnCaption(stringColumnTag_)));
    stringsearchtimer->stop();
    stringsearchtimerTimer();
}

void TForm1::stringsearchtimerTimer() {
    stringsearchview->clear();
    if (!editor_.IsOpen()) {
        // A running timer (started by a change of the search settings) stays
        // on, so the search is retried every tick until a file is open.
        Label28->setText(QStringLiteral("Not updated - no file open"));
        return;
    }
    Label28->clear();
    // Stopped only after a file is found, so a successful scan is not repeated.
    stringsearchtimer->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the cleared list and wait cursor paint before the scan, without taking user input.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QList<QTreeWidgetItem*> items;
    for (const auto& found : ScanStrings(editor_.File(), stringsearchspin->value(),
                                         Bytes(Edit5->text()), stringColumnTag_))
        items << new QTreeWidgetItem(
            QStringList{Text(Hex8(found.address)), QString::fromLatin1(found.text)});
    stringsearchview->addTopLevelItems(items);
    QApplication::restoreOverrideCursor();
}

// ---- imports and header ----

void TForm1::TabSheet4Show() {
    importsview->clear();
    // The option order here is the one BuildImportTree expects: merge, use OriginalFirstThunk,
    // show thunk VA.
    ImportOptions options{mergesamename->isChecked(), useorigthunk->isChecked(),
                          showthunkaddrs->isChecked()};
    // With no file open a null pointer is passed, and the red status from the tree is still shown.
    ImportTree tree = BuildImportTree(editor_.IsOpen() ? &editor_.File() : nullptr, options);
    importtext->setText(Text(tree.status));
    SetRed(importtext, tree.statusRed);
    QList<QTreeWidgetItem*> items;
    for (const auto& node : tree.nodes) {
        auto* item = new QTreeWidgetItem(QStringList{QString::fromLatin1(node.text)});
        for (const auto& child : node.children)
            item->addChild(new QTreeWidgetItem(QStringList{QString::fromLatin1(child)}));
        items << item;
    }
    importsview->addTopLevelItems(items);
}

void TForm1::mergesamenameClick() {
    // Captions with thunk VAs always differ, so they cannot merge.
    if (showthunkaddrs->isChecked()) mergesamename->setChecked(false);
    TabSheet4Show();
}

void TForm1::TabSheet5Show() {
    // Without a file the boxes keep their last values; only the red notice changes.
    if (!editor_.IsOpen()) {
        Label27->setText(QStringLiteral("Fields not updated as no file open."));
        return;
    }
    Label27->clear();
    auto fields = HeaderFields(editor_.File());
    // The fields come in the same order as the sheet's labels.
    for (int i = 0; i < 12; ++i) headerBoxes[i]->setText(Text(fields[static_cast<size_t>(i)]));
}

}  // namespace evo1
