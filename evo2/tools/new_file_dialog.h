// The new-file dialog: the values of a minimal one-section image, typed as
// hexadecimal, with "?" buttons composing flags and subsystem. OK builds
// the image and puts it in the document in place of the old one.
#pragma once

#include <QDialog>
#include <functional>

#include "evo2/tools/new_file.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace platform {
class Messages;
}

namespace evo2 {

struct Tdocinfo;
class TEditor;

class Tfrmnewfile : public QDialog {
    Q_OBJECT

  public:
    // `mayReplace` asks before the document's unsaved changes are dropped;
    // false keeps the dialog open and the document as it is.
    // The document is replaced through the editor, never written here.
    Tfrmnewfile(QWidget* owner, const Tdocinfo& doc, TEditor& editor, platform::Messages& messages,
                std::function<bool()> mayReplace);

    void SOHFixClick();
    void subsys_btnClick();
    void Button1Click();
    void flags_btnClick();
    void okbtnClick();

    QLineEdit* imagebaseedit = nullptr;
    QLineEdit* baseofcodeedit = nullptr;
    QLineEdit* baseofdataedit = nullptr;
    QLineEdit* entrypointedit = nullptr;
    QLineEdit* sectionalignedit = nullptr;
    QLineEdit* filealignedit = nullptr;
    QLineEdit* subsystemedit = nullptr;
    QLineEdit* characteristicsedit = nullptr;
    QLineEdit* sizeofheadersedit = nullptr;
    QLineEdit* optionalheadersizeedit = nullptr;
    QLineEdit* sec_name_edit = nullptr;
    QLineEdit* sec_voffset_edit = nullptr;
    QLineEdit* sec_vsize_edit = nullptr;
    QLineEdit* sec_rawoffset_edit = nullptr;
    QLineEdit* sec_rawsize_edit = nullptr;
    QLineEdit* sec_flags_edit = nullptr;
    QLineEdit* sec_fillbyte_edit = nullptr;
    QCheckBox* SOHFix = nullptr;
    QPushButton* subsys_btn = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* flags_btn = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* cancelbtn = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The values of the boxes; nullopt when one cannot be read.
    std::optional<NewFileValues> ReadBoxes() const;
    // Opens a flag dialog with the box's value and writes its choice back.
    void ChooseInto(QLineEdit* box, int (*choose)(QWidget*, int), int digits);

    TEditor& editor_;
    platform::Messages& messages_;
    std::function<bool()> mayReplace_;
};

}  // namespace evo2
