// The new-file dialog, the header flag dialogs and the section/export
// chooser over the real main window, driven by keys and clicks without a
// display. Modal dialogs are answered from a timer inside their loop.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>

#include "evo2/tools/choose_address_dialog.h"
#include "evo2/tools/header_flags_dialog.h"
#include "evo2/tools/new_file_dialog.h"
#include "evo2/window/main_window.h"
#include "platform/scripted_ui.h"

namespace evo2 {

namespace {

// Runs `act` on the modal dialog of type D once it is up (a nested dialog
// may still be opening); gives up after two seconds.
template <class D>
void WhenModal(std::function<void(D&)> act, int tries = 200) {
    // A call with the default count fires on the next event-loop pass; each retry waits 10 ms, so
    // the 200 retries span about two seconds. The lambda copies `act` because the timer outlives
    // the caller's frame. When the count runs out, `act` is dropped and nothing runs.
    QTimer::singleShot(tries == 200 ? 0 : 10, [act, tries] {
        // qobject_cast gives null while the top modal widget is of another type, such as the
        // parent dialog before the nested one has opened, and that case leads to a retry.
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget()))
            act(*dialog);
        else if (tries > 0)
            WhenModal<D>(act, tries - 1);
    });
}

// A double-click in the middle of a list row, as a user does it.
void DoubleClickRow(QAbstractItemView* view, const QModelIndex& index) {
    // Scrolling first keeps visualRect inside the viewport, so the computed point lands on the
    // row.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // The plain click first makes the row current and selected, as the first press of a real
    // double-click would.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

// init gives each test slot a fresh scripted UI, empty answer and question lists and a window on
// console.exe. cleanup clears Modified and destroys the window.
class PeToolsTest : public QObject {
    Q_OBJECT

  private:
    // Serves both UI roles of the window and records the message boxes it shows, read back through
    // shown and LastText.
    std::unique_ptr<platform::ScriptedUi> ui;
    // Queued replies to the save question, taken from the front; when it is empty the reply is
    // Cancel.
    std::deque<SaveAnswer> answers;
    // Every save question the window asks, in order.
    std::vector<std::string> questions;
    std::unique_ptr<Tevo_frm> form;

    // Valid only while form holds a window.
    Tdocinfo& Doc() { return form->Document(); }
    void Open(const char* fixture) {
        // The previous window is destroyed before the next is built, so at most one exists at a
        // time.
        form.reset();
        // The save callback captures this, so it logs each question and consumes a queued answer
        // from the test's own members.
        WindowServices services{*ui, *ui, [this](const std::string& question) {
                                    questions.push_back(question);
                                    // With nothing queued every close or replace is refused, which
                                    // tests rely on to see that the current image survives.
                                    if (answers.empty()) return SaveAnswer::Cancel;
                                    SaveAnswer answer = answers.front();
                                    answers.pop_front();
                                    return answer;
                                }};
        // The fixture is passed as the one file to open at start.
        form = std::make_unique<Tevo_frm>(
            services,
            StartOptions{EVO2_PROGRAM_DIR, {std::string(EVO_FIXTURE_DIR) + "/" + fixture}});
        form->show();
        // A failed check here returns from Open only; the failure is still recorded against the
        // running test.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // The dialog is built directly on the window's document and editor; its guard asks the window
    // whether changes may be discarded, which reaches the save callback above.
    std::unique_ptr<Tfrmnewfile> NewFileDialog() {
        return std::make_unique<Tfrmnewfile>(form.get(), Doc(), form->Editor(), *ui,
                                             [this] { return form->MayDiscardChanges(); });
    }

  private slots:
    // Runs before every test slot, so a new ScriptedUi starts with no shown boxes.
    void init() {
        ui = std::make_unique<platform::ScriptedUi>();
        answers.clear();
        questions.clear();
        Open("console.exe");
    }
    void cleanup() {
        // Modified is cleared before the window goes, so teardown starts from an unmodified
        // document whatever the test left.
        Doc().Modified = false;
        form.reset();
    }

    // Checks every box's designed default text and that its context menu is off.
    void newFileStartsWithTheDesignedBoxes() {
        auto dialog = NewFileDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("New file"));
        const std::pair<QLineEdit*, const char*> boxes[] = {
            {dialog->imagebaseedit, "00400000"},     {dialog->baseofcodeedit, "00001000"},
            {dialog->baseofdataedit, "00001000"},    {dialog->entrypointedit, "00001000"},
            {dialog->sectionalignedit, "00001000"},  {dialog->filealignedit, "00000200"},
            {dialog->subsystemedit, "0002"},         {dialog->characteristicsedit, "010F"},
            {dialog->sizeofheadersedit, "00000200"}, {dialog->optionalheadersizeedit, "00E0"},
            {dialog->sec_name_edit, ".text"},        {dialog->sec_voffset_edit, "00001000"},
            {dialog->sec_vsize_edit, "00001000"},    {dialog->sec_rawoffset_edit, "00000200"},
            {dialog->sec_rawsize_edit, "00001000"},  {dialog->sec_flags_edit, "E0000020"},
            {dialog->sec_fillbyte_edit, "90"}};
        for (const auto& [box, text] : boxes) {
            QCOMPARE(box->text(), QString::fromLatin1(text));
            QCOMPARE(box->contextMenuPolicy(), Qt::NoContextMenu);
        }
        // With SOHFix ticked the headers size is set automatically, so its box is read-only and
        // painted in the button face colour; unticking frees it and restores the normal base
        // colour.
        QVERIFY(dialog->SOHFix->isChecked());
        QCOMPARE(dialog->SOHFix->toolTip(), QStringLiteral("Set automatically"));
        QVERIFY(dialog->sizeofheadersedit->isReadOnly());
        const QColor face = dialog->palette().color(QPalette::Button);
        QCOMPARE(dialog->sizeofheadersedit->palette().color(QPalette::Base), face);
        dialog->SOHFix->click();
        QVERIFY(!dialog->sizeofheadersedit->isReadOnly());
        QCOMPARE(dialog->sizeofheadersedit->palette().color(QPalette::Base),
                 dialog->palette().color(QPalette::Base));
        // The note is split over two labels, so both halves are looked up separately.
        QStringList labels;
        for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
        for (const char* text :
             {"ImageBase:", "Optional header size:", "Fill byte:",
              "Note: It is up to you to ensure the above values are", "valid and correct. "})
            QVERIFY2(labels.contains(QString::fromLatin1(text)), text);
    }

    void hexBoxesTakeDigitsUpToTheirLimit() {
        auto dialog = NewFileDialog();
        dialog->show();
        QLineEdit* base = dialog->imagebaseedit;
        base->setFocus();
        base->end(false);
        // The box already holds eight digits with the cursor at the end, so '1' has no room and
        // 'g' is not hex.
        QTest::keyClicks(base, "1g");  // full: a ninth digit is refused
        QCOMPARE(base->text(), QStringLiteral("00400000"));
        QTest::keyClick(base, Qt::Key_Backspace);
        // After Backspace leaves seven digits, 'z' and the space are refused and 'F' fills the
        // eighth place.
        QTest::keyClicks(base, "z F");
        QCOMPARE(base->text(), QStringLiteral("0040000F"));
        // Two selected digits replaced by one leaves seven, "a40000F"; lowercase is kept as typed.
        base->setSelection(0, 2);  // a selection makes room
        QTest::keyClicks(base, "a");
        QCOMPARE(base->text(), QStringLiteral("a40000F"));
        QTest::keyClick(base, Qt::Key_Home);
        // Home then Delete removes the 'a', freeing a place for 'b' at the front.
        QTest::keyClick(base, Qt::Key_Delete);
        QTest::keyClicks(base, "b");
        QCOMPARE(base->text(), QStringLiteral("b40000F"));
        QLineEdit* fill = dialog->sec_fillbyte_edit;
        fill->selectAll();
        // The fill byte box holds two digits, so the third 'C' is dropped.
        QTest::keyClicks(fill, "CCC");
        QCOMPARE(fill->text(), QStringLiteral("CC"));
        // The name box takes any text.
        dialog->sec_name_edit->selectAll();
        QTest::keyClicks(dialog->sec_name_edit, "code:x ");
        QCOMPARE(dialog->sec_name_edit->text(), QStringLiteral("code:x "));
    }

    void okReplacesTheImageAndTheCloseAsks() {
        // Armed before DoAction, because DoAction blocks in the dialog's modal loop until OK is
        // clicked.
        WhenModal<Tfrmnewfile>([](Tfrmnewfile& d) { d.okbtn->click(); });
        form->DoAction(FUNC_NEW_FILE);
        QVERIFY(ui->shown.empty());
        QCOMPARE(QString::fromLatin1(Doc().FileName), QStringLiteral("<Internal>"));
        QVERIFY(form->windowTitle().endsWith(QLatin1String("[<Internal>]")));
        QVERIFY(Doc().Modified);
        const PE::CPortableExecutable& image = Doc().Pe();
        // The .text section at 0x1000 with virtual size 0x1000 ends at 0x2000.
        QCOMPARE(image.SizeOfImage(), 0x2000u);
        QCOMPARE(image.SizeOfHeaders(), 0x200u);
        QCOMPARE(image.SectionCount(), size_t{1});
        QCOMPARE(image.SectionAt(0)->Header().PointerToRawData, 0x200u);
        // The view is on the entry point of the new image, a row of NOPs.
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], 0x401000u);
        QVERIFY(form->editorbox->Row(Doc().CursorRow).find("NOP") != std::string::npos);

        // The image exists only in memory: closing asks, Cancel keeps it.
        QVERIFY(!form->close());
        QCOMPARE(questions, (std::vector<std::string>{"Save changes ?"}));
        QVERIFY(form->isVisible());
    }

    void unreadableOrHugeValuesLoseNothing() {
        const PE::CPortableExecutable* old = &Doc().Pe();
        auto dialog = NewFileDialog();
        dialog->show();
        // FFFFFFFF, 80000000 and an empty box are each refused with an error box, leaving the
        // loaded image in place and the dialog open.
        for (const char* rawSize : {"FFFFFFFF", "80000000", ""}) {
            dialog->sec_rawsize_edit->setText(QString::fromLatin1(rawSize));
            dialog->okbtn->click();
            QCOMPARE(ui->LastText(), std::string("Invalid data, check and try again."));
            QCOMPARE(ui->shown.back().icon, platform::MessageIcon::Error);
            QCOMPARE(&Doc().Pe(), old);
            QVERIFY(dialog->isVisible());
        }
        // One box per refused value.
        QCOMPARE(ui->shown.size(), size_t{3});
        QVERIFY(!Doc().Modified);
        QVERIFY(QString::fromLatin1(Doc().FileName).endsWith("console.exe"));

        // Unsaved changes: Cancel on "Save changes ?" keeps the image and
        // the dialog; No replaces it.
        dialog->sec_rawsize_edit->setText("0");
        Doc().Modified = true;
        dialog->okbtn->click();
        QCOMPARE(&Doc().Pe(), old);
        QVERIFY(dialog->isVisible());
        // No discards the changes unsaved, so the new image replaces the old one and the dialog
        // closes.
        answers.push_back(SaveAnswer::No);
        dialog->okbtn->click();
        QVERIFY(&Doc().Pe() != old);
        QVERIFY(!dialog->isVisible());
        // Raw size 0 gives a section without file data.
        QVERIFY(!Doc().Pe().SectionAt(0)->HasData());
        // One question per OK click on the modified document.
        QCOMPARE(questions.size(), size_t{2});
    }

    void questionButtonsOpenTheFlagDialogs() {
        auto dialog = NewFileDialog();
        dialog->show();
        // Section flags: E0000020 ticked as designed; alignment "16".
        WhenModal<Tfrmpesecflags>([](Tfrmpesecflags& d) {
            QStringList ticked;
            for (QCheckBox* box : d.boxes)
                if (box->isChecked()) ticked << box->text();
            QCOMPARE(ticked, (QStringList{"Contains executable code", "Executable as code",
                                          "Readable", "Writeable"}));
            QCOMPARE(d.alignmentcb->currentText(), QStringLiteral("default"));
            QCOMPARE(d.windowTitle(), QStringLiteral("Section Flags (Current Value=E0000020)"));
            d.alignmentcb->setCurrentIndex(5);
            d.boxes[14]->click();  // Writeable off
            // Writeable off removes 80000000 from E0000020, giving 60000020, and alignment index 5
            // adds 00500000, giving 60500020.
            QCOMPARE(d.windowTitle(), QStringLiteral("Section Flags (Current Value=60500020)"));
            d.close();
        });
        dialog->flags_btn->click();
        // The dialog was closed without OK, yet the box takes the edited value.
        QCOMPARE(dialog->sec_flags_edit->text(), QStringLiteral("60500020"));

        // Characteristics 010F: boxes 0-3 and 8; "Dynamic-link library" adds 2000.
        WhenModal<Tfrmcharacteristics>([](Tfrmcharacteristics& d) {
            QList<int> tags;
            for (QCheckBox* box : d.boxes)
                if (box->isChecked()) tags << box->property("tag").toInt();
            // 010F is 0x100 plus 0xF, so the boxes tagged 0 to 3 and 8 are ticked.
            QCOMPARE(tags, (QList<int>{0, 1, 2, 3, 8}));
            d.findChild<QCheckBox*>("CheckBox13")->click();
            // Ticking the box adds 0x2000, so 010F becomes 210F.
            QCOMPARE(d.windowTitle(), QStringLiteral("Characteristics (Current Value=210F)"));
            d.close();
        });
        dialog->Button1->click();
        QCOMPARE(dialog->characteristicsedit->text(), QStringLiteral("210F"));

        // Subsystem: a double-click picks; closing without one keeps the box;
        // an unreadable box opens the list on 0.
        WhenModal<Tfrmpesubsys>([](Tfrmpesubsys& d) {
            // Row index equals subsystem value, so 0002 selects row 2 and a double-click on row 3
            // gives 0003.
            QCOMPARE(d.subsyslbox->currentRow(), 2);
            DoubleClickRow(d.subsyslbox, d.subsyslbox->model()->index(3, 0));
        });
        dialog->subsys_btn->click();
        QCOMPARE(dialog->subsystemedit->text(), QStringLiteral("0003"));
        WhenModal<Tfrmpesubsys>([](Tfrmpesubsys& d) { d.close(); });
        dialog->subsys_btn->click();
        QCOMPARE(dialog->subsystemedit->text(), QStringLiteral("0003"));
        // 0010 matches none of the 15 rows, 00 to 0E, so the list opens with no selection.
        dialog->subsystemedit->setText("0010");
        WhenModal<Tfrmpesubsys>([](Tfrmpesubsys& d) {
            QVERIFY(d.subsyslbox->selectedItems().isEmpty());
            d.subsyslboxDblClick();  // nothing selected: -1, the box stays
        });
        dialog->subsys_btn->click();
        QCOMPARE(dialog->subsystemedit->text(), QStringLiteral("0010"));
    }

    void subsystemDialogResults() {
        // Built directly: Value starts as the value passed in and becomes -1 after a double-click
        // with no row selected.
        Tfrmpesubsys none(form.get(), 0x10);
        QVERIFY(none.subsyslbox->selectedItems().isEmpty());
        QCOMPARE(none.Value(), 0x10);
        none.subsyslboxDblClick();
        QCOMPARE(none.Value(), -1);
        Tfrmpesubsys console(form.get(), 3);
        QCOMPARE(console.windowTitle(), QStringLiteral("Choose subsystem type"));
        QCOMPARE(console.subsyslbox->count(), 15);
        QCOMPARE(console.subsyslbox->item(14)->text(), QStringLiteral("0E: X-Box"));
        QCOMPARE(console.subsyslbox->selectedItems().front()->text(),
                 QStringLiteral("03: Windows Console"));
    }

    void chooserFollowsTheBoxAndEscGoesBack() {
        const uint32_t top = Doc().TopAddress;
        const size_t sections = Doc().Pe().SectionCount();
        // top and the section count are captured by value for the checks inside the modal loop.
        WhenModal<Tchoosesectionfrm>([this, top, sections](Tchoosesectionfrm& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Choose section/export or enter VA/RVA"));
            QCOMPARE(size_t(d.sectionslv->model()->rowCount()), sections);
            QCOMPARE(d.sectionslv->model()->index(0, 0).data().toString(), QStringLiteral(".text"));
            QCOMPARE(d.exportslv->model()->rowCount(), 0);  // a program without exports
            // The first section's address, judged while hidden: the editor
            // stayed where it was.
            QCOMPARE(d.rvavabox->text(), QStringLiteral("00001000"));
            QCOMPARE(d.rvavabox->selectedText(), QStringLiteral("00001000"));
            QCOMPARE(d.rvavaisvalidlbl->text(), QStringLiteral("is valid (in section '.text')"));
            QCOMPARE(Doc().TopAddress, top);
            // Typing moves the editor as the user types.
            QTest::keyClicks(d.rvavabox, "401");
            QCOMPARE(d.rvavaisvalidlbl->text(), QStringLiteral("is not valid (out of range)"));
            QTest::keyClicks(d.rvavabox, "010");
            QCOMPARE(d.rvavaisvalidlbl->text(), QStringLiteral("is valid (in section '.text')"));
            // With "010" appended the box reads 401010, a VA inside .text, and the editor moves
            // there at once.
            QCOMPARE(Doc().RowAddress[Doc().CursorRow], 0x401010u);
            // Moving in a list does not touch the box.
            d.sectionslv->setFocus();
            QTest::keyClick(d.sectionslv, Qt::Key_Down);
            QCOMPARE(d.rvavabox->text(), QStringLiteral("401010"));
            // Escape rejects the dialog, and the editor returns to where it was before.
            QTest::keyClick(d.sectionslv, Qt::Key_Escape);
        });
        form->DoAction(FUNC_GOTO_ADDRESS);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(Doc().TopAddress, top);

        // Enter keeps the place typed.
        WhenModal<Tchoosesectionfrm>([](Tchoosesectionfrm& d) {
            // The typed text replaces the selected 00001000; 1020 taken as an RVA lands on
            // 0x401020.
            QTest::keyClicks(d.rvavabox, "1020");
            QTest::keyClick(d.rvavabox, Qt::Key_Return);
        });
        form->DoAction(FUNC_GOTO_ADDRESS);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], 0x401020u);
    }

    void chooserListsNamedExportsAndGoesToOne() {
        Open("sample.dll");
        const uint32_t base = Doc().Pe().ImageBase();
        // Built directly rather than through DoAction, so the test keeps running; show is needed
        // for the row clicks.
        Tchoosesectionfrm dialog(form.get(), form->Editor(), Doc());
        dialog.show();
        QAbstractItemModel* exports = dialog.exportslv->model();
        QStringList names;
        for (int row = 0; row < exports->rowCount(); ++row)
            names << exports->index(row, 0).data().toString();
        // evo_hidden is exported by ordinal only.
        QCOMPARE(names, (QStringList{"evo_add", "evo_count", "evo_name"}));
        // Address and ordinal are those of the name.
        const PE::CDD_Export& table = Doc().Pe().Export();
        PE::ImageExportDirectory directory;
        table.GetExportDirectory(directory);
        // Column 1 holds the RVA and column 2 the ordinal, both in hex.
        const uint32_t rva = exports->index(1, 1).data().toString().toUInt(nullptr, 16);
        const uint32_t ordinal = exports->index(1, 2).data().toString().toUInt(nullptr, 16);
        QCOMPARE(exports->index(1, 2).data().toString().size(), 4);
        // The ordinal maps back to the same name through the name table.
        QCOMPARE(table.NameByIndex(uint32_t(table.FindNameIndex(ordinal))),
                 std::string("evo_count"));
        // The function table is indexed by ordinal minus the directory's Base.
        QCOMPARE(rva, table.FunctionAddress(ordinal - directory.Base));
        DoubleClickRow(dialog.exportslv, exports->index(1, 0));
        // A double-click on an export row accepts the dialog and copies that row's RVA into the
        // box.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.rvavabox->text(), exports->index(1, 1).data().toString());
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], base + rva);

        // A section row goes to its start.
        Tchoosesectionfrm again(form.get(), form->Editor(), Doc());
        again.show();
        QAbstractItemModel* sections = again.sectionslv->model();
        const int last = sections->rowCount() - 1;
        // Column 1 of a section row is its start RVA.
        const uint32_t start = sections->index(last, 1).data().toString().toUInt(nullptr, 16);
        DoubleClickRow(again.sectionslv, sections->index(last, 0));
        QVERIFY(!again.isVisible());
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], base + start);
    }
};

}  // namespace evo2

QTEST_MAIN(evo2::PeToolsTest)
#include "pe_tools_widget_test.moc"
