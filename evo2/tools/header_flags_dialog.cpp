/*
 * Three modal dialogs that each edit one int copied from the caller. Section flags and file
 * characteristics toggle bits through check boxes, and the subsystem dialog picks a list row. Each
 * click folds straight into value_ and refreshes the title, so there is no separate commit step.
 * Choose runs the dialog and returns Value() however it was closed; only the subsystem dialog can
 * set kNoChoice, on a double-click with no row selected.
 */
#include "evo2/tools/header_flags_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "evo2/tools/header_flags.h"

namespace evo2 {

namespace {

// Only a close box.
constexpr Qt::WindowFlags kCloseOnly =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Box i goes to row i % rowsPerColumn and column i / rowsPerColumn. With 8 rows, the 15 section
// boxes fill one column of 8 and one of 7, and box 8 starts column 1. The Tag is kept as the "tag"
// property, so one click handler serves every box.
template <size_t N>
void AddBoxes(QWidget* parent, QGridLayout* grid, const std::array<FlagBox, N>& table,
              std::array<QCheckBox*, N>& boxes, int rowsPerColumn) {
    for (size_t i = 0; i < N; ++i) {
        boxes[i] = new QCheckBox(QString::fromLatin1(table[i].Caption), parent);
        boxes[i]->setObjectName(QString::fromLatin1(table[i].Control));
        boxes[i]->setProperty("tag", table[i].Tag);
        grid->addWidget(boxes[i], static_cast<int>(i) % rowsPerColumn,
                        static_cast<int>(i) / rowsPerColumn);
    }
}

// The exec result is ignored: accept, reject and the close box all return the value as last
// edited.
template <class Dialog>
int Run(QWidget* owner, int value) {
    Dialog dialog(owner, value);
    dialog.exec();
    return dialog.Value();
}

}  // namespace

// --- Section flags ----------------------------------------------------------------

Tfrmpesecflags::Tfrmpesecflags(QWidget* owner, int value)
    : QDialog(owner, kCloseOnly), value_(value) {
    setObjectName("frmpesecflags");
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    AddBoxes(this, grid, kSectionFlagBoxes, boxes, 8);
    column->addLayout(grid);

    auto* alignment = new QHBoxLayout;
    alignment->addWidget(new QLabel("Alignment:", this));
    alignmentcb = new QComboBox(this);
    alignmentcb->setObjectName("alignmentcb");
    for (const char* item : kSectionAlignments) alignmentcb->addItem(QString::fromLatin1(item));
    alignment->addWidget(alignmentcb);
    alignment->addWidget(new QLabel("bytes *", this));
    alignment->addStretch(1);
    column->addLayout(alignment);
    column->addWidget(new QLabel("(* = object files only)", this));
    column->addWidget(new QLabel("((o) = Obsolete)", this));

    // This runs before the signals are connected because setCurrentIndex emits
    // currentIndexChanged. A connected handler would rewrite bits 20 to 23 and turn an alignment
    // index of 15 into 0.
    FormShow();
    // clicked, unlike toggled, fires only on user action, so FormShow's setChecked calls never
    // reach the handler.
    for (QCheckBox* box : boxes)
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBox15Click(box); });
    connect(alignmentcb, &QComboBox::currentIndexChanged, this, [this] { alignmentcbChange(); });
}

int Tfrmpesecflags::Choose(QWidget* owner, int value) {
    return Run<Tfrmpesecflags>(owner, value);
}

void Tfrmpesecflags::FormShow() {
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(HasFlag(static_cast<uint32_t>(value_), kSectionFlagBoxes[i].Tag));
    const int index = SectionAlignmentIndex(static_cast<uint32_t>(value_));
    // An index of 15 has no list item, so -1 shows an empty combo and leaves value_ as it was.
    alignmentcb->setCurrentIndex(index < alignmentcb->count() ? index : -1);
    ShowCaption();
}

void Tfrmpesecflags::CheckBox15Click(QCheckBox* box) {
    // The tag read back from the property picks the bit. For 0xE0000020, unticking "Writeable"
    // (tag 31) gives 0x60000020.
    value_ = static_cast<int>(
        WithFlag(static_cast<uint32_t>(value_), box->property("tag").toInt(), box->isChecked()));
    ShowCaption();
}

