/*
 * Builds the add-bookmark dialog: three labelled edits for address, group and name above a default
 * Save button. A click on Save stores the entry under the document's file name and closes the
 * dialog.
 */
#include "evo2/editor/bookmark_add_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "evo2/editor/bookmarks.h"

namespace evo2 {

Tfrmaddbookmark::Tfrmaddbookmark(QWidget* owner, const Tdocinfo& doc,
                                 platform::KeyValueStore& store, platform::Messages& messages)
    : QDialog(owner), doc_(doc), store_(store), messages_(messages) {
    setWindowTitle(QStringLiteral("Add bookmark"));
    auto* column = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("Bookmark"), this);
    auto* grid = new QGridLayout(GroupBox1);
    Label1 = new QLabel(QStringLiteral("Address"), GroupBox1);
    Label2 = new QLabel(QStringLiteral("Group"), GroupBox1);
    Label3 = new QLabel(QStringLiteral("Name"), GroupBox1);
    addressedit = new QLineEdit(GroupBox1);
    groupedit = new QLineEdit(GroupBox1);
    nameedit = new QLineEdit(GroupBox1);
    // The name edit is at least as wide as 24 'X' characters in its own font.
    nameedit->setMinimumWidth(nameedit->fontMetrics().horizontalAdvance(QString(24, QChar('X'))));
    QLabel* labels[] = {Label1, Label2, Label3};
    QLineEdit* edits[] = {addressedit, groupedit, nameedit};
    for (int i = 0; i < 3; ++i) {
        labels[i]->setBuddy(edits[i]);
        grid->addWidget(labels[i], i, 0);
        grid->addWidget(edits[i], i, 1);
    }
    column->addWidget(GroupBox1);
    savebookmarkbtn = new QPushButton(QStringLiteral("Save"), this);
    savebookmarkbtn->setDefault(true);
    column->addWidget(savebookmarkbtn, 0, Qt::AlignRight);
    // The dialog stays at its layout's size hint and cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);
    connect(savebookmarkbtn, &QPushButton::clicked, this, [this] { savebookmarkbtnClick(); });
}

void Tfrmaddbookmark::savebookmarkbtnClick() {
    // The texts are passed on unchecked. A non-hex address is still stored; the manager lists it
    // with Go to disabled, and the menu reader stops its group there.
    if (!SaveBookmark(store_, doc_.FileName, groupedit->text().toStdString(),
                      addressedit->text().toStdString(), nameedit->text().toStdString()))
        messages_.Show(platform::MessageIcon::Error, "Could not save bookmark.");
    // Accepted even when saving failed; the error box has already been shown by then.
    done(QDialog::Accepted);
}

}  // namespace evo2
