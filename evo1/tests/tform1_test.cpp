// The real dialog under the offscreen platform, driven by keys and clicks.
#include "evo1/tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "evo1/common.h"
#include "platform/registry.h"
#include "platform/scripted_ui.h"
#include "tests/support/pe_builder.h"
#include "tests/support/temp_dir.h"
#include "ui_qt/qt_ui.h"

namespace evo1 {

// Runs the real TForm1 with scripted services. Message boxes, choosers and inputs are answered
// from queues in ScriptedUi, copies go to a MemoryClipboard, the script list goes to an ini file
// in a temporary folder, and the editor launcher is a lambda. QtTest calls init before and cleanup
// after each private slot, so every test gets a fresh form and fresh services.
class TForm1Test : public QObject {
    Q_OBJECT

  private:
    // Created once with the test object, so the registry file and other files in it carry over
    // from one test to the next.
    QTemporaryDir dir;
    std::unique_ptr<platform::ScriptedUi> ui;
    std::unique_ptr<platform::MemoryClipboard> clipboard;
    std::unique_ptr<platform::Registry> registry;
    std::unique_ptr<TForm1> form;
    // Paths handed to the editor launcher, in order.
    QStringList edited;
    QString failure;  // what the editor launcher answers

    std::string Sample() const {
        return qEnvironmentVariable("EVO_FIXTURE_DIR").toStdString() + "/console.exe";
    }
    std::string Temp(const char* name) const {
        return dir.filePath(QString::fromLatin1(name)).toStdString();
    }

    // Queues the sample for the file chooser and clicks Open. The button turning into Close shows
    // the file is loaded.
    void OpenSample() {
        ui->files.push_back(Sample());
        QTest::mouseClick(form->Button8, Qt::LeftButton);
        QCOMPARE(form->Button8->text(), QStringLiteral("Close"));
    }
    // Index 1 of the outer tabs is the File Editor. Its inner tabs hold the editor, scripts,
    // strings, imports and header sheets.
    void ShowInner(QWidget* sheet) {
        form->PageControl1->setCurrentIndex(1);
        form->PageControl2->setCurrentWidget(sheet);
    }

  private slots:
    void init() {
        QVERIFY(dir.isValid());
        ui = std::make_unique<platform::ScriptedUi>();
        clipboard = std::make_unique<platform::MemoryClipboard>();
        registry =
            std::make_unique<platform::Registry>(dir.filePath(QStringLiteral("registry.ini")));
        edited.clear();
        failure.clear();
        // The form uses these services after it is built, so they are made before it, and cleanup
        // destroys the form first.
        form = std::make_unique<TForm1>(
            Services{*ui, *ui, *clipboard, *registry, [this](const QString& path) {
                         edited << path;
                         // An empty failure text lets the launch count as done. Any other text is
                         // shown as an error, as scriptRunsFromTheScriptsTab checks.
                         return failure;
                     }});
        form->show();
        // Key and mouse events from QTest need an exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // Destroys the form before the next init replaces the services it uses.
    void cleanup() { form.reset(); }

    void startsLikeTheForm() {
        QCOMPARE(form->windowTitle(), QStringLiteral("EVO 1.2"));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->PageControl1->tabText(0), QStringLiteral("Opcode Generator"));
        QCOMPARE(form->PageControl1->tabText(1), QStringLiteral("File Editor"));
        QCOMPARE(form->PageControl1->tabText(2), QStringLiteral("About"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("0x400000"));
        QCOMPARE(form->Edit2->text(), QStringLiteral("Ok."));
        QCOMPARE(form->Edit7->text(), QStringLiteral("Ok."));
        QCOMPARE(form->Label14->text(), QStringLiteral("Code changes: 0"));
        QVERIFY(form->vabox->isReadOnly());
        QVERIFY(!form->undobutton->isEnabled());
        QCOMPARE(form->stringsearchspin->value(), 7);
        QVERIFY(form->mergesamename->isChecked() && form->useorigthunk->isChecked());
        QVERIFY(!form->showthunkaddrs->isChecked());
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QCOMPARE(form->PageControl1->currentWidget(), form->AboutSheet);
    }

    void opcodeGeneratorAssemblesTypedLines() {
        QTest::keyClicks(form->Edit1, "mov eax,1");
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("00400000 - B801000000"));
        QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("00400000 - mov eax,1"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("0x400005"));
        QCOMPARE(form->Edit2->text(), QStringLiteral("Ok."));
        QCOMPARE(form->Edit1->selectedText(), QStringLiteral("mov eax,1"));
        QTest::keyClicks(form->Edit1, "jmp 400000");  // replaces the selected line
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        QCOMPARE(form->Memo1->toPlainText(),
                 QStringLiteral("00400000 - B801000000\n00400005 - EBF9"));
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        // Ten hex characters for mov eax,1 and four for the short jump make the 14 reported.
        QCOMPARE(clipboard->Text(), std::string("B801000000EBF9"));
        QCOMPARE(ui->LastText(), std::string("14 bytes placed into the clipboard."));
        QTest::mouseClick(form->Button7, Qt::LeftButton);
        QVERIFY(form->Memo1->toPlainText().isEmpty() && form->Memo2->toPlainText().isEmpty());
    }

