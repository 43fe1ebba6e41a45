// The paste dialog: shows what the block clipboard text holds and where it
// goes, and pastes it unchanged or relocated when the user confirms.
#pragma once

#include <QDialog>

#include "evo2/editor/editor.h"
#include "evo2/editor/paste.h"
#include "platform/clipboard.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace evo2 {

class TPasteFrm : public QDialog {
    Q_OBJECT

  public:
    TPasteFrm(QWidget* owner, TEditor& editor, const Tdocinfo& document,
              platform::Clipboard& clipboard);

    // Reads the clipboard; null when it holds a usable block, else the
    // message to show instead of the dialog.
    const char* ParseClipboard();
    void FormShow();
    void PasteBtnClick();

    const ClipBlock& Block() const { return block_; }

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLineEdit* BytesInClipEdit = nullptr;
    QLineEdit* OverwritesDataAtEdit = nullptr;
    QLineEdit* OriginallyAtEdit = nullptr;
    QRadioButton* RawCopyRB = nullptr;
    QRadioButton* RelocateRB = nullptr;
    QCheckBox* RelocCodeCB = nullptr;
    QCheckBox* RelocDataCB = nullptr;
    QPushButton* PasteBtn = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TEditor& editor_;
    const Tdocinfo& document_;
    platform::Clipboard& clipboard_;
    ClipBlock block_;
};

}  // namespace evo2
