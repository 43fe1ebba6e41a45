/*
 * Shows every bookmark of the editor's file in a three-column list with Go to, Rename, Delete and
 * Close buttons. entries_ mirrors the list row for row, so Current maps the selected row back to
 * its entry. Fill rebuilds both from the store after every change, and Select restores a row,
 * clamped to the new count.
 */
#include "evo2/editor/bookmarks_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace evo2 {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TBookmarkManager::TBookmarkManager(QWidget* owner, TEditor& editor, platform::KeyValueStore& store,
                                   platform::Messages& messages, platform::Dialogs& dialogs)
    : QDialog(owner),
      editor_(editor),
      manager_(store, editor.Document().FileName),
      messages_(messages),
      dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Manage bookmarks"));
    auto* row = new QHBoxLayout(this);
    bookmarklist = new QTreeWidget(this);
    bookmarklist->setRootIsDecorated(false);
    bookmarklist->setUniformRowHeights(true);
    bookmarklist->setColumnCount(3);
    bookmarklist->setHeaderLabels(
        {QStringLiteral("Group"), QStringLiteral("Address"), QStringLiteral("Name")});
    const QFontMetrics metrics(bookmarklist->font());
    // Column widths come from sample texts in the list's font: twice "Default" for the group, one
    // and a half times an 8-digit address.
    bookmarklist->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("Default")) * 2);
    bookmarklist->setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("00000000")) * 3 / 2);
    bookmarklist->setMinimumSize(metrics.horizontalAdvance(QString(52, QChar('X'))),
                                 metrics.height() * 14);
    row->addWidget(bookmarklist, 1);
    auto* buttons = new QVBoxLayout;
    gotobtn = new QPushButton(QStringLiteral("Go to"), this);
    renamebtn = new QPushButton(QStringLiteral("Rename..."), this);
    deletebtn = new QPushButton(QStringLiteral("Delete"), this);
    closebtn = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* button : {gotobtn, renamebtn, deletebtn}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(closebtn);
    row->addLayout(buttons);
    gotobtn->setDefault(true);
    connect(gotobtn, &QPushButton::clicked, this, [this] { GotoClick(); });
    connect(renamebtn, &QPushButton::clicked, this, [this] { RenameClick(); });
    connect(deletebtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(closebtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(bookmarklist, &QTreeWidget::itemDoubleClicked, this, [this] { GotoClick(); });
    connect(bookmarklist, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    Fill();
    Select(0);
}

void TBookmarkManager::Fill() {
    // The list is rebuilt from scratch, so the current item is lost and callers select a row
    // afterwards.
    entries_ = manager_.Entries();
    bookmarklist->clear();
    for (const BookmarkEntry& entry : entries_)
        bookmarklist->addTopLevelItem(
            new QTreeWidgetItem({Text(entry.group), Text(entry.addressText), Text(entry.label)}));
    UpdateButtons();
}

void TBookmarkManager::Select(int row) {
    const int count = bookmarklist->topLevelItemCount();
    if (count == 0) return;
    // After a delete the old row may be past the end; clamping then selects the last row.
    bookmarklist->setCurrentItem(bookmarklist->topLevelItem(std::clamp(row, 0, count - 1)));
}

const BookmarkEntry* TBookmarkManager::Current() const {
    const int row = bookmarklist->indexOfTopLevelItem(bookmarklist->currentItem());
    // Null when nothing is selected (index -1) or the row has no matching entry.
    return row >= 0 && static_cast<size_t>(row) < entries_.size() ? &entries_[row] : nullptr;
}

void TBookmarkManager::UpdateButtons() {
    const BookmarkEntry* entry = Current();
    // Go to needs an address that parsed as hex; Rename and Delete work on any entry.
    gotobtn->setEnabled(entry && entry->address);
    renamebtn->setEnabled(entry != nullptr);
    deletebtn->setEnabled(entry != nullptr);
}

void TBookmarkManager::GotoClick() {
    const BookmarkEntry* entry = Current();
    if (!entry || !entry->address) return;
    // The dialog closes only after a jump has been made.
    editor_.GotoAddress(*entry->address, true);
    done(QDialog::Accepted);
}

void TBookmarkManager::RenameClick() {
    const BookmarkEntry* entry = Current();
    if (!entry) return;
    std::optional<std::string> name = dialogs_.InputText(
        "Rename bookmark", entry->addressText + " in " + entry->group + ":", entry->label);
    if (!name) return;
    // The row is taken before Fill, which replaces entries_ and so leaves entry dangling.
    const int row = bookmarklist->indexOfTopLevelItem(bookmarklist->currentItem());
    if (!manager_.Rename(*entry, *name))
        messages_.Show(platform::MessageIcon::Error, "Could not save bookmark.");
    Fill();
    Select(row);
}

void TBookmarkManager::DeleteClick() {
    const BookmarkEntry* entry = Current();
    if (!entry) return;
    if (!messages_.AskYesNo("Delete bookmark " + entry->addressText + " : " + entry->label + " ?"))
        return;
    // Taken before Fill for the same reason, and Select then clamps it when the deleted row was
    // the last.
    const int row = bookmarklist->indexOfTopLevelItem(bookmarklist->currentItem());
    if (!manager_.Delete(*entry))
        messages_.Show(platform::MessageIcon::Error, "Could not delete bookmark.");
    Fill();
    Select(row);
}

}  // namespace evo2
