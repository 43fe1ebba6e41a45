// Copy, cut and paste in the real window with the shipped evo.cfg under the
// offscreen platform: the keys, the paste dialog's controls and texts, its
// refusals and what it writes.
#include "evo2/editor/paste_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "evo2/editor/block.h"
#include "evo2/window/main_window.h"
#include "platform/clipboard.h"
#include "platform/scripted_ui.h"

namespace evo2 {

// Each test gets a fresh main window over the console.exe fixture. It is wired to a scripted UI
// that records message boxes and to an in-memory clipboard, so the key presses run the real copy,
// cut and paste actions and their results can be read back.
class PasteDialogTest : public QObject {
    Q_OBJECT

  private:
    // Records every message the window shows. It is recreated in init, so `shown` starts empty in
    // each test and `LastText()` gives the latest message.
    std::unique_ptr<platform::ScriptedUi> ui;
    // A member that lives across tests and is handed to each new window through SetClipboard,
    // which is why init empties it first.
    platform::MemoryClipboard clipboard;
    std::unique_ptr<Tevo_frm> form;

    Tdocinfo& Doc() { return form->Document(); }
    TEditor& Editor() { return form->Editor(); }
    // Keys go to the editor box, which init has given the focus, so they reach the window's key
    // handling as a user's keys would.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->editorbox, key, modifiers);
    }
    // Copies up to n bytes starting at va. The copy is clamped to the span BytesOfVa returns, so
    // near a section's end fewer than n bytes come back rather than reading past the data.
    std::vector<uint8_t> At(uint32_t va, size_t n) {
        std::span<const uint8_t> bytes = std::as_const(Doc()).Pe().BytesOfVa(va);
        return {bytes.begin(), bytes.begin() + std::min(n, bytes.size())};
    }
    // Cursor on row `row` of a view that starts at `top`.
    void CursorAt(uint32_t top, int row) {
        // GotoAddress moves the view and SetCursorRow places the cursor. Refresh has to come last,
        // because the tests read Doc().RowAddress right after this and it is only filled for the
        // current view.
        Editor().GotoAddress(top, false);
        Editor().SetCursorRow(row);
        Editor().Refresh();
    }
    // Runs `step` on the paste dialog once it is shown modally.
    void WhenShown(std::function<void(TPasteFrm&)> step) {
        // A zero-delay timer fires only once the event loop runs, which first happens inside the
        // modal dialog's own loop started by the next key or action. So the step sees the shown
        // dialog, and a missing dialog fails the test without calling step.
        QTimer::singleShot(0, this, [step] {
            auto* dialog = qobject_cast<TPasteFrm*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            step(*dialog);
        });
    }

  private slots:
    void init() {
        ui = std::make_unique<platform::ScriptedUi>();
        clipboard.SetText("");
        // Every save question is answered with No. The window starts on the fixture executable,
        // with EVO2_PROGRAM_DIR as the program directory.
        form = std::make_unique<Tevo_frm>(
            WindowServices{*ui, *ui, [](const std::string&) { return SaveAnswer::No; }},
            StartOptions{EVO2_PROGRAM_DIR, {std::string(EVO_FIXTURE_DIR) + "/console.exe"}});
        form->SetClipboard(clipboard);
        form->show();
        // Waiting for exposure lets the key clicks reach a visible, mapped widget.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->editorbox->setFocus();
    }
    void cleanup() {
        // Cleared before the window is destroyed, so the teardown sees no unsaved changes.
        Doc().Modified = false;
        form.reset();
    }

    // Start on row 3 and end on row 6: rows 3 to 5 are copied.
    void copyAndCutTakeTheMarkedRows() {
        CursorAt(0x401000, 3);
        // The end is inclusive: one byte before row 6's address. If row 3 were at 0x40100A and row
        // 6 at 0x401015, the block would run from 0x40100A to 0x401014, 11 bytes.
        const uint32_t start = Doc().RowAddress[3], end = Doc().RowAddress[6] - 1;
        form->DoAction(FUNC_START_SELECTION);
        Editor().SetCursorRow(6);
        form->DoAction(FUNC_END_SELECTION);
        const std::vector<uint8_t> bytes = At(start, end - start + 1);
        // Copying puts the block on the clipboard, clears the selection (BlockStart back to 0) and
        // leaves the document unmodified.
        Key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard.Text(), BlockClipboardText(start, bytes));
        QCOMPARE(Doc().BlockStart, 0u);
        QVERIFY(!Doc().Modified);

