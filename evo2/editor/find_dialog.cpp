/*
 * A find dialog for assembler text in the document's current section. Enter, Ctrl+Enter or Ctrl+J
 * in the search line runs SearchSection with the section bounds and the kept position. The label
 * under the line shows the result message, and a hit moves the editor there. Escape closes the
 * dialog.
 */
#include "evo2/editor/find_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "evo2/editor/find.h"

namespace evo2 {

Tfrmfind::Tfrmfind(QWidget* owner, TEditor& editor, const Tdocinfo& doc, uint32_t& findAddress)
    : QDialog(owner), editor_(editor), doc_(doc), findAddress_(findAddress) {
    setWindowTitle(QStringLiteral("Find..."));
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Search type: "), this);
    ComboBox1 = new QComboBox(this);
    // Only the assembler search exists.
    ComboBox1->addItems({QStringLiteral("Hex"), QStringLiteral("Ascii"), QStringLiteral("Unicode"),
                         QStringLiteral("Assembler")});
    // The combo box is fixed on its fourth entry, "Assembler", and disabled so that it cannot
    // change.
    ComboBox1->setCurrentIndex(3);
    ComboBox1->setEnabled(false);
    entiresectioncb = new QCheckBox(QStringLiteral("Entire section"), this);
    Label2 = new QLabel(QStringLiteral("Search for:"), this);
    findedit = new QLineEdit(this);
    findedit->setMinimumWidth(findedit->fontMetrics().horizontalAdvance(QString(36, QChar('X'))));
    // The filter lets the dialog see Enter and Escape before the line edit handles them.
    findedit->installEventFilter(this);
    asmerror = new QLabel(this);
    asmerror->setTextFormat(Qt::PlainText);
    // The message label keeps one line of height while it is empty, so the fixed-size layout does
    // not grow when the first message appears.
    asmerror->setMinimumHeight(asmerror->fontMetrics().height());
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(entiresectioncb, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(findedit, 1, 1, 1, 2);
    grid->addWidget(asmerror, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    findedit->setFocus();
}

bool Tfrmfind::findeditKeyPress(char key) {
    if (key == 13 || key == 10) {
        // With "Entire section" unchecked the search continues from the kept position; when it is
        // checked, the search restarts at the section start.
        Search(!entiresectioncb->isChecked());
        return true;
    }
    if (key == 27) {
        done(QDialog::Accepted);
        return true;
    }
    return false;
}

bool Tfrmfind::eventFilter(QObject* watched, QEvent* event) {
    if (watched != findedit || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const bool control = keyEvent->modifiers() & Qt::ControlModifier;
    char key = 0;
    switch (keyEvent->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key = control ? 10 : 13;  // Ctrl+Enter types a line feed
            break;
        case Qt::Key_J:
            if (control) key = 10;
            break;
        case Qt::Key_Escape:
            key = 27;
            break;
        default:
            break;
    }
    // Keys other than these are not consumed and reach the line edit as usual.
    return key != 0 && findeditKeyPress(key);
}

void Tfrmfind::Search(bool fromKept) {
    const std::string source = findedit->text().toLatin1().toStdString();
    FindResult result = SearchSection(doc_.Pe(), doc_.SectionStart, doc_.SectionEnd, findAddress_,
                                      source.c_str(), fromKept);
    // A continued search without a kept position leaves the label as it was.
    if (result.outcome == FindOutcome::Nothing) return;
    asmerror->setText(QString::fromLatin1(result.message.c_str()));
    if (result.outcome == FindOutcome::Found) editor_.GotoAddress(result.hit, true);
}

}  // namespace evo2
