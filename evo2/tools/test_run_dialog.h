// The "Test Run" dialog: watches one started program each second, ends it
// on request and removes its temporary file once it has ended.
#pragma once

#include <QDialog>
#include <string>

#include "evo2/tools/test_run.h"

class QLineEdit;
class QPushButton;
class QTimer;

namespace PE {
class CPortableExecutable;
}

namespace evo2 {

class TTestRunFrm : public QDialog {
    Q_OBJECT

  public:
    TTestRunFrm(TestRunSession& session, QWidget* parent);

    void FormShow();
    void Timer1Timer();
    void TerminateProcessBtnClick();
    void DeleteTempFileBtnClick();
    void HideThisDialogBtnClick();

    // Left only through its buttons and its timer.
    void reject() override {}

    QLineEdit* ExeName = nullptr;
    QLineEdit* CurrentStatus = nullptr;
    QPushButton* TerminateProcessBtn = nullptr;
    QPushButton* DeleteTempFileBtn = nullptr;
    QPushButton* HideThisDialogBtn = nullptr;
    QTimer* Timer1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TestRunSession& session_;
};

// FUNC_TEST_RUN_FILE: runs the image in memory when the file last chosen in
// the open dialog (`openedName`) is an ".exe", under the platform's runner.
void TestRunFile(QWidget* parent, const PE::CPortableExecutable& image,
                 const std::string& openedName, platform::Messages& messages);

}  // namespace evo2