        // The selection is restored by hand because the copy above cleared it.
        Doc().BlockStart = start;
        Doc().BlockEnd = end;
        clipboard.SetText("");
        // Cut gives the same clipboard text as copy, then overwrites every byte of the block with
        // 0x90 and marks the document modified, without any message.
        Key(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(clipboard.Text(), BlockClipboardText(start, bytes));
        QCOMPARE(At(start, bytes.size()), std::vector<uint8_t>(bytes.size(), 0x90));
        QVERIFY(Doc().Modified);
        QVERIFY(ui->shown.empty());
    }

    void pasteShowsTheParserMessageInstead() {
        const struct {
            const char* text;
            const char* message;
        } cases[] = {
            {"hello", "Clipboard data type not supported"},
            {"EVOClip11-FFAH-00401000-00000001-90-FFFF", "Clipboard format version not supported"},
            {"EVOClip10-FFAH-00401000-00000001-9g-FFFF", "Parse error reading from clipboard"},
        };
        // All cases run on the same window, so any write by a failed paste would still show in the
        // final Modified check.
        for (const auto& c : cases) {
            clipboard.SetText(c.text);
            Key(Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(ui->LastText(), std::string(c.message));
            // Each refusal is an error message box, and no paste dialog is left open afterwards.
            QCOMPARE(ui->shown.back().icon, platform::MessageIcon::Error);
            QVERIFY(!QApplication::activeModalWidget());
        }
        QVERIFY(!Doc().Modified);
    }

    void dialogShowsTheBlockAndItsPlace() {
        CursorAt(0x401000, 2);
        const uint32_t target = Doc().RowAddress[2];
        // A three-byte block whose origin field is zero, which the dialog shows as "<Not
        // Available>".
        clipboard.SetText("EVOClip10-FFAH-00000000-00000003-909090-FFFF");
        // Built directly instead of through Ctrl+V, so the test can look at the controls before
        // and after ParseClipboard.
        TPasteFrm dialog(form.get(), Editor(), Doc(), clipboard);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Paste"));
        QVERIFY(!dialog.RawCopyRB->isEnabled());
        QVERIFY(!dialog.RelocateRB->isEnabled());
        // A null result means the text parsed. Only then are both mode buttons enabled.
        QCOMPARE(dialog.ParseClipboard(), nullptr);
        QVERIFY(dialog.RawCopyRB->isEnabled() && dialog.RelocateRB->isEnabled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.GroupBox1->title(), QStringLiteral("Warning:"));
        QStringList labels;
        // findChildren returns the labels in child order, so the expected list also fixes the
        // order of the two warning lines.
        for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
        QCOMPARE(
            labels,
            (QStringList{"Paste operations overwrite the existing data and cannot be ",
                         "undone, so be sure to check below before clicking OK !",
                         "Bytes in clipboard:", "Overwrites data at:", "Originally located at:"}));
        QCOMPARE(dialog.GroupBox2->title(), QStringLiteral("Clipboard information:"));
        QCOMPARE(dialog.GroupBox3->title(), QStringLiteral("Mode:"));
        QCOMPARE(dialog.RawCopyRB->text(), QStringLiteral("Raw copy"));
        QCOMPARE(dialog.RelocateRB->text(), QStringLiteral("Relocate addresses"));
        QCOMPARE(dialog.RelocCodeCB->text(), QStringLiteral("Code (JMP, CALL, etc)"));
        QCOMPARE(dialog.RelocDataCB->text(), QStringLiteral("Data (MOV, LEA, etc)"));
        QVERIFY(dialog.RelocateRB->isChecked() && !dialog.RawCopyRB->isChecked());
        QVERIFY(dialog.RelocCodeCB->isChecked() && dialog.RelocDataCB->isChecked());
        QCOMPARE(dialog.PasteBtn->text(), QStringLiteral("Paste"));
        QVERIFY(dialog.PasteBtn->isDefault());

        QCOMPARE(dialog.BytesInClipEdit->text(), QStringLiteral("3"));
        QCOMPARE(dialog.OverwritesDataAtEdit->text().toStdString(), PasteSpanText(target, 3));
        QCOMPARE(dialog.OriginallyAtEdit->text(), QStringLiteral("<Not Available>"));
        QVERIFY(dialog.BytesInClipEdit->isReadOnly() && dialog.OverwritesDataAtEdit->isReadOnly() &&
                dialog.OriginallyAtEdit->isReadOnly());
    }

    // A block copied elsewhere with relocation through Ctrl+Shift+V.
    void copyAndPasteWritesAtTheCursor() {
        CursorAt(0x401000, 0);
        // The block is rows 0 to 3 of the view at 0x401000, and length is the byte count of those
        // four rows.
        const uint32_t start = Doc().RowAddress[0], length = Doc().RowAddress[4] - start;
        const std::vector<uint8_t> bytes = At(start, length);
        Doc().BlockStart = start;
        Doc().BlockEnd = start + length - 1;
        WhenShown([&](TPasteFrm& dialog) {
            QCOMPARE(dialog.OriginallyAtEdit->text().toStdString(), PasteOriginText(start));
            // Raw: the bytes go to the cursor row, which is still row 0.
            dialog.RawCopyRB->click();
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        // Ctrl+Shift+V with a marked block first copies it to the clipboard, as the origin field
        // and the final clipboard text show, then opens the paste dialog.
        Key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(At(start, length), bytes);
        QVERIFY(Doc().Modified);  // written, even though the bytes are the same
        QCOMPARE(clipboard.Text(), BlockClipboardText(start, bytes));

        Doc().Modified = false;
        // The second paste goes to another place with the default mode, relocation of both code
        // and data, through FUNC_PASTE and a click on Paste.
        CursorAt(0x401800, 5);
        const uint32_t target = Doc().RowAddress[5];
        WhenShown([](TPasteFrm& dialog) { QTest::mouseClick(dialog.PasteBtn, Qt::LeftButton); });
        form->DoAction(FUNC_PASTE);
        QVERIFY(Doc().Modified);
        QVERIFY(ui->shown.empty());
        // The rows show the pasted commands.
        Editor().GotoAddress(target, false);
        Editor().Refresh();
        QCOMPARE(Doc().RowAddress[0], target);
        // Rows 0 to 4 at the target span exactly the block's length, so the pasted bytes are read
        // as the same four commands.
        QCOMPARE(uint32_t(Doc().RowAddress[4] - target), length);
    }

    // Past the section's end: the message, nothing written, the dialog stays.
    void aBlockThatDoesNotFitKeepsTheDialogOpen() {
        // Row 0 at SectionEnd leaves fewer than 32 bytes before the boundary, so the 32-byte block
        // cannot fit.
        Editor().GotoAddress(Doc().SectionEnd, false);
        Editor().SetCursorRow(0);
        Editor().Refresh();
        const uint32_t target = Doc().RowAddress[0];
        // At clamps, so this holds at most 16 bytes, however few remain in the section.
        const std::vector<uint8_t> before = At(target, 16);
        clipboard.SetText(BlockClipboardText(0x401000, std::vector<uint8_t>(32, 0x90)));
        bool stillOpen = false;
        WhenShown([&](TPasteFrm& dialog) {
            QTest::mouseClick(dialog.PasteBtn, Qt::LeftButton);
            // Read right after the click, before reject. The refused paste must leave the dialog
            // visible.
            stillOpen = dialog.isVisible();
            // Closing the dialog ends its modal loop, so DoAction returns.
            dialog.reject();
        });
        form->DoAction(FUNC_PASTE);
        QVERIFY(stillOpen);
        QCOMPARE(
            ui->LastText(),
            std::string("Paste not possible, as the operation would overlap a section boundary"));
        QCOMPARE(At(target, 16), before);
        QVERIFY(!Doc().Modified);
    }
};

}  // namespace evo2

QTEST_MAIN(evo2::PasteDialogTest)
#include "paste_dialog_test.moc"