    void fileEditorPatchesACopyAndLeavesTheOriginal() {
        auto original = evotest::ReadFile(Sample());
        OpenSample();
        QCOMPARE(form->Edit4->text().toStdString(), Sample());
        PeFile file;
        QCOMPARE(file.Load(original), PeFile::Verdict::Ok);
        // Opening fills the VA box with the entry point, and Return lists ten instructions from
        // there.
        QCOMPARE(form->vabox->text().toStdString(), Prefixed(*file.EntryVa()));
        QTest::keyClick(form->vabox, Qt::Key_Return);
        QCOMPARE(form->ListView1->topLevelItemCount(), 10);
        QCOMPARE(form->ListView1->topLevelItem(0)->text(0).toStdString(), Hex8(*file.EntryVa()));
        QCOMPARE(form->Edit6->text(), form->ListView1->topLevelItem(0)->text(1));
        QVERIFY(!form->Edit6->isReadOnly());

        // Emits the header signal directly, as a click would; column 2 keeps its title afterwards.
        form->ListView1->header()->sectionClicked(2);
        QCOMPARE(form->ListView1->headerItem()->text(2), QStringLiteral("Hex Code"));

        // One changed instruction counts as one code change. Undo takes it back and disables
        // itself again.
        QTest::keyClicks(form->Edit6, "nop");
        QTest::keyClick(form->Edit6, Qt::Key_Return);
        QCOMPARE(form->Label14->text(), QStringLiteral("Code changes: 1"));
        QVERIFY(form->undobutton->isEnabled());
        QTest::mouseClick(form->undobutton, Qt::LeftButton);
        QCOMPARE(form->Label14->text(), QStringLiteral("Code changes: 0"));
        QVERIFY(!form->undobutton->isEnabled());
        QVERIFY(form->Edit7->text().startsWith(QStringLiteral("Undo Ok. New file offset = 0x")));
        // selectAll makes the typed int3 replace the box's whole text.
        form->Edit6->selectAll();
        QTest::keyClicks(form->Edit6, "int3");
        QTest::keyClick(form->Edit6, Qt::Key_Return);
        QCOMPARE(form->Label14->text(), QStringLiteral("Code changes: 1"));

        // Yes to saving; the queued path then answers the save chooser that Close opens.
        ui->yesNo.push_back(true);
        ui->files.push_back(Temp("copy.exe"));
        QTest::mouseClick(form->Button8, Qt::LeftButton);
        QCOMPARE(ui->asked, std::vector<std::string>{"Save changes ?"});
        QCOMPARE(form->Button8->text(), QStringLiteral("Open..."));
        QVERIFY(form->Edit4->text().isEmpty());
        auto copy = evotest::ReadFile(Temp("copy.exe"));
        auto expected = original;
        // int3 is the single byte 0xCC at the entry point's file offset. Every other byte of the
        // copy must match the original, including the spot of the undone nop.
        expected[*file.RvaToOffset(file.EntryPoint())] = 0xCC;
        QVERIFY(copy == expected);
        QVERIFY(evotest::ReadFile(Sample()) == original);
    }

