// The real main window with the shipped evo.cfg under the offscreen
// platform, driven by keys, clicks, drags and the wheel.
#include "evo2/window/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>

#include "evo2/editor/bookmark_add_dialog.h"
#include "evo2/editor/bookmarks.h"
#include "evo2/editor/bookmarks_dialog.h"
#include "evo2/editor/find.h"
#include "evo2/editor/find_dialog.h"
#include "evo2/editor/row_text.h"
#include "evo2/window/menu_painters.h"
#include "platform/scripted_ui.h"

namespace evo2 {

namespace {

// The address the window is expected to put the cursor on after loading the fixture and after
// Ctrl+E, and the address the add-bookmark dialog offers first.
constexpr uint32_t kEntry = 0x4014B0;

// Reads a text file into lines without their newlines. A file that is missing or cannot be opened
// gives an empty vector, the same as an empty file, so an emptiness check cannot tell the two
// apart.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Formats an address as eight zero-padded uppercase hex digits, e.g. 0x401279 gives "00401279".
// The nine-byte buffer holds the eight digits plus the terminator. This is the form that rows,
// bookmark value names and dialog fields are compared against.
std::string Hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

// QtTest runs init() before and cleanup() after each private slot, so every test below starts from
// a freshly built window on the sample file, a new scripted UI and an empty key-value store.
class EvoFrmTest : public QObject {
    Q_OBJECT

  private:
    // One temporary directory lives as long as the test object, so exported and saved files from
    // every test land in it. Nothing here creates its subfolders, so names like
    // "no/such/folder.txt" point into folders that do not exist.
    QTemporaryDir dir;
    // Passed to the window as both UI services. The tests queue its replies (files, inputs, yesNo)
    // before acting and read back what was asked (titles, proposed names, shown messages).
    std::unique_ptr<platform::ScriptedUi> ui;
    std::unique_ptr<platform::MemoryKeyValueStore> store;
    // Answers handed out one per save question, front first; when it runs out the callback in
    // init() answers Cancel.
    std::deque<SaveAnswer> answers;
    // Every save question the window asked, in order, so a test can count the questions or compare
    // their wording.
    std::vector<std::string> saveQuestions;
    // Declared last, so on destruction of the test object it goes before the store and UI it was
    // built with; cleanup() normally destroys it earlier.
    std::unique_ptr<Tevo_frm> form;

    // Shortcuts into the current window; they are only valid while form holds a window, i.e.
    // between init() and cleanup().
    Tdocinfo& Doc() { return form->Document(); }
    TEditor& Editor() { return form->Editor(); }
    // Joins a file name onto the temporary directory. The file itself is not created.
    std::string Temp(const char* name) const {
        return dir.filePath(QString::fromLatin1(name)).toStdString();
    }
    // The fixture executable every window in init() opens; EVO_FIXTURE_DIR comes from the build.
    std::string Sample() const { return std::string(EVO_FIXTURE_DIR) + "/console.exe"; }

