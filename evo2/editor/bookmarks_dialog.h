// The bookmark manager: every bookmark of the open file in one list, to go
// to, rename or delete, all through the same store the menu is built from.
#pragma once

#include <QDialog>
#include <vector>

#include "evo2/editor/bookmarks.h"
#include "evo2/editor/editor.h"
#include "platform/messages.h"

class QPushButton;
class QTreeWidget;

namespace evo2 {

class TBookmarkManager : public QDialog {
    Q_OBJECT

  public:
    TBookmarkManager(QWidget* owner, TEditor& editor, platform::KeyValueStore& store,
                     platform::Messages& messages, platform::Dialogs& dialogs);

    // Operations on the selected row.
    void GotoClick();
    void RenameClick();
    void DeleteClick();

    QTreeWidget* bookmarklist = nullptr;  // group, address, name
    QPushButton* gotobtn = nullptr;
    QPushButton* renamebtn = nullptr;
    QPushButton* deletebtn = nullptr;
    QPushButton* closebtn = nullptr;

  private:
    void Fill();
    void Select(int row);
    const BookmarkEntry* Current() const;
    void UpdateButtons();

    TEditor& editor_;
    BookmarkManager manager_;
    platform::Messages& messages_;
    platform::Dialogs& dialogs_;
    std::vector<BookmarkEntry> entries_;
};

}  // namespace evo2