void Tfrmpesecflags::alignmentcbChange() {
    // No selection counts as index 0. Bits 20 to 23 are cleared and index * 0x100000 is added, so
    // index 13 sets 0x00D00000.
    value_ = static_cast<int>(WithSectionAlignment(static_cast<uint32_t>(value_),
                                                   std::max(0, alignmentcb->currentIndex())));
    ShowCaption();
}

void Tfrmpesecflags::ShowCaption() {
    setWindowTitle(QString::fromStdString(SectionFlagsCaption(static_cast<uint32_t>(value_))));
}

// --- File characteristics -----------------------------------------------------------

Tfrmcharacteristics::Tfrmcharacteristics(QWidget* owner, int value)
    : QDialog(owner, kCloseOnly), value_(value) {
    setObjectName("frmcharacteristics");
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(24);
    AddBoxes(this, grid, kCharacteristicBoxes, boxes, 8);
    FormShow();
    for (QCheckBox* box : boxes)
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBox1Click(box); });
}

int Tfrmcharacteristics::Choose(QWidget* owner, int value) {
    return Run<Tfrmcharacteristics>(owner, value);
}

void Tfrmcharacteristics::FormShow() {
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(HasFlag(static_cast<uint32_t>(value_), kCharacteristicBoxes[i].Tag));
    ShowCaption();
}

void Tfrmcharacteristics::CheckBox1Click(QCheckBox* box) {
    value_ = static_cast<int>(
        WithFlag(static_cast<uint32_t>(value_), box->property("tag").toInt(), box->isChecked()));
    ShowCaption();
}

void Tfrmcharacteristics::ShowCaption() {
    // Only the low 16 bits of value_ appear in the caption.
    setWindowTitle(QString::fromStdString(CharacteristicsCaption(static_cast<uint16_t>(value_))));
}

// --- Subsystem ------------------------------------------------------------------------

Tfrmpesubsys::Tfrmpesubsys(QWidget* owner, int value) : QDialog(owner, kCloseOnly), value_(value) {
    setObjectName("frmpesubsys");
    setWindowTitle("Choose subsystem type");
    auto* column = new QVBoxLayout(this);
    auto* group = new QGroupBox("Doubleclick entry to select", this);
    auto* inside = new QVBoxLayout(group);
    subsyslbox = new QListWidget(group);
    subsyslbox->setObjectName("subsyslbox");
    for (const char* item : kSubsystems) subsyslbox->addItem(QString::fromLatin1(item));
    // Every entry in view, no scrolling.
    const QFontMetrics metrics(subsyslbox->font());
    // The width fits the longest entry's text plus a margin. The height is one row height per
    // entry plus both frame edges.
    subsyslbox->setMinimumSize(
        metrics.horizontalAdvance("0B: EFI Boot Service Device") + 48,
        subsyslbox->sizeHintForRow(0) * subsyslbox->count() + 2 * subsyslbox->frameWidth() + 4);
    subsyslbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inside->addWidget(subsyslbox);
    column->addWidget(group);
    // Double-clicks land on the viewport rather than the list widget, so the filter sits there and
    // also sees clicks on empty space below the entries.
    subsyslbox->viewport()->installEventFilter(this);
    FormShow();
}

int Tfrmpesubsys::Choose(QWidget* owner, int value) {
    return Run<Tfrmpesubsys>(owner, value);
}

void Tfrmpesubsys::FormShow() {
    const int item = SubsystemItem(value_);
    // An out-of-range value gives -1, which leaves no current row. Clearing the selection as well
    // means an unpicked double-click returns kNoChoice.
    subsyslbox->setCurrentRow(item);
    if (item < 0) subsyslbox->clearSelection();
}

void Tfrmpesubsys::subsyslboxDblClick() {
    const QList<QListWidgetItem*> selected = subsyslbox->selectedItems();
    // The row index is the subsystem value because kSubsystems is listed in value order.
    value_ = selected.isEmpty() ? kNoChoice : subsyslbox->row(selected.front());
    accept();
}

// A double-click anywhere in the list, on an item or not.
bool Tfrmpesubsys::eventFilter(QObject* watched, QEvent* event) {
    if (watched == subsyslbox->viewport() && event->type() == QEvent::MouseButtonDblClick)
        subsyslboxDblClick();
    // Returning the base result lets the list still receive the event.
    return QDialog::eventFilter(watched, event);
}

}  // namespace evo2
