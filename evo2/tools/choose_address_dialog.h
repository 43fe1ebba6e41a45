// The go-to dialog: the image's sections and named exports, and a box for a
// hexadecimal VA or RVA whose verdict shows as it is typed. While the dialog
// is up the editor follows every valid address; Esc takes it back.
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QTreeView;

namespace evo2 {

struct Tdocinfo;
class TEditor;

class Tchoosesectionfrm : public QDialog {
    Q_OBJECT

  public:
    // Fills both lists; the first section's address is in the box.
    Tchoosesectionfrm(QWidget* owner, TEditor& editor, const Tdocinfo& doc);

    void FormShow();
    void rvavaboxChange();
    void sectionslvDblClick();
    void exportslvDblClick();

    QTreeView* sectionslv = nullptr;
    QTreeView* exportslv = nullptr;
    QLineEdit* rvavabox = nullptr;
    QLabel* rvavaisvalidlbl = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Puts the list's selected second column in the box and closes.
    void TakeSelected(QTreeView* list);
    void SetBox(const QString& text);

    TEditor& editor_;
    const Tdocinfo& doc_;
    uint32_t saved_ = 0;  // TopAddress when shown
};

}  // namespace evo2
