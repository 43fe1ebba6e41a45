// The add-bookmark dialog: address, group and name, stored by Save.
#pragma once

#include <QDialog>

#include "evo2/editor/document.h"
#include "platform/key_value_store.h"
#include "platform/messages.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace evo2 {

class Tfrmaddbookmark : public QDialog {
    Q_OBJECT

  public:
    Tfrmaddbookmark(QWidget* owner, const Tdocinfo& doc, platform::KeyValueStore& store,
                    platform::Messages& messages);

    // Stores the bookmark ("Could not save bookmark." when the store refuses)
    // and closes the dialog either way.
    void savebookmarkbtnClick();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* addressedit = nullptr;
    QLineEdit* groupedit = nullptr;
    QLineEdit* nameedit = nullptr;
    QPushButton* savebookmarkbtn = nullptr;

  private:
    const Tdocinfo& doc_;
    platform::KeyValueStore& store_;
    platform::Messages& messages_;
};

}  // namespace evo2