    void scriptRunsFromTheScriptsTab() {
        OpenSample();
        PeFile file;
        QCOMPARE(file.Load(evotest::ReadFile(Sample())), PeFile::Verdict::Ok);
        std::string script = Temp("exit.evs");
        // The script patches two instructions from the entry point and asks for the scripts tab
        // when done.
        std::ofstream(script) << "#EVOS\nva-asm " << Hex(*file.EntryVa())
                              << " nop\nasm nop\nquit-show-scripts\n";

        ShowInner(form->TabSheet2);
        // Add asks first for the script file and then for a comment, answered from these queues.
        ui->files.push_back(script);
        ui->inputs.push_back(std::string("two nops"));
        QTest::mouseClick(form->addscript, Qt::LeftButton);
        QCOMPARE(ui->titles.back(), std::string("Enter comment for script"));
        QCOMPARE(form->scriptslistview->topLevelItemCount(), 1);
        QTreeWidgetItem* row = form->scriptslistview->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("exit.evs"));
        QCOMPARE(row->text(1), QStringLiteral("two nops"));
        QVERIFY(!form->executescript->isEnabled());
        form->scriptslistview->setCurrentItem(row);
        QVERIFY(form->executescript->isEnabled() && form->editscript->isEnabled());

        QTest::mouseClick(form->executescript, Qt::LeftButton);
        QCOMPARE(ui->LastText(), std::string("Script finished."));
        // Two nops count as two changes. quit-show-scripts left the scripts sheet showing, with
        // the inner tabs enabled again.
        QCOMPARE(form->Label14->text(), QStringLiteral("Code changes: 2"));
        QCOMPARE(form->PageControl2->currentWidget(), form->TabSheet2);
        for (int i = 1; i < 5; ++i) QVERIFY(form->PageControl2->isTabEnabled(i));

        QVERIFY(!form->editscript->isEnabled());  // the list was reloaded
        form->scriptslistview->setCurrentItem(form->scriptslistview->topLevelItem(0));
        QTest::mouseClick(form->editscript, Qt::LeftButton);
        QCOMPARE(edited, QStringList{QString::fromStdString(script)});
        QVERIFY(ui->shown.back().text == "Script finished.");
        // A non-empty answer from the launcher is shown in an error box.
        failure = QStringLiteral("No editor could be started");
        QTest::mouseClick(form->editscript, Qt::LeftButton);
        QCOMPARE(ui->LastText(), std::string("No editor could be started"));
        QCOMPARE(ui->shown.back().icon, platform::MessageIcon::Error);
        // The row is still selected, so Remove deletes it, and the shared registry file keeps no
        // script for later tests.
        QTest::mouseClick(form->removescript, Qt::LeftButton);
        QCOMPARE(form->scriptslistview->topLevelItemCount(), 0);
    }

    void viewsFollowTheOpenFile() {
        ShowInner(form->TabSheet3);
        // Without a file, the strings and header sheets show a notice instead of data.
        QCOMPARE(form->Label28->text(), QStringLiteral("Not updated - no file open"));
        ShowInner(form->TabSheet5);
        QCOMPARE(form->Label27->text(), QStringLiteral("Fields not updated as no file open."));
        ShowInner(form->TabSheet1);
        OpenSample();

        ShowInner(form->TabSheet3);
        QVERIFY(form->Label28->text().isEmpty());
        // Strings are listed as soon as the sheet shows for the open file.
        QVERIFY(form->stringsearchview->topLevelItemCount() > 0);
        form->Edit5->setText(QStringLiteral("EVO sample"));
        // The filter result is polled for up to three seconds rather than read at once.
        QTRY_COMPARE_WITH_TIMEOUT(form->stringsearchview->topLevelItemCount(), 1, 3000);
        QVERIFY(form->stringsearchview->topLevelItem(0)->text(1).startsWith(
            QStringLiteral("EVO sample")));
        form->stringsearchview->header()->sectionClicked(0);
        QCOMPARE(form->stringsearchview->headerItem()->text(0), QStringLiteral("RVA"));

        ShowInner(form->TabSheet4);
        QVERIFY(form->importtext->text().startsWith(QStringLiteral("IT found @ VA ")));
        QStringList libraries;
        for (int i = 0; i < form->importsview->topLevelItemCount(); ++i)
            libraries << form->importsview->topLevelItem(i)->text(0);
        QVERIFY2(libraries.contains(QStringLiteral("KERNEL32.dll")),
                 qPrintable(libraries.join(',')));
        // Turning thunk addresses on clears merging, and rows then begin with [.
        QTest::mouseClick(form->showthunkaddrs, Qt::LeftButton);
        QVERIFY(!form->mergesamename->isChecked());
        QVERIFY(form->importsview->topLevelItem(0)->text(0).startsWith(QChar('[')));

        ShowInner(form->TabSheet5);
        QVERIFY(form->Label27->text().isEmpty());
        // Header boxes show hex without a 0x prefix.
        QCOMPARE(form->headerBoxes[7]->text(), QStringLiteral("400000"));
        QCOMPARE(form->headerBoxes[0]->text(), QStringLiteral("E0"));
    }

