/*
 * The dialog for picking a section, an export or a typed VA/RVA. Two RowModel tables feed
 * QTreeViews built by NewList; choosing a row copies its address column into the RVA/VA box
 * through SetBox, which judges the address, moves the editor there once the dialog is visible, and
 * closes the dialog. Typing in the box moves the editor as the text changes. One event filter on
 * both lists, the box and the form handles keys: Escape restores the top address saved when the
 * dialog was shown, and Enter accepts the box as it is.
 */
#include "evo2/tools/choose_address_dialog.h"

#include <QAbstractTableModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <vector>

#include "evo2/editor/document.h"
#include "evo2/editor/editor.h"
#include "evo2/tools/choose_address.h"

namespace evo2 {

namespace {

// Read-only rows of text. Cells become QStrings only when shown, so a list
// of tens of thousands of exports opens at once.
template <size_t N>
class RowModel : public QAbstractTableModel {
  public:
    // The rows are moved in; the header pointers are kept, not copied, so they must outlive the
    // model, as string literals do.
    RowModel(std::vector<std::array<std::string, N>> rows, std::array<const char*, N> headers,
             QObject* parent)
        : QAbstractTableModel(parent), rows_(std::move(rows)), headers_(headers) {}

    int rowCount(const QModelIndex& parent) const override {
        // A flat list: child indexes have no rows.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(N);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        const std::string& cell =
            rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
        return QString::fromLatin1(cell.data(), static_cast<qsizetype>(cell.size()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // Only horizontal display headers are given; the section indexes one of the N header
        // texts.
        return QString::fromLatin1(headers_[static_cast<size_t>(section)]);
    }

  private:
    std::vector<std::array<std::string, N>> rows_;
    std::array<const char*, N> headers_;
};

// Each string in widest is a sample of the widest text for its column, in column order; columns
// beyond the samples keep the default width.
QTreeView* NewList(QWidget* parent, const char* name, QAbstractItemModel* model,
                   std::initializer_list<const char*> widest) {
    auto* list = new QTreeView(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    // Uniform heights let the view size every row from one without measuring the others.
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setModel(model);
    // Widths from the font, not from the rows: measuring every row of a
    // large export table would take long.
    const QFontMetrics metrics(list->font());
    int column = 0;
    for (const char* text : widest)
        list->setColumnWidth(column++, metrics.horizontalAdvance(QString::fromLatin1(text)) + 16);
    return list;
}

}  // namespace

Tchoosesectionfrm::Tchoosesectionfrm(QWidget* owner, TEditor& editor, const Tdocinfo& doc)
    : QDialog(owner), editor_(editor), doc_(doc) {
    setObjectName("choosesectionfrm");
    setWindowTitle("Choose section/export or enter VA/RVA");
    const PE::CPortableExecutable& image = doc_.Pe();

    auto* sectionsgbox = new QGroupBox(
        "Sections (Use keyboard up/down arrow keys or mouse to select, return/esc key to close "
        "this window)",
        this);
    // Six columns, matching SectionRow's order.
    auto* sections = new RowModel<6>(SectionRows(image),
                                     {"Name", "VO", "VS", "RO", "RS", "Characteristics"}, this);
    sectionslv =
        NewList(sectionsgbox, "sectionslv", sections,
                {"WWWWWWWW", "DDDDDDDD", "DDDDDDDD", "DDDDDDDD", "DDDDDDDD", "Characteristics"});
    (new QVBoxLayout(sectionsgbox))->addWidget(sectionslv);
    // Room for the sections of a usual program without scrolling.
    sectionslv->setMinimumHeight(sectionslv->header()->sizeHint().height() +
                                 QFontMetrics(sectionslv->font()).height() * 10);

    auto* exportsgbox = new QGroupBox("Exports", this);
    // Three columns, matching ExportRow's order.
    auto* exports = new RowModel<3>(ExportRows(image), {"Name", "Address", "Ordinal"}, this);
    exportslv = NewList(exportsgbox, "exportslv", exports,
                        {"WWWWWWWWWWWWWWWWWWWWWWWW", "DDDDDDDD", "Ordinal"});
    (new QVBoxLayout(exportsgbox))->addWidget(exportslv);

    auto* rvavagbox = new QGroupBox("RVA/VA", this);
    auto* line = new QHBoxLayout(rvavagbox);
    line->addWidget(new QLabel("(HEX)", rvavagbox));
    rvavabox = new QLineEdit(rvavagbox);
    rvavabox->setObjectName("rvavabox");
    // Wide enough for ten hex digits plus 12 pixels.
    rvavabox->setFixedWidth(QFontMetrics(rvavabox->font()).horizontalAdvance("DDDDDDDDDD") + 12);
    line->addWidget(rvavabox);
    rvavaisvalidlbl = new QLabel(rvavagbox);
    rvavaisvalidlbl->setObjectName("rvavaisvalidlbl");
    // Plain text, so a section name from the file is shown as typed and never read as markup.
    rvavaisvalidlbl->setTextFormat(Qt::PlainText);
    line->addWidget(rvavaisvalidlbl, 1);

    auto* column = new QVBoxLayout(this);
    // Sections and exports share spare height 2 to 3; the box row takes none.
    column->addWidget(sectionsgbox, 2);
    column->addWidget(exportsgbox, 3);
    column->addWidget(rvavagbox);
    // Wide enough for the sections box's long title.
    resize(QFontMetrics(font()).horizontalAdvance(sectionsgbox->title()) + 40, 560);

    connect(rvavabox, &QLineEdit::textChanged, this, [this] { rvavaboxChange(); });
    connect(sectionslv, &QTreeView::doubleClicked, this, [this] { sectionslvDblClick(); });
    connect(exportslv, &QTreeView::doubleClicked, this, [this] { exportslvDblClick(); });
    // The same filter serves all four, so the keys work wherever the focus is.
    for (QWidget* w : {static_cast<QWidget*>(sectionslv), static_cast<QWidget*>(exportslv),
                       static_cast<QWidget*>(rvavabox), static_cast<QWidget*>(this)})
        w->installEventFilter(this);

    // The first section is preselected and its VO put in the box; the dialog is not visible yet,
    // so only the label is set and the editor stays where it is.
    if (sections->rowCount({}) > 0) {
        sectionslv->setCurrentIndex(sections->index(0, 0));
        // Hidden still: only the verdict is set.
        SetBox(sections->index(0, 1).data().toString());
    }
}

void Tchoosesectionfrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void Tchoosesectionfrm::FormShow() {
    // Taken at each show: this is where Escape returns the editor to.
    saved_ = doc_.TopAddress;
    rvavabox->setFocus();
    rvavabox->selectAll();
}

void Tchoosesectionfrm::rvavaboxChange() {
    AddressVerdict verdict = JudgeAddress(doc_.Pe(), rvavabox->text().toStdString());
    // The editor only moves for an address with bytes, and only while the dialog is shown.
    if (verdict.HasBytes && isVisible()) editor_.GotoAddress(verdict.Va, true);
    rvavaisvalidlbl->setText(
        QString::fromLatin1(verdict.Text.data(), static_cast<qsizetype>(verdict.Text.size())));
}

// Always runs the change handler once, whether or not the text differs.
void Tchoosesectionfrm::SetBox(const QString& text) {
    {
        // The blocker suppresses textChanged, so the handler below runs exactly once and not
        // twice.
        const QSignalBlocker quiet(rvavabox);
        rvavabox->setText(text);
    }
    rvavaboxChange();
}

void Tchoosesectionfrm::TakeSelected(QTreeView* list) {
    // Column 1 of the selected row: a section's VO or an export's address, both RVAs that
    // JudgeAddress adds the image base to.
    const QModelIndexList rows = list->selectionModel()->selectedRows(1);
    if (rows.isEmpty()) return;
    SetBox(rows.front().data().toString());
    // Closes with the editor already moved by SetBox.
    accept();
}

void Tchoosesectionfrm::sectionslvDblClick() {
    TakeSelected(sectionslv);
}

void Tchoosesectionfrm::exportslvDblClick() {
    TakeSelected(exportslv);
}

// rvavaboxKeyDown, for the box, both lists and the form: Esc goes back to
// where the editor was, Enter takes the box as it is.
bool Tchoosesectionfrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            // Writing the saved address back moves the editor there, since the dialog is still
            // visible; returning true keeps the key from QDialog's own Escape handling.
            SetBox(QString::asprintf("%08X", saved_));
            accept();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The box is judged once more so the editor ends on the current text before the dialog
            // closes.
            rvavaboxChange();
            accept();
            return true;
        }
    }
    // Every other event goes on to the normal handling.
    return QDialog::eventFilter(watched, event);
}

}  // namespace evo2
