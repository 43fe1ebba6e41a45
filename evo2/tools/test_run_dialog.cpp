/*
 * Builds the Qt "Test Run" dialog around a TestRunSession and forwards its timer and buttons to
 * the session. The constructor lays out two read-only boxes and three buttons and wires a
 * one-second timer. Showing the dialog fills the boxes and starts the timer, and each tick asks
 * the session whether to close. TestRunFile starts the run and keeps the dialog modal until one of
 * the closing paths calls done.
 */
#include "evo2/tools/test_run_dialog.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>

#include "platform/process.h"

namespace evo2 {

namespace {

// The edit and its layout are children of the group box, so Qt deletes them along with the dialog.
QLineEdit* ReadOnlyBox(const char* group, QWidget* parent, QVBoxLayout* column) {
    auto* box = new QGroupBox(QString::fromLatin1(group), parent);
    auto* inside = new QVBoxLayout(box);
    auto* edit = new QLineEdit(box);
    edit->setReadOnly(true);
    inside->addWidget(edit);
    column->addWidget(box);
    return edit;
}

}  // namespace

TTestRunFrm::TTestRunFrm(TestRunSession& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session) {
    setWindowTitle(QStringLiteral("Test Run"));
    auto* column = new QVBoxLayout(this);
    ExeName = ReadOnlyBox("Executable name", this, column);
    CurrentStatus = ReadOnlyBox("Current status", this, column);
    // Wide enough for a full path and the longest status.
    const QFontMetrics metrics(ExeName->font());
    // The width is the larger of the file's full path and the longest possible status, plus a
    // 16-pixel margin.
    ExeName->setMinimumWidth(
        std::max(metrics.horizontalAdvance(QString::fromStdString(session.ExeName())) + 16,
                 metrics.horizontalAdvance(
                     QStringLiteral("PID: FFFFFFFF hProcess: FFFFFFFF Status: Terminated")) +
                     16));

    auto* buttons = new QHBoxLayout;
    TerminateProcessBtn = new QPushButton(QStringLiteral("Terminate Process"), this);
    DeleteTempFileBtn = new QPushButton(QStringLiteral("Delete temp file"), this);
    HideThisDialogBtn = new QPushButton(QStringLiteral("Ignore Process"), this);
    for (QPushButton* button : {TerminateProcessBtn, DeleteTempFileBtn, HideThisDialogBtn}) {
        // Keeps Enter from pressing one of the buttons.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    // The dialog keeps the size its layout asks for.
    column->setSizeConstraint(QLayout::SetFixedSize);

    Timer1 = new QTimer(this);
    // The timer is only configured here; FormShow starts it, so ticks begin once the dialog is
    // shown.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TTestRunFrm::Timer1Timer);
    connect(TerminateProcessBtn, &QPushButton::clicked, this,
            &TTestRunFrm::TerminateProcessBtnClick);
    connect(DeleteTempFileBtn, &QPushButton::clicked, this, &TTestRunFrm::DeleteTempFileBtnClick);
    connect(HideThisDialogBtn, &QPushButton::clicked, this, &TTestRunFrm::HideThisDialogBtnClick);
}

void TTestRunFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs after the base class has handled the show.
    FormShow();
}

void TTestRunFrm::FormShow() {
    ExeName->setText(QString::fromStdString(session_.ExeName()));
    CurrentStatus->setText(QString::fromStdString(session_.InitialStatus()));
    Timer1->start();
}

void TTestRunFrm::Timer1Timer() {
    if (session_.Timer1Timer()) {
        Timer1->stop();
        // Ends exec in TestRunFile after the session has removed the program.
        done(Accepted);
        return;
    }
    CurrentStatus->setText(QString::fromStdString(session_.Status()));
}

void TTestRunFrm::TerminateProcessBtnClick() {
    session_.TerminateProcessBtnClick();
}

void TTestRunFrm::DeleteTempFileBtnClick() {
    session_.DeleteTempFileBtnClick();
}

void TTestRunFrm::HideThisDialogBtnClick() {
    // Leaves the process running; nothing on this path removes the temporary file.
    Timer1->stop();
    done(Accepted);
}

void TestRunFile(QWidget* parent, const PE::CPortableExecutable& image,
                 const std::string& openedName, platform::Messages& messages) {
    platform::PeRunner runner;
    std::unique_ptr<TestRunSession> session = StartTestRun(
        image, openedName, runner, messages, static_cast<uint32_t>(std::time(nullptr)));
    if (!session) return;
    // The session is declared before the dialog, so it outlives the dialog that refers to it.
    TTestRunFrm dialog(*session, parent);
    dialog.exec();
}

}  // namespace evo2
