// Puts the window on the sample program into the states the screenshots
// show: the sniffer's verdict after loading, its box for a missing sigs.dat,
// a marked block, a pinned syntax error, the Edit menu open, the editor's
// right-button menu, the paste dialog over the copied block, the test run,
// the shell registration and the string list, the find and add-bookmark
// dialogs, the bookmarks menu and the bookmark manager, then the dialogs of
// the PE tools. At each state it prints "ready NAME" and waits for a line on
// standard input while scripts/screenshots.sh takes the picture.
//   evo2_screens PROGRAM_FOLDER
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "evo2/editor/bookmarks.h"
#include "evo2/editor/find_dialog.h"
#include "evo2/editor/paste_dialog.h"
#include "evo2/tools/ascii_strings_dialog.h"
#include "evo2/tools/choose_address_dialog.h"
#include "evo2/tools/header_flags_dialog.h"
#include "evo2/tools/new_file_dialog.h"
#include "evo2/tools/shell_entry_dialog.h"
#include "evo2/tools/sniffer.h"
#include "evo2/tools/test_run_dialog.h"
#include "evo2/window/main_window.h"
#include "platform/clipboard.h"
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

// Runs `body` on the modal dialog of type D that `action` opens.
template <class D>
void OnModal(evo2::Tevo_frm& form, uint16_t action, const std::function<void(D&)>& body) {
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        body(*dialog);
        if (dialog->isVisible()) dialog->done(QDialog::Rejected);
    });
    poll.start();
    form.DoAction(action);
}

// The test run (a script that sleeps stands in for Wine), the shell
// registration (left without applying) and the string list.
void ToolDialogs(evo2::Tevo_frm& form, platform::ScriptedUi& ui, const char* programFolder) {
    QTemporaryDir dir;
    const std::string exe = dir.filePath("sample.exe").toStdString();
    std::filesystem::copy_file(std::string(programFolder) + "/default.exe", exe);
    const std::string runner = dir.filePath("runner.sh").toStdString();
    std::ofstream(runner) << "#!/bin/sh\nexec sleep 30\n";
    ::chmod(runner.c_str(), 0755);
    ::setenv("EVO_PE_RUNNER", runner.c_str(), 1);
    ui.files.push_back(exe);
    form.DoAction(evo2::FUNC_OPEN_FILE);
    OnModal<evo2::TTestRunFrm>(form, evo2::FUNC_TEST_RUN_FILE, [](evo2::TTestRunFrm& d) {
        d.Timer1->stop();
        d.Timer1Timer();
        Ready("test-run");
        d.TerminateProcessBtnClick();
        for (int i = 0; i < 200 && d.isVisible(); ++i) {
            d.Timer1Timer();
            QTest::qWait(20);
        }
    });
    OnModal<evo2::TfrmRegShellExt>(form, evo2::FUNC_REGSHELLEXT, [](evo2::TfrmRegShellExt& d) {
        d.execb->setChecked(true);
        d.dllcb->setChecked(true);
        Ready("shell-extensions");
    });
    OnModal<evo2::TfrmViewAsciiStrings>(form, evo2::FUNC_VIEW_ASCII_STRINGS,
                                        [](evo2::TfrmViewAsciiStrings& d) {
                                            Ready("ascii-strings");
                                            d.CodeRelatedRadio->click();
                                            d.Edit1->setText(QStringLiteral("4"));
                                            Ready("ascii-strings-code");
                                        });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: evo2_screens PROGRAM_FOLDER\n");
        return 2;
    }
    platform::ScriptedUi ui;
    platform::MemoryKeyValueStore store;
    evo2::Tevo_frm form(
        evo2::WindowServices{ui, ui, [](const std::string&) { return evo2::SaveAnswer::No; },
                             &store},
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

    // The block of rows 3 to 8 copied, to be pasted at the cursor row.
    platform::MemoryClipboard clipboard;
    form.SetClipboard(clipboard);
    doc.BlockStart = doc.RowAddress[3];
    doc.BlockEnd = doc.RowAddress[9] - 1;
    form.Editor().CopyBlock(clipboard);
    evo2::TPasteFrm paste(&form, form.Editor(), doc, clipboard);
    if (paste.ParseClipboard()) std::fprintf(stderr, "the block did not parse\n");
    paste.show();
    Ready("paste");
    paste.close();

    ToolDialogs(form, ui, argv[1]);

    // The find dialog after one search; the add-bookmark dialog; the
    // bookmarks menu and the manager over a few bookmarks.
    form.ShowModal = [](QDialog& dialog) {
        dialog.show();
        if (auto* find = qobject_cast<evo2::Tfrmfind*>(&dialog)) {
            QTest::keyClicks(find->findedit, "PUSH EBP");
            QTest::keyClick(find->findedit, Qt::Key_Return);
            Ready("find");
        } else if (dialog.windowTitle() == QLatin1String("Add bookmark")) {
            Ready("add-bookmark");
        } else {
            Ready("bookmark-manager");
        }
        dialog.close();
    };
    form.DoAction(evo2::FUNC_FIND);
    form.DoAction(evo2::FUNC_BM_SET);
    for (auto [group, address, name] : {std::tuple{"Default", "00401000", "L_00401000"},
                                        {"Default", "004014B0", "entry"},
                                        {"Default", "00401279", "main loop"},
                                        {"Calls", "004014CA", "onexit"}})
        evo2::SaveBookmark(store, doc.FileName, group, address, name);
    form.RebuildBookmarkMenu(doc.FileName);
    QMenu* search = form.menuBar()->actions().at(3)->menu();
    form.menuBar()->setActiveAction(form.menuBar()->actions().at(3));
    if (search)
        for (QAction* action : search->actions())
            if (action->menu() && action->text() == QLatin1String("Bookmarks")) {
                search->setActiveAction(action);
                action->menu()->popup(search->pos() + QPoint(search->width(), 0));
                action->menu()->setActiveAction(action->menu()->actions().value(3));
            }
    Ready("bookmarks-menu");
    if (search) search->close();
    form.menuBar()->setActiveAction(nullptr);
    form.DoAction(evo2::FUNC_BM_MANAGE);
    // The PE tools' dialogs, shown over the window one by one.
    {
        evo2::Tfrmnewfile newFile(&form, doc, form.Editor(), ui, [] { return true; });
        newFile.show();
        Ready("new-file");
    }
    {
        evo2::Tfrmpesecflags flags(&form, 0xE0500020);
        flags.show();
        Ready("section-flags");
    }
    {
        evo2::Tfrmcharacteristics characteristics(&form, 0x010F);
        characteristics.show();
        Ready("characteristics");
    }
    {
        evo2::Tfrmpesubsys subsystem(&form, 3);
        subsystem.show();
        Ready("subsystem");
    }
    // The chooser on a library, with an address typed.
    form.Editor().LoadFile(EVO_FIXTURE_DIR "/sample.dll");
    {
        evo2::Tchoosesectionfrm chooser(&form, form.Editor(), doc);
        chooser.show();
        QTest::keyClicks(chooser.rvavabox, "1010");
        Ready("chooser");
    }
    doc.Modified = false;
    return 0;
}