    // A point inside display row `row` at text column `column`.
    QPoint At(int row, int column = 0) const {
        // x is one pixel past the left edge of the column's cell, assuming every character is as
        // wide as "X". With a width of 8, column 44 gives x = 353. y is the middle of the row, so
        // rounding never lands the point on a neighbouring row.
        return QPoint(column * form->TextWidth("X") + 1,
                      row * form->editorbox->RowHeight() + form->editorbox->RowHeight() / 2);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys go straight to editorbox, so they reach the editor even if the window's focus has
        // moved.
        QTest::keyClick(form->editorbox, key, modifiers);
    }
    void Move(QPoint point, Qt::MouseButtons buttons) {
        // QTest has no move with buttons held, so a raw move event is sent. The button field is
        // NoButton because a move changes no button, while `buttons` reports which ones are held
        // down, which is what a drag needs.
        QMouseEvent event(QEvent::MouseMove, point, form->editorbox->mapToGlobal(point),
                          Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(form->editorbox, &event);
    }
    void Wheel(int delta) {
        // The wheel is turned over row 3. `delta` is the vertical angle delta in Qt's units, where
        // 120 is one notch and negative values turn towards the user.
        QPoint point = At(3);
        QWheelEvent event(point, form->editorbox->mapToGlobal(point), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form->editorbox, &event);
    }
    // Cursor on the row of `va`, at the start of its instruction text.
    void EditRowAt(uint32_t va) {
        // GotoAddress with true puts the cursor on va's row. The click then lands on column 44,
        // where the QCOMPARE expects the instruction text to start, so the keys typed afterwards
        // edit that instruction.
        Editor().GotoAddress(va, true);
        QTest::mouseClick(form->editorbox, Qt::LeftButton, Qt::NoModifier, At(Doc().CursorRow, 44));
        QCOMPARE(int(Doc().CursorColumn), 44);
    }
    void ResizeRows(int rows) {
        // Everything apart from the editor (menu bar, toolbar, status bar) keeps its height. The
        // window is sized so the editor gets rows + 1 row heights; with a row height of 16 and
        // rows = 10, the editor is 176 pixels. Resizing is applied asynchronously, hence the QTRY
        // wait for VisibleRows.
        int extra = form->height() - form->editorbox->height();
        form->resize(form->width(), extra + (rows + 1) * form->editorbox->RowHeight());
        QTRY_COMPARE(int(Doc().VisibleRows), rows);
    }

  private slots:
    // A new ScriptedUi and store are built for every test, so queued replies and saved bookmarks
    // never carry from one test to the next.
    void init() {
        QVERIFY(dir.isValid());
        ui = std::make_unique<platform::ScriptedUi>();
        store = std::make_unique<platform::MemoryKeyValueStore>();
        answers.clear();
        saveQuestions.clear();
        WindowServices services{*ui, *ui,
                                [this](const std::string& question) {
                                    saveQuestions.push_back(question);
                                    if (answers.empty()) return SaveAnswer::Cancel;
                                    SaveAnswer answer = answers.front();
                                    answers.pop_front();
                                    return answer;
                                },
                                store.get()};
        // EVO2_PROGRAM_DIR is the program folder that holds the shipped configuration and
        // sigs.dat; the sample is the one file to open at start.
        form = std::make_unique<Tevo_frm>(services, StartOptions{EVO2_PROGRAM_DIR, {Sample()}});
        form->show();
        // Keys only work once the window is exposed and active. Activation and focus are
        // asynchronous under the offscreen platform, so focus is polled with QTRY rather than
        // checked once.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        form->editorbox->setFocus();
        QTRY_VERIFY(form->editorbox->hasFocus());
    }

    void cleanup() {
        // Nothing is left to ask about when the window goes.
        Doc().Modified = false;
        // Destroying the window here rather than leaving it to the next init() means its close
        // handling runs while this test's UI and store still exist.
        form.reset();
    }

    void startsOnTheEntryPointWithTheShippedConfiguration() {
        // The shipped configuration loads without any message box, the title names the opened
        // file, and the cursor sits on kEntry's row with that row selected and showing the
        // address.
        QCOMPARE(int(form->ConfigurationStatus()), int(ConfigStatus::Loaded));
        QVERIFY(ui->shown.empty());
        QCOMPARE(form->windowTitle(), QString::fromStdString("EVO 2.0 [" + Sample() + "]"));
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], kEntry);
        const std::string& row = form->editorbox->Row(Doc().CursorRow);
        QVERIFY(row.find(Hex8(kEntry)) != std::string::npos);
        QCOMPARE(form->editorbox->Selected(), int(Doc().CursorRow));
        // The window shows exactly as many rows as the document says are visible.
        QCOMPARE(form->RowCount(), int(Doc().VisibleRows));
        QVERIFY(form->AsmStatus->Text().startsWith(QLatin1String("No ASM Error")));
        QVERIFY(form->StatusPanels[0]->Text().startsWith(QLatin1String("Cursor @ ")));
        QVERIFY(!form->Infoline1->Text().isEmpty());
        // Every action has its operation; menus, toolbar (in reverse file
        // order) and the editor menu are built.
        QVERIFY(form->Registry().Unregistered().empty());
        // Menu titles in menu-bar order, with their & accelerator markers.
        QStringList menus;
        for (QAction* action : form->menuBar()->actions()) menus << action->text();
        QCOMPARE(menus, (QStringList{"&File", "&Edit", "&View", "&Search", "&Tools", "&Help"}));
        QVERIFY(form->ConfiguredToolBar);
        QCOMPARE(form->ConfiguredToolBar->actions().front()->text(),
                 QStringLiteral("New file (Ctrl+N)"));
        QCOMPARE(form->ConfiguredToolBar->actions().back()->text(), QStringLiteral("About EVO"));
        QVERIFY(form->EditorMenu && form->EditorMenu->actions().size() > 10);
        // Only the marked rows say so: the view rows are the editor's.
        for (int i = 0; i < Doc().VisibleRows; ++i)
            QCOMPARE(form->editorbox->Row(i).substr(0, 1), std::string(1, char(ColourAddress)));
    }

