// Puts the window on the sample program into the states the screenshots
// show: the sniffer's verdict after loading, its box for a missing sigs.dat,
// a marked block, a pinned syntax error, the Edit menu open, the
// editor's right-button menu. At each state it prints "ready NAME" and waits
// for a line on standard input while scripts/screenshots.sh takes the picture.
//   evo2_screens PROGRAM_FOLDER
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <iostream>
#include <string>

#include "evo2/evo_a1.h"
#include "evo2/tools/sniffer.h"
#include "platform/scripted_ui.h"
#include "ui_qt/qt_ui.h"

namespace {

void Ready(const char* name) {
    QTest::qWait(700);
    std::printf("ready %s\n", name);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: evo2_screens PROGRAM_FOLDER\n");
        return 2;
    }
    platform::ScriptedUi ui;
    evo2::Tevo_frm form(
        evo2::WindowServices{ui, ui, [](const std::string&) { return evo2::SaveAnswer::No; }},
        evo2::StartOptions{argv[1], {}});
    form.move(0, 0);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.activateWindow();
    form.editorbox->setFocus();
    QTest::qWait(200);

    evo2::Tdocinfo& doc = form.Document();
    Ready("sniff");
    // The box is modal: it is photographed from inside its loop.
    ui_qt::QtUi boxes(QStringLiteral("EVO 2.0"));
    boxes.SetParent(&form);
    QTimer::singleShot(0, [] {
        Ready("sigs-missing");
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    evo2::PeSniff(doc, form.Editor(), boxes, "/nonexistent/sigs.dat");

    const int rowHeight = form.editorbox->RowHeight();
    const int charWidth = form.TextWidth("X");
    auto at = [&](int row, int column) {
        return QPoint(column * charWidth + 1, row * rowHeight + rowHeight / 2);
    };
    // A block from row 3 to row 8, dragged with the left button.
    QTest::mousePress(form.editorbox, Qt::LeftButton, Qt::NoModifier, at(3, 20));
    for (int row = 3; row <= 9; ++row) form.editorboxMouseMove(Qt::LeftButton, at(row, 20).y());
    QTest::mouseRelease(form.editorbox, Qt::LeftButton, Qt::NoModifier, at(9, 20));
    // A syntax error on row 14: the cursor is pinned there.
    QTest::mouseClick(form.editorbox, Qt::LeftButton, Qt::NoModifier, at(14, 44));
    QTest::keyClick(form.editorbox, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClicks(form.editorbox, "MOV EAX,12Q");
    if (doc.AsmOk != 0) std::fprintf(stderr, "the line assembled\n");
    Ready("window");

    QMenu* edit = form.menuBar()->actions().at(1)->menu();
    form.menuBar()->setActiveAction(form.menuBar()->actions().at(1));
    if (edit) edit->setActiveAction(edit->actions().at(2));
    Ready("edit-menu");
    if (edit) edit->close();
    form.menuBar()->setActiveAction(nullptr);

    if (form.EditorMenu) {
        form.EditorMenu->popup(form.editorbox->mapToGlobal(at(6, 30)) + QPoint(0, 20));
        form.EditorMenu->setActiveAction(form.EditorMenu->actions().at(1));
    }
    Ready("editor-menu");
    if (form.EditorMenu) form.EditorMenu->close();

    // A wheel notch reverts the line; the cursor on a call shows its target
    // in the information line.
    form.FormMouseWheel(120);
    QTest::mouseClick(form.editorbox, Qt::LeftButton, Qt::NoModifier, at(6, 44));
    Ready("reference");
    doc.Modified = false;
    return 0;
}
