/*
 * Lets the user confirm a paste of the clipboard block at the cursor row. ParseClipboard reads the
 * clipboard text into `block_` and enables the mode buttons once the text is recognised. Each time
 * the dialog is shown, `showEvent` runs FormShow, which fills the read-only fields from `block_`
 * and the cursor row's address. FormShow therefore shows real values only when ParseClipboard ran
 * before the dialog was shown. PasteBtnClick turns the mode controls into PasteOptions and hands
 * the block to the editor, closing the dialog unless the paste was refused.
 */
#include "evo2/editor/paste_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace evo2 {

// Relocate is checked from the start, so a paste is relocated unless the user picks Raw copy,
// which they can do only after the text is recognised.
TPasteFrm::TPasteFrm(QWidget* owner, TEditor& editor, const Tdocinfo& document,
                     platform::Clipboard& clipboard)
    : QDialog(owner), editor_(editor), document_(document), clipboard_(clipboard) {
    setWindowTitle(QStringLiteral("Paste"));

    GroupBox1 = new QGroupBox(QStringLiteral("Warning:"), this);
    auto* warning = new QVBoxLayout(GroupBox1);
    warning->setSpacing(0);
    warning->addWidget(
        new QLabel(QStringLiteral("Paste operations overwrite the existing data and cannot be ")));
    warning->addWidget(
        new QLabel(QStringLiteral("undone, so be sure to check below before clicking OK !")));

    GroupBox2 = new QGroupBox(QStringLiteral("Clipboard information:"), this);
    auto* info = new QGridLayout(GroupBox2);
    // Each info row is a label in column 0 and a read-only edit in column 1. The edit is returned
    // so the caller can keep it as a member and fill it later.
    auto addInfo = [&](int row, const char* label) {
        auto* edit = new QLineEdit(GroupBox2);
        edit->setReadOnly(true);
        info->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
        info->addWidget(edit, row, 1);
        return edit;
    };
    BytesInClipEdit = addInfo(0, "Bytes in clipboard:");
    OverwritesDataAtEdit = addInfo(1, "Overwrites data at:");
    OriginallyAtEdit = addInfo(2, "Originally located at:");
    info->setColumnStretch(1, 1);

    GroupBox3 = new QGroupBox(QStringLiteral("Mode:"), this);
    auto* mode = new QVBoxLayout(GroupBox3);
    RawCopyRB = new QRadioButton(QStringLiteral("Raw copy"), GroupBox3);
    RelocateRB = new QRadioButton(QStringLiteral("Relocate addresses"), GroupBox3);
    RelocateRB->setChecked(true);
    // Both mode buttons stay disabled until ParseClipboard accepts the magic and version.
    RawCopyRB->setEnabled(false);
    RelocateRB->setEnabled(false);
    RelocCodeCB = new QCheckBox(QStringLiteral("Code (JMP, CALL, etc)"), GroupBox3);
    RelocDataCB = new QCheckBox(QStringLiteral("Data (MOV, LEA, etc)"), GroupBox3);
    RelocCodeCB->setChecked(true);
    RelocDataCB->setChecked(true);
    mode->addWidget(RawCopyRB);
    mode->addWidget(RelocateRB);
    // The check boxes belong to the relocation: indented below it.
    auto* relocation = new QVBoxLayout;
    relocation->setContentsMargins(20, 0, 0, 0);
    relocation->addWidget(RelocCodeCB);
    relocation->addWidget(RelocDataCB);
    mode->addLayout(relocation);

    PasteBtn = new QPushButton(QStringLiteral("Paste"), this);
    connect(PasteBtn, &QPushButton::clicked, this, [this] { PasteBtnClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(PasteBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox3);
    layout->addLayout(buttons);
    // A fixed border: the size the contents ask for.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

const char* TPasteFrm::ParseClipboard() {
    bool recognised = false;
    const char* message = evo2::ParseClipboard(clipboard_.Text(), block_, &recognised);
    // `recognised` can be true while `message` is non-null: a field that failed after the version
    // was accepted still enables the modes.
    if (recognised) {
        RelocateRB->setEnabled(true);
        RawCopyRB->setEnabled(true);
    }
    return message;
}

void TPasteFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TPasteFrm::FormShow() {
    BytesInClipEdit->setText(QString::number(block_.size));
    // This is the same address expression PasteBtnClick uses, so the span shown is where the paste
    // lands as long as the cursor row does not change in between.
    const uint32_t at = document_.RowAddress[document_.CursorRow];
    OverwritesDataAtEdit->setText(QString::fromStdString(PasteSpanText(at, block_.size)));
    OriginallyAtEdit->setText(QString::fromStdString(PasteOriginText(block_.origin)));
    // As the default button, Paste is what Enter presses.
    PasteBtn->setDefault(true);
    PasteBtn->setFocus();
}

void TPasteFrm::PasteBtnClick() {
    PasteOptions options;
    // The code and data boxes are read even in raw mode. PasteBlock ignores them when `raw` is
    // set.
    options.raw = RawCopyRB->isChecked();
    options.code = RelocCodeCB->isChecked();
    options.data = RelocDataCB->isChecked();
    const uint32_t at = document_.RowAddress[document_.CursorRow];
    // A block that does not fit leaves everything as it was: the user may
    // choose another place.
    if (editor_.Paste(at, block_, options).status == PasteStatus::Refused) return;
    accept();
}

}  // namespace evo2
