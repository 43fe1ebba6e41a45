// The header flag dialogs: section flags, file characteristics and
// subsystem, each composing one value from named bits or a list. They work
// on one integer; closing them in any way gives it back (the subsystem list
// gives -1 for a double-click with nothing selected).
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QListWidget;

namespace evo2 {

class Tfrmpesecflags : public QDialog {
    Q_OBJECT

  public:
    Tfrmpesecflags(QWidget* owner, int value);
    int Value() const { return value_; }
    // Shows the dialog modally over `owner` and returns its value.
    static int Choose(QWidget* owner, int value);

    void FormShow();
    void CheckBox15Click(QCheckBox* box);
    void alignmentcbChange();

    std::array<QCheckBox*, 15> boxes{};  // in the order of kSectionFlagBoxes
    QComboBox* alignmentcb = nullptr;

  private:
    void ShowCaption();
    int value_;
};

class Tfrmcharacteristics : public QDialog {
    Q_OBJECT

  public:
    Tfrmcharacteristics(QWidget* owner, int value);
    int Value() const { return value_; }
    static int Choose(QWidget* owner, int value);

    void FormShow();
    void CheckBox1Click(QCheckBox* box);

    std::array<QCheckBox*, 16> boxes{};  // in the order of kCharacteristicBoxes

  private:
    void ShowCaption();
    int value_;
};

class Tfrmpesubsys : public QDialog {
    Q_OBJECT

  public:
    Tfrmpesubsys(QWidget* owner, int value);
    int Value() const { return value_; }
    static int Choose(QWidget* owner, int value);

    void FormShow();
    void subsyslboxDblClick();

    QListWidget* subsyslbox = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int value_;
};

}  // namespace evo2
