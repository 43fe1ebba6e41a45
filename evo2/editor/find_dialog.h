// The find dialog: searches the view's section for an instruction typed as
// assembler source. Enter (or line feed) searches on from the kept position,
// Escape closes; every outcome is shown in the label below the edit box.
#pragma once

#include <QDialog>
#include <cstdint>

#include "evo2/editor/editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace evo2 {

class Tfrmfind : public QDialog {
    Q_OBJECT

  public:
    // `findAddress` is the window's kept position; searches move it.
    Tfrmfind(QWidget* owner, TEditor& editor, const Tdocinfo& doc, uint32_t& findAddress);

    // Enter and line feed search, Escape closes; true when the key was taken.
    bool findeditKeyPress(char key);
    void Search(bool fromKept);

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QCheckBox* entiresectioncb = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* findedit = nullptr;
    QLabel* asmerror = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TEditor& editor_;
    const Tdocinfo& doc_;
    uint32_t& findAddress_;
};

}  // namespace evo2