    void closingTheWindowAsksForUnsavedChanges() {
        OpenSample();
        QTest::keyClick(form->vabox, Qt::Key_Return);
        QTest::keyClicks(form->Edit6, "nop");
        QTest::keyClick(form->Edit6, Qt::Key_Return);
        QCOMPARE(form->Label14->text(), QStringLiteral("Code changes: 1"));

        ui->yesNo.push_back(true);  // Yes, then the chooser is cancelled
        // close() returns false when the close event was refused. The window stays, and the change
        // count is kept.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(ui->asked, std::vector<std::string>{"Save changes ?"});
        QCOMPARE(ui->LastText(), std::string("Save & close operation aborted !"));
        QCOMPARE(form->Label14->text(), QStringLiteral("Code changes: 1"));
        QCOMPARE(form->Button8->text(), QStringLiteral("Close"));

        ui->yesNo.push_back(std::nullopt);  // Escape or the box's close button
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(form->Label14->text(), QStringLiteral("Code changes: 1"));

        // With the queue empty, the third question gets neither a scripted Yes nor a cancel, and
        // the form closes without saving.
        QVERIFY(form->close());  // No: closes without saving
        QCOMPARE(ui->asked.size(), size_t{3});
        QVERIFY(!form->isVisible());
    }

    // The real question box: Escape and its close button cancel, only No says no.
    void saveQuestionEscapeIsCancel() {
        ui_qt::QtUi qt(QStringLiteral("EVO 1.2"));
        qt.SetParent(form.get());
        // Key 0 stands for the title bar's close button. Each pass answers a fresh box.
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_N), 0}) {
            // A zero-delay timer fires once the modal box's own event loop runs, which is when the
            // box can be found as the active modal widget.
            QTimer::singleShot(0, [key] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                if (key == 0)
                    box->close();  // the title bar's close button
                else if (key == Qt::Key_N)
                    box->button(QMessageBox::No)->click();
                else
                    QTest::keyClick(box, Qt::Key(key));
            });
            // Blocks until the timer answers. An empty optional means cancel.
            std::optional<bool> answer = qt.AskYesNoCancel("Save changes ?");
            if (key == Qt::Key_N)
                QCOMPARE(answer, std::optional<bool>(false));
            else
                QVERIFY2(!answer, "a cancelled box must not answer No");
        }
    }

    // Enter in an address box goes on to the assemble box; Tab or a click
    // lists too but leaves the focus where the user sent it.
    void addressBoxesKeepTheFocusTheUserChose() {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        ShowInner(form->TabSheet1);
        OpenSample();
        PeFile file;
        QCOMPARE(file.Load(evotest::ReadFile(Sample())), PeFile::Verdict::Ok);
        QCOMPARE(QApplication::focusWidget(), form->vabox);

        // Tab lists the instructions on leaving the VA box but keeps the focus on the RVA box it
        // moved to.
        QTest::keyClick(form->vabox, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->rvabox);
        QCOMPARE(form->ListView1->topLevelItemCount(), 10);
        QString listed = form->Edit6->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "0x1000");
        QCOMPARE(form->rvabox->text(), QStringLiteral("0x1000"));
        // Typing in the RVA box alone does not relist.
        QCOMPARE(form->Edit6->text(), listed);
        // Return converts the RVA to a VA (ImageBase + 0x1000) and moves on to the assemble box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(form->vabox->text().toStdString(), Prefixed(file.ImageBase() + 0x1000));
        QCOMPARE(QApplication::focusWidget(), form->Edit6);

        // Clicked boxes keep the focus; nothing takes it away again.
        QTest::mouseClick(form->vabox, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form->vabox);
        QTest::mouseClick(form->rvabox, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form->rvabox);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "0x1001");
        QCOMPARE(form->rvabox->text(), QStringLiteral("0x1001"));
        // Tab from the RVA box also converts (ImageBase + 0x1001), while the focus goes on to the
        // segment box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->segmentbox);
        QCOMPARE(form->vabox->text().toStdString(), Prefixed(file.ImageBase() + 0x1001));
    }

    // Each box of a running script stands over the state the script left.
    void scriptBoxesShowTheStateOfTheirMoment() {
        // Each time a message is shown, snapshots the change count, the VA box and the top listed
        // address, then shows the message as usual.
        struct Watching : platform::ScriptedUi {
            std::function<QString()> look;
            QStringList seen;
            void Show(platform::MessageIcon icon, const std::string& text) override {
                seen << look();
                ScriptedUi::Show(icon, text);
            }
        } watching;
        // Assigning a new form destroys the one init made, so only this form reports through
        // watching.
        form = std::make_unique<TForm1>(Services{watching, watching, *clipboard, *registry,
                                                 [](const QString&) { return QString(); }});
        form->show();
        // Set before any message can be shown, because it reads the new form's widgets.
        watching.look = [&] {
            QTreeWidgetItem* top = form->ListView1->topLevelItem(0);
            return form->Label14->text() + QChar('|') + form->vabox->text() + QChar('|') +
                   (top ? top->text(0) : QString());
        };
        watching.files.push_back(Sample());
        QTest::mouseClick(form->Button8, Qt::LeftButton);
        PeFile file;
        QCOMPARE(file.Load(evotest::ReadFile(Sample())), PeFile::Verdict::Ok);
        std::string script = Temp("stop.evs");
        std::ofstream(script) << "#EVOS\nva-asm " << Hex(*file.EntryVa())
                              << " nop\nasm nop\nasm bogus\n";
        ShowInner(form->TabSheet2);
        watching.files.push_back(script);
        QTest::mouseClick(form->addscript, Qt::LeftButton);
        form->scriptslistview->setCurrentItem(form->scriptslistview->topLevelItem(0));
        QTest::mouseClick(form->executescript, Qt::LeftButton);
        // The script runs nop, nop, then bogus. Both boxes (the error, then Script finished.) see
        // two changes, with the VA box and the list's top row already at entry + 2.
        QString now =
            QStringLiteral("Code changes: 2|") +
            QString::fromStdString(Prefixed(*file.EntryVa() + 2) + "|" + Hex8(*file.EntryVa() + 2));
        QCOMPARE(watching.seen, (QStringList{now, now}));
        form.reset();  // before the answers it uses
    }

    // A long instruction widens its column (the info column gives way) and
    // shows whole in its tooltip.
    void longInstructionsAreNotCut() {
        // The small image's code section starts at file offset 0x200 and maps to VA 0x401000, so
        // these eleven bytes become the first listed instruction.
        auto bytes = evotest::PeBuilder::SmallExe().Build();
        const uint8_t longMov[] = {0xC7, 0x84, 0x88, 0x78, 0x56, 0x34,
                                   0x12, 0x78, 0x56, 0x34, 0x12};  // mov [eax+ecx*4+disp],imm
        std::copy(std::begin(longMov), std::end(longMov), bytes.begin() + 0x200);
        std::string path = Temp("long.exe");
        evotest::WriteFile(path, bytes);
        ShowInner(form->TabSheet1);
        ui->files.push_back(path);
        QTest::mouseClick(form->Button8, Qt::LeftButton);
        form->vabox->setText(QStringLiteral("0x401000"));
        QTest::keyClick(form->vabox, Qt::Key_Return);
        QTreeWidgetItem* first = form->ListView1->topLevelItem(0);
        QVERIFY(first);
        QVERIFY2(first->text(1).size() > 36, qPrintable(first->text(1)));
        QCOMPARE(first->toolTip(1), first->text(1));
        QFontMetrics metrics(form->ListView1->font());
        // The column is wider than the text's pixel width in the list's font, so nothing is cut
        // off.
        QVERIFY(form->ListView1->columnWidth(1) > metrics.horizontalAdvance(first->text(1)));
    }

    // On a screen smaller than the dialog the content scrolls; every
    // control can still be brought into view.
    void smallScreenScrollsTheContent() {
        // Fitting into 500 by 350 turns on the scroll area and fixes the window at that size.
        form->FitInto(QSize(500, 350));
        QVERIFY(form->Scroller->isVisible());
        QCOMPARE(form->size(), QSize(500, 350));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        ShowInner(form->TabSheet1);
        QCoreApplication::processEvents();
        for (QWidget* control :
             std::initializer_list<QWidget*>{form->Button8, form->undobutton, form->Button3}) {
            // Each control must come into view after scrolling to it; processEvents lets the
            // scroll take effect first.
            form->Scroller->ensureWidgetVisible(control);
            QCoreApplication::processEvents();
            QVERIFY2(!control->visibleRegion().isEmpty(), qPrintable(control->objectName()));
        }
        // A click on the scroll bar leaves the focus in the box typed in.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->vabox->setFocus();
        QCOMPARE(QApplication::focusWidget(), form->vabox);
        // Clicks near the bottom of the vertical scroll bar, two pixels in from its left edge.
        QTest::mouseClick(form->Scroller->verticalScrollBar(), Qt::LeftButton, {},
                          QPoint(2, form->Scroller->verticalScrollBar()->height() - 4));
        QCOMPARE(QApplication::focusWidget(), form->vabox);
    }

    // `evo1 FILE` starts with FILE open in the editor tab; read-only boxes
    // look it.
    void opensTheFileGivenAtStart() {
        // A box looks read-only when its base colour matches the window colour.
        auto looksReadOnly = [&](QLineEdit* box) {
            return box->palette().color(QPalette::Base) == box->palette().color(QPalette::Window);
        };
        QVERIFY(looksReadOnly(form->vabox) && looksReadOnly(form->Edit4));
        QVERIFY(!looksReadOnly(form->Edit1));
        form->OpenAtStart(Sample());
        // On success OpenAtStart leaves the outer tabs on the File Editor and shows no message.
        QCOMPARE(form->PageControl1->currentIndex(), 1);
        QCOMPARE(form->PageControl2->currentWidget(), form->TabSheet1);
        QCOMPARE(form->Button8->text(), QStringLiteral("Close"));
        QCOMPARE(form->Edit4->text().toStdString(), Sample());
        QVERIFY(!looksReadOnly(form->vabox) && looksReadOnly(form->Edit4));
        QVERIFY(ui->shown.empty());

        // A refusal names the file: no window has shown its name yet.
        const std::string text = Temp("passwd");
        // Six hundred bytes of x make a file that is not a PE image.
        evotest::WriteFile(text, std::vector<uint8_t>(600, 'x'));
        form->Button8->click();  // closes the sample
        form->OpenAtStart(text);
        // The refusal puts the path before the reason, with two line ends between them.
        QCOMPARE(ui->LastText(), text + "\n\nNot Win32 PE !");
        ui->files.push_back(Sample());
        form->Button8->click();
        QCOMPARE(ui->LastText(), text + "\n\nNot Win32 PE !");  // nothing more shown
    }

    // EVO1_SCREENSHOT_DIR=folder: saves every tab as a PNG for a look.
    void screenshots() {
        QString out = qEnvironmentVariable("EVO1_SCREENSHOT_DIR");
        // Skipped unless the folder is set, so normal runs write no files.
        if (out.isEmpty()) QSKIP("set EVO1_SCREENSHOT_DIR to save screenshots");
        QDir().mkpath(out);
        // Fills the generator and the editor listing first, so the pictures show content.
        QTest::keyClicks(form->Edit1, "mov eax,1");
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        OpenSample();
        QTest::keyClick(form->vabox, Qt::Key_Return);
        auto shoot = [&](const QString& name) {
            QCoreApplication::processEvents();
            QVERIFY(form->grab().save(out + QChar('/') + name + QStringLiteral(".png")));
        };
        form->PageControl1->setCurrentIndex(0);
        shoot(QStringLiteral("1-opcode-generator"));
        const char* names[] = {"2-editor", "3-scripts", "4-strings", "5-imports", "6-header"};
        // The five inner sheets in order, each shown under the File Editor tab.
        for (int i = 0; i < 5; ++i) {
            ShowInner(form->PageControl2->widget(i));
            shoot(QString::fromLatin1(names[i]));
        }
        form->PageControl1->setCurrentIndex(2);
        shoot(QStringLiteral("7-about"));
    }
};

}  // namespace evo1

// Creates the QApplication and runs each private slot as a test.
QTEST_MAIN(evo1::TForm1Test)
#include "tform1_test.moc"