    // The window from init() is dropped first, so the window built here is the only one; this one
    // is given no key-value store.
    void startsOnDefaultExeWhenTheFileCannotBeLoaded() {
        form.reset();
        form = std::make_unique<Tevo_frm>(
            WindowServices{*ui, *ui, [](const std::string&) { return SaveAnswer::Cancel; }},
            StartOptions{EVO2_PROGRAM_DIR, {Temp("missing.exe")}});
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The message names the path and the system's error text, and the load falls back to
        // default.exe from the program folder. The cursor is still expected on kEntry.
        QCOMPARE(ui->LastText(), "An error occured trying to load the file.\n'" +
                                     Temp("missing.exe") + "': No such file or directory");
        QVERIFY(form->windowTitle().endsWith(QLatin1String("/default.exe]")));
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], kEntry);
    }

    // Every load is followed by the sniffer: the verdict of the shipped
    // sigs.dat is the assembler message; without a sigs.dat in the program
    // folder a warning box says so and the message stays as the load left it.
    void sniffsEveryLoadedFile() {
        // The linker's version follows the binutils that built the fixture.
        const QString mingw =
            "No ASM Error - PE Sniff Result = MinGW-w64, console program (i686); GNU ld 2.";
        QVERIFY(form->AsmStatus->Text().startsWith(mingw));
        // A long verdict is cut at its panel's edge, never drawn under the
        // next panel, however narrow the window (the test screen is small).
        QVERIFY(form->AsmStatus->geometry().right() < form->StatusPanels[3]->geometry().left());
        // Queues the DLL for the open dialog. The document has no changes, so the open proceeds
        // without a save question and the sniffer runs again.
        ui->files.push_back(std::string(EVO_FIXTURE_DIR) + "/sample.dll");
        form->DoAction(FUNC_OPEN_FILE);
        QVERIFY(form->AsmStatus->Text().startsWith(
            "No ASM Error - PE Sniff Result = MinGW-w64, DLL (i686); GNU ld 2."));
        QVERIFY(ui->shown.empty());

        // The temporary folder is used as the program folder. It holds only files that tests
        // write, none of them sigs.dat, so the warning appears and the status keeps the plain load
        // text.
        form.reset();
        form = std::make_unique<Tevo_frm>(
            WindowServices{*ui, *ui, [](const std::string&) { return SaveAnswer::Cancel; }},
            StartOptions{dir.path().toStdString(), {Sample()}});
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Exactly one message box, the sigs.dat warning.
        QCOMPARE(ui->shown.size(), size_t(1));
        QCOMPARE(ui->shown[0].text, std::string("Can't open sigs.dat :("));
        QCOMPARE(int(ui->shown[0].icon), int(platform::MessageIcon::Warning));
        QCOMPARE(form->AsmStatus->Text(), QString("No ASM Error"));
    }

    void keysMoveThePagesModesAndFollowACall() {
        const int row = Doc().CursorRow;
        Key(Qt::Key_Down);
        QCOMPARE(int(Doc().CursorRow), row + 1);
        QCOMPARE(form->editorbox->Selected(), row + 1);
        // Row 1 at the entry point is JMP 401160: follow it and come back.
        QCOMPARE(Doc().RowTarget[Doc().CursorRow], 0x401160u);
        // Alt+Right follows the row's target and Alt+Left returns. Both the top address and the
        // cursor row must come back, not just the address.
        const uint32_t top = Doc().TopAddress;
        Key(Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], 0x401160u);
        Key(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(Doc().TopAddress, top);
        QCOMPARE(int(Doc().CursorRow), row + 1);

        // PageDown makes the old page end the new top, and PageUp undoes it back to the saved top.
        const uint32_t pageEnd = Doc().PageEnd;
        Key(Qt::Key_PageDown);
        QCOMPARE(Doc().TopAddress, pageEnd);
        Key(Qt::Key_PageUp);
        QCOMPARE(Doc().TopAddress, top);

        // F2 toggles the display between hex and assembler mode; the second press at the end
        // restores assembler mode.
        Key(Qt::Key_F2);
        QCOMPARE(int(Doc().DisplayMode), int(HexMode));
        // "00401000 - 8B FF 55 ...": byte pairs and blanks.
        const std::string hexRow = ExportLine(form->editorbox->Row(0));
        QCOMPARE(hexRow.substr(8, 3), std::string(" - "));
        QCOMPARE(hexRow[13], ' ');
        Key(Qt::Key_F2);
        QCOMPARE(int(Doc().DisplayMode), int(AssemblerMode));

        // Ctrl+E goes back to the entry point.
        Key(Qt::Key_PageDown);
        Key(Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], kEntry);
    }

    void repaintsOnlyTheRowsThatChanged() {
        // The first key may still activate the window, which repaints it whole.
        Key(Qt::Key_Down);
        // Waiting lets any full repaint from activation finish before TakePaintedRows clears the
        // count, so the loop below only counts the rows that each Down repaints.
        QTest::qWait(50);
        form->editorbox->TakePaintedRows();
        for (int k = 0; k < 2; ++k) {
            Key(Qt::Key_Down);
            // The pending repaint is delivered now.
            QCoreApplication::sendPostedEvents();
            // TakePaintedRows returns the rows painted since the last call and resets the count.
            // Two rows is the minimum, and up to four are allowed.
            const long painted = form->editorbox->TakePaintedRows();
            // The cursor left one row and entered the next.
            QVERIFY2(painted >= 2 && painted <= 4, QByteArray::number(qlonglong(painted)));
        }
    }

    // New status and information texts repaint their panels alone: the
    // window is laid out again only for a text wider than any before, not on
    // every key, which would cost more than the rows.
    void keysDoNotLayTheWindowOutAgain() {
        // Counts layout requests for every object while installed. It returns false so the events
        // are still delivered and the window behaves as usual.
        struct LayoutRequests : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::LayoutRequest) ++count;
                return false;
            }
        } requests;
        QStringList sectionLines;
        // PageDown, Down, Up, PageUp brings the view back to where the round began, recording the
        // section line after each key, with posted events flushed so the text is current.
        auto round = [&] {
            for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageUp}) {
                Key(key);
                QCoreApplication::sendPostedEvents();
                sectionLines << form->Infoline1->Text();
            }
        };
        round();  // the panels meet their widest texts
        // The filter goes on the application, so it sees layout requests posted to any widget, not
        // just the status panels.
        qApp->installEventFilter(&requests);
        round();
        qApp->removeEventFilter(&requests);
        // After PageDown the section line differs from the one after PageUp, so the panel text
        // really changed. The second round produced the same four texts as the first, so no text
        // was wider than one seen before and no layout request is expected.
        QVERIFY(sectionLines[0] != sectionLines[3]);
        QCOMPARE(sectionLines.mid(4), sectionLines.mid(0, 4));
        QCOMPARE(requests.count, 0);
    }

    void typingReflowsTheRowsBelowAndUndoRestores() {
        EditRowAt(0x4014BF);  // NOP, then SUB ESP,1C
        const int row = Doc().CursorRow;
        // The row below starts one byte further on, at 0x4014C0.
        QCOMPARE(Doc().RowAddress[row + 1], 0x4014C0u);
        const std::string below = form->editorbox->Row(row + 1);
        Key(Qt::Key_Delete, Qt::ControlModifier);
        // The new text is typed at the instruction column after Ctrl+Delete. It assembles to five
        // bytes at 0x4014BF, so the next row moves to 0x4014BF + 5 = 0x4014C4 and every row below
        // reflows.
        QTest::keyClicks(form->editorbox, "MOV ECX,1");
        QCOMPARE(int(Doc().AsmOk), 1);
        QVERIFY(Doc().Modified);
        QCOMPARE(Doc().RowAddress[row + 1], 0x4014C4u);
        QVERIFY(form->editorbox->Row(row + 1) != below);
        // The cursor leaves the edited row before Ctrl+Z, and the undo puts the old bytes back:
        // the next row returns to 0x4014C0 and its first 20 characters match again.
        Key(Qt::Key_Down);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Doc().RowAddress[row + 1], 0x4014C0u);
        QCOMPARE(form->editorbox->Row(row + 1).substr(0, 20), below.substr(0, 20));
    }

    void aSyntaxErrorPinsTheCursorAndTheWheelRevertsIt() {
        EditRowAt(0x401279);  // MOV ECX,1
        const int row = Doc().CursorRow;
        Key(Qt::Key_Delete, Qt::ControlModifier);
        // "2Q" is not a number, so the assembler rejects the row and AsmOk drops to 0.
        QTest::keyClicks(form->editorbox, "MOV ECX,2Q");
        QCOMPARE(int(Doc().AsmOk), 0);
        QVERIFY(!form->AsmStatus->Text().startsWith(QLatin1String("No ASM Error")));
        // Drawn white on black.
        QImage panel = form->AsmStatus->grab().toImage();
        QCOMPARE(QColor(panel.pixel(1, panel.height() / 2)), QColor(Qt::black));
        // While AsmOk is 0, neither Down nor PageDown can move the cursor off the bad row.
        Key(Qt::Key_Down);
        Key(Qt::Key_PageDown);
        QCOMPARE(int(Doc().CursorRow), row);
        // One notch towards the user: the edit is reverted, the cursor moves three lines.
        Wheel(-120);
        QCOMPARE(int(Doc().AsmOk), 1);
        QCOMPARE(form->AsmStatus->Text(),
                 QStringLiteral("Edit at 401279 undone due to errors in assembly"));
        QCOMPARE(int(Doc().CursorRow), row + 3);
        // One notch away from the user moves the cursor back up the three lines.
        Wheel(120);
        QCOMPARE(int(Doc().CursorRow), row);
        // Half notches add up.
        Wheel(-60);
        QCOMPARE(int(Doc().CursorRow), row);
        Wheel(-60);
        QCOMPARE(int(Doc().CursorRow), row + 3);
    }

    void middleClicksMarkAndSwapTheBlock() {
        const uint32_t row5 = Doc().RowAddress[5], row2 = Doc().RowAddress[2];
        // The first middle click starts a block at row 5's address.
        QTest::mouseClick(form->editorbox, Qt::MiddleButton, Qt::NoModifier, At(5, 20));
        QCOMPARE(Doc().BlockStart, row5);
        // A click on an earlier row puts the first click's address at BlockEnd and takes
        // BlockStart from row 2 as compared here; the status panel then reports the block.
        QTest::mouseClick(form->editorbox, Qt::MiddleButton, Qt::NoModifier, At(2, 20));
        QCOMPARE(Doc().BlockStart, row2 - 1);
        QCOMPARE(Doc().BlockEnd, row5);
        QVERIFY(form->StatusPanels[4]->Text().startsWith(QLatin1String("Block: ")));
        // A further middle click clears both ends to 0, which is how no block is stored.
        QTest::mouseClick(form->editorbox, Qt::MiddleButton, Qt::NoModifier, At(2, 20));
        QCOMPARE(Doc().BlockStart, 0u);
        QCOMPARE(Doc().BlockEnd, 0u);
    }

    void dragSelectsRowsAndExportWritesThem() {
        // Press on row 2, move through rows 2 to 6 with the button held, release on row 6.
        QTest::mousePress(form->editorbox, Qt::LeftButton, Qt::NoModifier, At(2, 20));
        for (int row = 2; row <= 6; ++row) Move(At(row, 20), Qt::LeftButton);
        QTest::mouseRelease(form->editorbox, Qt::LeftButton, Qt::NoModifier, At(6, 20));
        // The block ends one byte before row 6's address, so it covers rows 2 to 5, and DragAnchor
        // is reset to 0 once the button is released.
        QCOMPARE(Doc().BlockStart, Doc().RowAddress[2]);
        QCOMPARE(Doc().BlockEnd, Doc().RowAddress[6] - 1);
        QCOMPARE(Doc().DragAnchor, 0u);
        // Marked rows carry the marked colour at their address.
        QCOMPARE(form->editorbox->Row(3)[0], char(ColourMarked));
        QCOMPARE(form->editorbox->Row(7)[0], char(ColourAddress));

        std::vector<std::string> expected;
        // The export must match ExportLine of each marked row, 2 to 5, in order.
        for (int row = 2; row < 6; ++row) expected.push_back(ExportLine(Doc().RowText[row]));
        ui->files.push_back(Temp("block.txt"));
        // Ctrl+Shift+E exports the block to the queued file, after an "Export ASM..." dialog.
        Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ui->titles.back(), std::string("Export ASM..."));
        QCOMPARE(ReadLines(Temp("block.txt")), expected);

        // Dragging upwards marks the same range.
        const uint32_t start = Doc().BlockStart, end = Doc().BlockEnd;
        // After this jump the block is expected to start on row 0, so a drag from row 4 up to row
        // 0 covers the same four rows as before.
        Editor().GotoAddress(start, false);
        QTest::mousePress(form->editorbox, Qt::LeftButton, Qt::NoModifier, At(4, 20));
        Move(At(4, 20), Qt::LeftButton);
        Move(At(0, 20), Qt::LeftButton);
        QTest::mouseRelease(form->editorbox, Qt::LeftButton, Qt::NoModifier, At(0, 20));
        QCOMPARE(Doc().BlockStart, start);
        QCOMPARE(Doc().BlockEnd, end);
    }

    void exportRunsPageByPageAndAlwaysEnds() {
        // With 10 rows, each page contributes 9 rows before the view jumps to its last row: 9 + 9
        // + 7 = 25 over three pages.
        ResizeRows(10);
        // A block of 25 instructions: three pages, each new page starting
        // with the last row of the one before, written once.
        std::vector<std::string> expected;
        Editor().GotoAddress(kEntry, false);
        Doc().BlockStart = kEntry;
        uint32_t end = 0;
        while (expected.size() < 25) {
            // end tracks the byte before the row after the last one collected, so BlockEnd closes
            // exactly on the 25th instruction.
            for (int i = 0; i < Doc().VisibleRows - 1 && expected.size() < 25; ++i) {
                expected.push_back(ExportLine(Doc().RowText[i]));
                end = Doc().RowAddress[i + 1] - 1;
            }
            // The last visible row becomes the top of the next page, which is why that row is only
            // written once.
            Editor().GotoAddress(Doc().RowAddress[Doc().VisibleRows - 1], false);
        }
        Doc().BlockEnd = end;
        ui->files.push_back(Temp("pages.txt"));
        form->DoAction(FUNC_EXPORT_SELECTION);
        QCOMPARE(ReadLines(Temp("pages.txt")), expected);

        // Rows without addresses (outside every section) end it at once.
        Doc().BlockStart = 0x10;
        Doc().BlockEnd = 0x7FFFFFFF;
        ui->files.push_back(Temp("nothing.txt"));
        form->DoAction(FUNC_EXPORT_SELECTION);
        QVERIFY(ReadLines(Temp("nothing.txt")).empty());

        // A block running to the end of the image ends at the section's end.
        Editor().GotoAddress(Doc().SectionStart, true);
        // The block starts 0x40 bytes before the section end and its end lies past the image; the
        // export must still stop and write the rows before the section end.
        Doc().BlockStart = Doc().SectionEnd - 0x40;
        Doc().BlockEnd = 0xFFFFFFF0;
        ui->files.push_back(Temp("tail.txt"));
        form->DoAction(FUNC_EXPORT_SELECTION);
        QVERIFY(!ReadLines(Temp("tail.txt")).empty());

        // An export file that cannot be made.
        ui->files.push_back(Temp("no/such/folder.txt"));
        form->DoAction(FUNC_EXPORT_SELECTION);
        QCOMPARE(ui->LastText(), std::string("File could not be opened!"));
    }

    void resizeChangesTheNumberOfRows() {
        // Each size change must leave RowCount in step with VisibleRows.
        ResizeRows(20);
        QCOMPARE(form->RowCount(), 20);
        ResizeRows(40);
        QCOMPARE(form->RowCount(), 40);
        // Row 39 must still show an address starting "0040", so a grown view is filled to its last
        // row.
        QVERIFY(form->editorbox->Row(39).find("0040") != std::string::npos);
        // The cursor stays on a shown row.
        QTest::mouseClick(form->editorbox, Qt::LeftButton, Qt::NoModifier, At(35, 20));
        ResizeRows(12);
        QCOMPARE(form->RowCount(), 12);
        QCOMPARE(int(Doc().CursorRow), 11);
        // Never below six rows of text.
        form->resize(form->width(), 10);
        QVERIFY(form->height() >= form->minimumHeight());
        QVERIFY(form->minimumHeight() > 6 * form->TextHeight("X"));
    }

    void scrollBarArrowsMoveByOneLine() {
        const int value = form->EditorScrollBar->value();
        const int row = Doc().CursorRow;
        // The down arrow scrolls one line by moving the cursor, not the bar: the value stays the
        // same and the cursor row goes up by one.
        form->EditorScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(form->EditorScrollBar->value(), value);
        QCOMPARE(int(Doc().CursorRow), row + 1);
        // A jump elsewhere in the section moves the view there.
        form->EditorScrollBar->setValue(value + 0x100);
        QCOMPARE(Doc().TopAddress, Doc().ImageStart + uint32_t(value) + 0x100);
    }

    // The cached groove is invisible: the bar looks as the style draws it,
    // wherever the handle is and after a resize.
    void rowScrollBarLooksAsTheStyleDrawsIt() {
        // Both bars get the same size, range, page step, value and enabled state, and their
        // grabbed images must be identical pixel for pixel.
        TRowScrollBar cached(nullptr);
        QScrollBar plain(Qt::Vertical);
        struct Case {
            int height, maximum, value;
            bool enabled;
        };
        // Handle at top, middle and bottom, a shorter bar (so a cached groove must be redrawn), an
        // empty range, and a disabled bar.
        for (const Case& c : {Case{400, 1000, 0, true},
                              {400, 1000, 500, true},
                              {400, 1000, 1000, true},
                              {250, 1000, 300, true},
                              {250, 0, 0, true},
                              {250, 1000, 300, false}}) {
            for (QScrollBar* bar : {static_cast<QScrollBar*>(&cached), &plain}) {
                // Both take the plain bar's preferred width, so the two images have the same size.
                bar->resize(plain.sizeHint().width(), c.height);
                bar->setRange(0, c.maximum);
                bar->setPageStep(100);
                bar->setValue(c.value);
                bar->setEnabled(c.enabled);
            }
            QCOMPARE(cached.grab().toImage(), plain.grab().toImage());
        }
    }

    void closingWithUnsavedChangesAsks() {
        EditRowAt(0x401279);
        Key(Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClicks(form->editorbox, "NOP");
        QVERIFY(Doc().Modified);
        // Cancel on the save question leaves the window open, and exactly one question was asked,
        // in these words.
        answers = {SaveAnswer::Cancel};
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(saveQuestions, std::vector<std::string>{"Save changes ?"});
        // Yes, then cancelling the save dialog, keeps the window too.
        answers = {SaveAnswer::Yes};
        QVERIFY(!form->close());
        QCOMPARE(ui->titles.back(), std::string("Save file..."));
        // Yes and a name: saved, then closed.
        answers = {SaveAnswer::Yes};
        // With a file name queued the save succeeds and close() returns true; the file must exist
        // on disk.
        ui->files.push_back(Temp("saved.exe"));
        QVERIFY(form->close());
        QVERIFY(QFile::exists(QString::fromStdString(Temp("saved.exe"))));
    }

    void exitAndOpenAskToo() {
        EditRowAt(0x401279);
        Key(Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClicks(form->editorbox, "NOP");
        // Opening another file: Cancel keeps this one.
        ui->files.push_back(std::string(EVO_FIXTURE_DIR) + "/sample.dll");
        // The open with Cancel must leave the modified console.exe loaded.
        answers = {SaveAnswer::Cancel};
        Key(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(ui->titles.back(), std::string("Open executable..."));
        QVERIFY(form->windowTitle().endsWith(QLatin1String("console.exe]")));
        // No: the other file opens.
        ui->files.push_back(std::string(EVO_FIXTURE_DIR) + "/sample.dll");
        // With No the changes are dropped, sample.dll loads and the new document starts
        // unmodified.
        answers = {SaveAnswer::No};
        Key(Qt::Key_O, Qt::ControlModifier);
        QVERIFY(form->windowTitle().endsWith(QLatin1String("sample.dll]")));
        QVERIFY(!Doc().Modified);
        // Saving proposes the name chosen last in the open dialog.
        QCOMPARE(saveQuestions.size(), size_t(2));
        // Exit without changes closes at once.
        Key(Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!form->isVisible());
        QCOMPARE(saveQuestions.size(), size_t(2));
    }

    void actionsWithoutTheirDialogsSayNotImplemented() {
        // Each action code in FUNC_NOT_IMPLEMENTED shows one error box with the same text; the
        // list is cleared each time so the count is per action.
        for (uint16_t code : {FUNC_NOT_IMPLEMENTED}) {
            ui->shown.clear();
            form->DoAction(code);
            QCOMPARE(ui->shown.size(), size_t(1));
            QCOMPARE(ui->shown[0].text, std::string("Not implemented."));
            QCOMPARE(int(ui->shown[0].icon), int(platform::MessageIcon::Error));
        }
        ui->shown.clear();
        // The sniff action and codes 0 and 45 must run without any message box.
        form->DoAction(FUNC_PE_SNIFF);
        form->DoAction(0);
        form->DoAction(45);
        QVERIFY(ui->shown.empty());
    }

    // The bookmarks submenu of the Search menu, as "caption" or
    // "[group]: caption, caption" lines.
    QMenu* BookmarksMenu() {
        return qobject_cast<QMenu*>(
            reinterpret_cast<QObject*>(form->Configuration().BookmarksItem));
    }
    // Separators become "-", a submenu becomes "[title]: entries joined by ', '", any other action
    // becomes its text, e.g. "[Default]: 00401000 : L_00401000".
    QStringList MenuLines(QMenu* menu) {
        QStringList lines;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                lines << "-";
            } else if (QMenu* sub = action->menu()) {
                QStringList entries;
                for (QAction* entry : sub->actions()) entries << entry->text();
                lines << "[" + action->text() + "]: " + entries.join(", ");
            } else {
                lines << action->text();
            }
        }
        return lines;
    }

    void findDialogSearchesOnWithEnterAndClosesWithEscape() {
        // Offsets from FindText count from `start`, so start + first is the address of the first
        // hit. The second search begins one byte after the first hit.
        const uint32_t start = Doc().RowAddress[Doc().CursorRow];
        // Where the plain rule finds the first two PUSH EBP from the cursor row on.
        std::span<const uint8_t> section =
            Doc().Pe().BytesOfVa(start).first(Doc().SectionEnd - start);
        const FirstByteFilter all = FirstByteFilter::All();
        const size_t first = FindText(section, start, 0, "PUSH EBP", all);
        QVERIFY(first != kNoHit);
        const size_t second = FindText(section, start, first + 1, "PUSH EBP", all);
        QVERIFY(second != kNoHit);
        int shown = 0;
        // The modal-dialog hook runs this lambda instead. It shows the dialog itself so key clicks
        // reach visible widgets, and drives it to the end before returning.
        form->ShowModal = [&](QDialog& dialog) {
            ++shown;
            auto* find = qobject_cast<Tfrmfind*>(&dialog);
            QVERIFY(find);
            dialog.show();
            QCOMPARE(dialog.windowTitle(), QString("Find..."));
            QCOMPARE(find->Label1->text(), QString("Search type: "));
            QCOMPARE(find->Label2->text(), QString("Search for:"));
            QCOMPARE(find->entiresectioncb->text(), QString("Entire section"));
            // The search type is fixed at Assembler, one of four entries, and the combo box is
            // disabled.
            QVERIFY(!find->ComboBox1->isEnabled());
            QCOMPARE(find->ComboBox1->currentText(), QString("Assembler"));
            QCOMPARE(find->ComboBox1->count(), 4);
            QVERIFY(find->asmerror->text().isEmpty());
            QTest::keyClicks(find->findedit, "PUSH EBP");
            QTest::keyClick(find->findedit, Qt::Key_Return);
            QCOMPARE(find->asmerror->text(),
                     QString::asprintf("Found @ %X", unsigned(start + first)));
            QCOMPARE(Doc().RowAddress[Doc().CursorRow], uint32_t(start + first));
            QVERIFY(dialog.isVisible());
            // Line feed searches too: the next one.
            QTest::keyClick(find->findedit, Qt::Key_J, Qt::ControlModifier);
            QCOMPARE(Doc().RowAddress[Doc().CursorRow], uint32_t(start + second));
            QCOMPARE(find->findedit->text(), QString("PUSH EBP"));
            // An error keeps the position and shows the assembler's text.
            find->findedit->setText("MOV R32,1");
            // Keypad Enter searches too; a wildcard operand gives the assembler's error text.
            QTest::keyClick(find->findedit, Qt::Key_Enter);
            QCOMPARE(find->asmerror->text(), QString("Wildcards not supported here"));
            // Entire section: the first PUSH EBP of the section.
            find->findedit->setText("PUSH EBP");
            find->entiresectioncb->setChecked(true);
            QTest::keyClick(find->findedit, Qt::Key_Return);
            // With the entire-section box checked the search starts at SectionStart, not the
            // cursor, so the expected address is recomputed from there.
            const size_t inSection = FindText(Doc()
                                                  .Pe()
                                                  .BytesOfVa(Doc().SectionStart)
                                                  .first(Doc().SectionEnd - Doc().SectionStart),
                                              Doc().SectionStart, 0, "PUSH EBP", all);
            QCOMPARE(Doc().RowAddress[Doc().CursorRow], uint32_t(Doc().SectionStart + inSection));
            // Escape hides the dialog, yet its result is Accepted.
            QTest::keyClick(find->findedit, Qt::Key_Escape);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        };
        // Ctrl+F opens the find dialog exactly once.
        Key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(shown, 1);
    }

    void addBookmarkIsPrefilledAndSavedUnderTheFile() {
        int shown = 0;
        form->ShowModal = [&](QDialog& dialog) {
            ++shown;
            auto* add = qobject_cast<Tfrmaddbookmark*>(&dialog);
            QVERIFY(add);
            dialog.show();
            QCOMPARE(dialog.windowTitle(), QString("Add bookmark"));
            QCOMPARE(add->GroupBox1->title(), QString("Bookmark"));
            QCOMPARE(add->Label1->text(), QString("Address"));
            QCOMPARE(add->Label2->text(), QString("Group"));
            QCOMPARE(add->Label3->text(), QString("Name"));
            QCOMPARE(add->savebookmarkbtn->text(), QString("Save"));
            // The dialog offers the cursor's address, group "Default" and the name "L_" plus the
            // address. Only the name is changed before Save.
            QCOMPARE(add->addressedit->text(), QString::fromStdString(Hex8(kEntry)));
            QCOMPARE(add->groupedit->text(), QString("Default"));
            QCOMPARE(add->nameedit->text(), QString::fromStdString("L_" + Hex8(kEntry)));
            add->nameedit->setText("start");
            QTest::mouseClick(add->savebookmarkbtn, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        };
        Key(Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(shown, 1);
        QVERIFY(ui->shown.empty());
        // The bookmark is stored under a key for the sanitized file path and the group, with the
        // address as value name and the bookmark name as value.
        const std::string key =
            "\\Software\\EVO\\Bookmarks\\" + SanitizeKeyName(Sample()) + "\\Default";
        QCOMPARE(store->ReadString(key, Hex8(kEntry)), std::optional<std::string>("start"));
        // The menu shows it from the next load on.
        QCOMPARE(MenuLines(BookmarksMenu()), (QStringList{"Set", "Manage", "-"}));
        Editor().LoadFile(Sample());
        QCOMPARE(MenuLines(BookmarksMenu()),
                 (QStringList{"Set", "Manage", "-",
                              "[Default]: " + QString::fromStdString(Hex8(kEntry)) + " : start"}));

        // A store that refuses: the message, and the dialog closes all the same.
        class Refusing : public platform::MemoryKeyValueStore {
            // A store whose CreateKey always fails, so Save cannot write the bookmark.
            bool CreateKey(std::string_view) override { return false; }
        } refusing;
        Tfrmaddbookmark dialog(form.get(), Doc(), refusing, *ui);
        dialog.show();
        // Save on a failing store shows an error box and still closes the dialog.
        dialog.savebookmarkbtnClick();
        QCOMPARE(ui->LastText(), std::string("Could not save bookmark."));
        QCOMPARE(int(ui->shown.back().icon), int(platform::MessageIcon::Error));
        QVERIFY(!dialog.isVisible());
    }

    void bookmarkEntriesShowTheirAddress() {
        const std::string file = Sample();
        // Bookmarks are written to the store before the load, so the menu built by LoadFile lists
        // them. "Default" comes before "Loops" in the menu although "Loops" was saved first.
        QVERIFY(SaveBookmark(*store, file, "Loops", "00401279", "loop"));
        QVERIFY(SaveBookmark(*store, file, "Default", "00401000", "L_00401000"));
        QVERIFY(SaveBookmark(*store, file, "Default", "00401010", "next"));
        Editor().LoadFile(file);
        QMenu* menu = BookmarksMenu();
        QCOMPARE(MenuLines(menu), (QStringList{"Set", "Manage", "-",
                                               "[Default]: 00401000 : L_00401000, 00401010 : next",
                                               "[Loops]: 00401279 : loop"}));
        // Index 4 is "[Loops]" after Set, Manage, the separator and "[Default]". Its one entry
        // moves the cursor to 0x401279 and puts that address at the top.
        menu->actions().at(4)->menu()->actions().at(0)->trigger();
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], 0x401279u);
        QCOMPARE(Doc().TopAddress, 0x401279u);
        // "Set" is the add-bookmark action.
        int shown = 0;
        // Counts only add-bookmark dialogs, so triggering "Set" must open exactly that dialog.
        form->ShowModal = [&](QDialog& dialog) {
            shown += qobject_cast<Tfrmaddbookmark*>(&dialog) != nullptr;
        };
        menu->actions().at(0)->trigger();
        QCOMPARE(shown, 1);
    }

    void bookmarkManagerGoesToRenamesAndDeletes() {
        const std::string file = Sample();
        QVERIFY(SaveBookmark(*store, file, "Default", "00401000", "L_00401000"));
        QVERIFY(SaveBookmark(*store, file, "Default", "00401279", "loop"));
        // "zz" is not an address, so go-to must be disabled for that entry while delete still
        // works.
        QVERIFY(SaveBookmark(*store, file, "Odd", "zz", "not an address"));
        // One line per list row: group, address and name joined by '|'.
        auto rows = [](QTreeWidget* list) {
            QStringList lines;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                lines << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
            }
            return lines;
        };
        int shown = 0;
        form->ShowModal = [&](QDialog& dialog) {
            ++shown;
            auto* manager = qobject_cast<TBookmarkManager*>(&dialog);
            QVERIFY(manager);
            dialog.show();
            QCOMPARE(rows(manager->bookmarklist),
                     (QStringList{"Default|00401000|L_00401000", "Default|00401279|loop",
                                  "Odd|zz|not an address"}));
            // Rename the second.
            manager->bookmarklist->setCurrentItem(manager->bookmarklist->topLevelItem(1));
            // The queued input is the new name the rename button asks for.
            ui->inputs.push_back(std::string("main loop"));
            QTest::mouseClick(manager->renamebtn, Qt::LeftButton);
            QCOMPARE(ui->titles.back(), std::string("Rename bookmark"));
            QCOMPARE(rows(manager->bookmarklist).at(1), QString("Default|00401279|main loop"));
            // A bad address cannot be gone to, but it can be deleted; No keeps it.
            manager->bookmarklist->setCurrentItem(manager->bookmarklist->topLevelItem(2));
            QVERIFY(!manager->gotobtn->isEnabled());
            // No yes/no answer is queued, so this delete is not confirmed and all three rows stay;
            // the queued true confirms the next one.
            QTest::mouseClick(manager->deletebtn, Qt::LeftButton);
            QCOMPARE(manager->bookmarklist->topLevelItemCount(), 3);
            ui->yesNo.push_back(true);
            QTest::mouseClick(manager->deletebtn, Qt::LeftButton);
            QCOMPARE(rows(manager->bookmarklist),
                     (QStringList{"Default|00401000|L_00401000", "Default|00401279|main loop"}));
            // Go to closes the manager.
            manager->bookmarklist->setCurrentItem(manager->bookmarklist->topLevelItem(1));
            QTest::mouseClick(manager->gotobtn, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        };
        form->DoAction(FUNC_BM_MANAGE);
        QCOMPARE(shown, 1);
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], 0x401279u);
        // Removing the only "Odd" entry leaves "Default" as the sole group, and the rename reached
        // the store.
        const std::string key = "\\Software\\EVO\\Bookmarks\\" + SanitizeKeyName(file);
        QCOMPARE(store->SubKeys(key), std::vector<std::string>{"Default"});
        QCOMPARE(store->ReadString(key + "\\Default", "00401279"),
                 std::optional<std::string>("main loop"));
        // The menu follows at once.
        QCOMPARE(MenuLines(BookmarksMenu()),
                 (QStringList{"Set", "Manage", "-",
                              "[Default]: 00401000 : L_00401000, 00401279 : main loop"}));
    }

    // Save proposes the document's own file however it was opened, then the
    // last name saved to; a new image proposes "untitled.exe".
    void savingProposesTheDocumentThenTheLastNameSavedTo() {
        // The first save proposes the document's own file name.
        form->DoAction(FUNC_SAVE_FILE);
        QCOMPARE(ui->titles.back(), std::string("Save file..."));
        QCOMPARE(ui->proposed.back(), std::string(Doc().FileName));
        ui->files.push_back(Temp("copy.exe"));
        QVERIFY(form->SaveFile());
        QCOMPARE(ui->proposed.back(), std::string(Doc().FileName));
        QVERIFY(QFile::exists(QString::fromStdString(Temp("copy.exe"))));
        // After a save to copy.exe, the next save proposes copy.exe.
        form->DoAction(FUNC_SAVE_FILE);
        QCOMPARE(ui->proposed.back(), Temp("copy.exe"));
        // A target in a missing folder fails, and the message quotes the path.
        ui->files.push_back(Temp("no/such/folder.exe"));
        QVERIFY(!form->SaveFile());
        QVERIFY(ui->LastText().starts_with("Could not save file\ncannot "));
        QVERIFY(ui->LastText().find(Temp("no/such/folder.exe")) != std::string::npos);
    }

    void rowsAreDrawnInTheConfiguredColours() {
        QImage image = form->editorbox->grab().toImage();
        const int h = form->editorbox->RowHeight();
        const int charWidth = form->TextWidth("X");
        // True if any pixel in the row between the two columns has the colour. Columns map to
        // pixels as in At(), one pixel in from the left edge.
        auto hasColour = [&](int row, int fromColumn, int toColumn, QColor colour) {
            for (int x = fromColumn * charWidth + 1; x < toColumn * charWidth; ++x)
                for (int y = row * h; y < (row + 1) * h; ++y)
                    if (QColor(image.pixel(x, y)) == colour) return true;
            return false;
        };
        // Use a row other than the cursor row, so the cursor's highlight cannot hide the colours
        // being checked.
        const int row = Doc().CursorRow == 0 ? 1 : 0;
        QVERIFY(hasColour(row, 0, 8, QColor(255, 0, 0)));      // address, red
        QVERIFY(hasColour(row, 11, 20, QColor(0, 0, 255)));    // hex, blue
        QVERIFY(hasColour(row, 44, 50, QColor(255, 255, 0)));  // asm, yellow
        // Past the text, at the right edge, the background is black.
        QCOMPARE(QColor(image.pixel(image.width() - 2, row * h + 1)), QColor(Qt::black));
        // The cursor cell is white.
        QVERIFY(hasColour(Doc().CursorRow, Doc().CursorColumn, Doc().CursorColumn + 1,
                          QColor(Qt::white)));
    }

    void menuPaintersGiveTheGutterHighlightAndBanner() {
        // A 200 by 20 image is painted by the menu helpers directly, without any menu widget.
        QImage image(200, 20, QImage::Format_RGB32);
        QPainter painter(&image);
        DrawMenuItem(painter, image.rect(),
                     MenuItemLook{QStringLiteral("&Open"), {}, false, false});
        // An unhighlighted item has the grey gutter at x = 5.
        QCOMPARE(QColor(image.pixel(5, 10)), QColor(0xC0, 0xC0, 0xC0));
        // Highlighted: the right end takes the highlight colour, and the text starts navy at
        // kMenuTextLeft.
        DrawMenuItem(painter, image.rect(), MenuItemLook{QStringLiteral("&Open"), {}, false, true});
        QCOMPARE(QColor(image.pixel(190, 10)), QColor(0xA6, 0xCA, 0xF0));
        QCOMPARE(QColor(image.pixel(kMenuTextLeft, 10)), QColor(0x00, 0x00, 0x80));
        // The banner shades from white at the left edge to a dark colour at the right, where red
        // is below 70.
        ShadeMenuItem(painter, image.rect(), QStringLiteral("EVO 2.0"));
        QCOMPARE(QColor(image.pixel(0, 1)), QColor(255, 255, 255));
        QVERIFY(QColor(image.pixel(199, 1)).red() < 70);
        // The painter is ended before the image it draws on goes out of scope.
        painter.end();
    }
};

}  // namespace evo2

// QTEST_MAIN creates the QApplication and runs every private slot of EvoFrmTest in declaration
// order.
QTEST_MAIN(evo2::EvoFrmTest)
#include "main_window_test.moc"
