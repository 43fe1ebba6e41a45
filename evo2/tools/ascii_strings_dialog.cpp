/*
 * AsciiStringModel holds the found records and formats a cell only when the view asks for it,
 * reading the text from the image through AsciiText. TfrmViewAsciiStrings builds the table and the
 * settings controls; a change of reference mode or of minimum length reruns UpdateList, which
 * rescans the image and resets the model with the new list. Code references are decoded the first
 * time "Find code related" is used and kept for the dialog's life. A double-click hands the row's
 * VA to the editor, and ViewAsciiStrings runs the dialog modally.
 */
#include "evo2/tools/ascii_strings_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "evo2/editor/editor.h"

namespace evo2 {

namespace {

// The length shown at start; kMaxLength bounds both the validator and UpdateList's check.
constexpr int kStartLength = 5;
constexpr int kMaxLength = 4096;

}  // namespace

// The reset brackets the swap so views drop every old row and index before the new vector is in
// place.
void AsciiStringModel::SetStrings(std::vector<AsciiString> strings) {
    beginResetModel();
    strings_ = std::move(strings);
    endResetModel();
}

int AsciiStringModel::rowCount(const QModelIndex& parent) const {
    // Qt counts rows as int, so a longer list is cut at INT_MAX rows.
    return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(strings_.size(), INT_MAX));
}

int AsciiStringModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant AsciiStringModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const AsciiString& string = At(index.row());
    if (index.column() == 0)
        return QStringLiteral("%1").arg(string.va, 8, 16, QLatin1Char('0')).toUpper();
    const std::string_view text = AsciiText(image_, string);
    // Latin-1 maps each byte to one character; an empty view from AsciiText shows as an empty
    // cell.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant AsciiStringModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    // Column 0 is the address; every other column is the text.
    return section == 0 ? QStringLiteral("VA") : QStringLiteral("String");
}

TfrmViewAsciiStrings::TfrmViewAsciiStrings(const PE::CPortableExecutable& image, TEditor& editor,
                                           QWidget* parent)
    : QDialog(parent), image_(image), editor_(editor) {
    setWindowTitle(QStringLiteral("View ascii strings"));
    auto* column = new QVBoxLayout(this);

    Strings = new AsciiStringModel(image, this);
    ListView1 = new QTableView(this);
    ListView1->setModel(Strings);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setShowGrid(false);
    ListView1->setWordWrap(false);
    ListView1->verticalHeader()->hide();
    // Fixed row heights and column widths: nothing is measured per row, so
    // a million strings list at once.
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height from the font, plus 4 pixels, for every row.
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    // Nine digit widths plus 12 pixels hold the eight-digit address with margin.
    ListView1->setColumnWidth(
        0, ListView1->fontMetrics().horizontalAdvance(QStringLiteral("DDDDDDDDD")) + 12);
    // At least 60 characters wide and 20 lines high.
    ListView1->setMinimumSize(ListView1->fontMetrics().horizontalAdvance(QString(60, 'X')),
                              ListView1->fontMetrics().height() * 20);
    column->addWidget(ListView1, 1);

    auto* settings = new QHBoxLayout;
    auto* references = new QGroupBox(QStringLiteral("References"), this);
    auto* referenceColumn = new QVBoxLayout(references);
    FindAllRadio = new QRadioButton(QStringLiteral("Find all"), references);
    CodeRelatedRadio = new QRadioButton(QStringLiteral("Find code related"), references);
    // The list starts unfiltered, so no code is decoded until code-related strings are asked for.
    FindAllRadio->setChecked(true);
    referenceColumn->addWidget(FindAllRadio);
    referenceColumn->addWidget(CodeRelatedRadio);
    settings->addWidget(references);

    auto* search = new QGroupBox(QStringLiteral("Text Search"), this);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->addWidget(new QLabel(QStringLiteral("Minimum string length:"), search));
    Edit1 = new QLineEdit(QString::number(kStartLength), search);
    Edit1->setValidator(new QIntValidator(1, kMaxLength, Edit1));
    Edit1->setMaximumWidth(Edit1->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    searchRow->addWidget(Edit1);
    searchRow->addStretch(1);
    settings->addWidget(search, 1);
    column->addLayout(settings);

    // Only one button's toggled is connected: the two buttons share a parent and are mutually
    // exclusive, so each switch toggles both and one signal is enough.
    connect(FindAllRadio, &QRadioButton::toggled, this, [this] { UpdateList(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { UpdateList(); });
    connect(ListView1, &QTableView::doubleClicked, this, &TfrmViewAsciiStrings::ListView1DblClick);
    // The list is filled once before the dialog is shown, with the starting length.
    UpdateList();
}

void TfrmViewAsciiStrings::UpdateList() {
    bool ok = false;
    const int minLength = Edit1->text().toInt(&ok);
    // A length being typed (empty, or out of range) leaves the list as it is.
    if (!ok || minLength < 1 || minLength > kMaxLength) return;
    // Every path after this point reaches restoreOverrideCursor, so the cursor cannot stay busy.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<uint32_t>* filter = nullptr;
    if (CodeRelatedRadio->isChecked()) {
        // Decoded once; later updates reuse the cached list.
        if (!references_) references_ = CodeReferences(image_);
        // The pointer refers into references_, which lives as long as the dialog.
        filter = &*references_;
    }
    // Each update rescans every section and replaces the whole list.
    Strings->SetStrings(FindAsciiStrings(image_, static_cast<uint32_t>(minLength), filter));
    QApplication::restoreOverrideCursor();
}

void TfrmViewAsciiStrings::ListView1DblClick(const QModelIndex& index) {
    if (!index.isValid()) return;
    // A valid index from the view is a row of the model, so At stays in range.
    editor_.GotoAddress(Strings->At(index.row()).va, true);
}

void ViewAsciiStrings(QWidget* parent, const PE::CPortableExecutable& image, TEditor& editor) {
    // The dialog lives on the stack: it and its cached references are destroyed when exec returns.
    TfrmViewAsciiStrings dialog(image, editor, parent);
    dialog.exec();
}

}  // namespace evo2
