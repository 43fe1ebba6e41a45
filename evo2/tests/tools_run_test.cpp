// The test run, shell registration and string list dialogs, opened through
// the real window's actions. A shell script stands in for Wine: it notes its
// process id beside the program and runs until a ".stop" file appears there.
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "evo2/tools/ascii_strings_dialog.h"
#include "evo2/tools/shell_entry_dialog.h"
#include "evo2/tools/test_run_dialog.h"
#include "evo2/window/main_window.h"
#include "pe/pe_image.h"
#include "platform/file_types.h"
#include "platform/scripted_ui.h"

namespace evo2 {

namespace {

namespace fs = std::filesystem;

// Runs `action`; once a modal dialog of type D shows, `body` runs on it, and
// the dialog is closed afterwards if the body left it open. False when no
// such dialog showed.
template <class D>
bool WhileModal(const std::function<void(D&)>& body, const std::function<void()>& action) {
    // Polls every 10 ms for the active modal widget. The timer fires inside the nested event loop
    // that action() enters when it opens a modal dialog, so body runs while that dialog's exec()
    // is still blocking. ran keeps body to a single call.
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog || ran) return;
        ran = true;
        // Stopped before body because body waits with qWait and QTRY macros, which spin the event
        // loop and would fire this timer again.
        poll.stop();
        body(*dialog);
        // Rejecting a dialog the body left open ends its exec(), so action() can return. A body
        // that fails a QVERIFY returns early from the lambda and still reaches this line.
        if (dialog->isVisible()) dialog->done(QDialog::Rejected);
    });
    poll.start();
    // Blocks while the dialog is modal. If no dialog of type D opens, action() returns at once and
    // the result stays false.
    action();
    return ran;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    // Reads the whole file as bytes. A file that does not exist yet reads as an empty string,
    // which WaitForPid turns into a pid of 0.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Running and not a zombie.
bool Alive(pid_t pid) {
    // Once the process has ended and been reaped, /proc/<pid>/stat is missing and the result is
    // false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The state letter follows the command name. That name sits in parentheses and may itself
    // contain ')', so the last one is used. In "1234 (runner.sh) S 1 ..." the ')' is at index 15
    // and line[17] is 'S'.
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

void Touch(const std::string& path) {
    // Creates an empty file, or truncates an existing one. The runner script only tests that the
    // name exists.
    std::ofstream(path) << "";
}

QString Hex(uint32_t value) {
    // Uppercase hex with no padding, matching the PID text the dialog shows: 4660 gives "1234" and
    // 255 gives "FF".
    return QString::number(value, 16).toUpper();
}

}  // namespace

class ToolsRunTest : public QObject {
    Q_OBJECT

  private:
    // Holds every file a test writes; resetting it in cleanup deletes them all.
    std::unique_ptr<QTemporaryDir> folder;  // fresh for every test
    // files holds the paths handed to open dialogs, and shown records each message box with its
    // text and icon.
    std::unique_ptr<platform::ScriptedUi> ui;
    std::unique_ptr<Tevo_frm> form;

    Tdocinfo& Doc() { return form->Document(); }
    QString Folder() const { return folder->path(); }
    std::string Path(const char* name) const { return folder->filePath(name).toStdString(); }

    // Copies the sample program into the folder and opens it there through
    // the open dialog, as the test run wants.
    std::string OpenCopy(const char* name) {
        // The suffix of the name decides how the document is treated, so the tests pass
        // "Sample.EXE", "sample.dll" and a bare "exe". The path pushed onto ui->files is what the
        // open action receives in place of a real file dialog.
        const std::string path = Path(name);
        fs::copy_file(std::string(EVO_FIXTURE_DIR) + "/console.exe", path,
                      fs::copy_options::overwrite_existing);
        ui->files.push_back(path);
        form->DoAction(FUNC_OPEN_FILE);
        return path;
    }
    // The script gets the program path as $1, because WaitForPid reads program + ".pid". It writes
    // its own pid there, loops every 20 ms until program + ".stop" exists, then exits with 3.
    // EVO_PE_RUNNER is overwritten on each call, and cleanup unsets it.
    void UseScriptRunner() {
        const std::string runner = Path("runner.sh");
        std::ofstream(runner) << "#!/bin/sh\n"
                                 "echo $$ > \"$1.pid\"\n"
                                 "while [ ! -e \"$1.stop\" ]; do sleep 0.02; done\n"
                                 "exit 3\n";
        ::chmod(runner.c_str(), 0755);
        ::setenv("EVO_PE_RUNNER", runner.c_str(), 1);
    }
    // Test-run programs in the folder.
    QStringList Programs() const {
        // Matches generated test-run names: one or more digits, then at least one digit or
        // uppercase hex letter, then ".exe". Sample.exe, runner.sh and the .pid and .stop markers
        // do not match. QDir::Files leaves out the tmp and data subfolders.
        return QDir(Folder())
            .entryList(QDir::Files)
            .filter(QRegularExpression(QStringLiteral("^[0-9]+[0-9A-F]+\\.exe$")));
    }
    // Polls up to 500 times at 10 ms, about five seconds, for the script to write its pid. An
    // empty or half-written file parses as 0 and means keep waiting. Returns 0 on timeout.
    static pid_t WaitForPid(const std::string& program) {
        for (int i = 0; i < 500; ++i) {
            const int pid = std::atoi(ReadText(program + ".pid").c_str());
            if (pid > 0) return pid;
            QTest::qWait(10);
        }
        return 0;
    }
    // Ticks by hand until the dialog shows the process ended.
    static bool TickUntilTerminated(TTestRunFrm& d) {
        // Calls the timer slot directly because every caller has stopped Timer1. It has the same
        // five-second bound as WaitForPid.
        for (int i = 0; i < 500; ++i) {
            d.Timer1Timer();
            if (d.CurrentStatus->text().endsWith(QLatin1String(" Status: Terminated"))) return true;
            QTest::qWait(10);
        }
        return false;
    }

  private slots:
    void init() {
        // A new folder per test keeps one test's generated programs and marker files out of the
        // next.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        ui = std::make_unique<platform::ScriptedUi>();
        // ScriptedUi serves both service slots. The save prompt always answers No, so replacing or
        // closing a document never waits on a question.
        WindowServices services{*ui, *ui, [](const std::string&) { return SaveAnswer::No; }};
        // The fixture program is passed as a start file, so a document is already open before any
        // test acts. onlyAnExeDocumentRuns relies on this.
        form = std::make_unique<Tevo_frm>(
            services,
            StartOptions{EVO2_PROGRAM_DIR, {std::string(EVO_FIXTURE_DIR) + "/console.exe"}});
        form->show();
        // Actions are triggered only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() {
        // Cleared first so the form is torn down with no unsaved change pending, whatever a test
        // did to the image.
        Doc().Modified = false;
        form.reset();
        ::unsetenv("EVO_PE_RUNNER");
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("TMPDIR");
        // Reset after the form, since the documents the tests open live inside this folder.
        folder.reset();
    }

    // --- Test run -------------------------------------------------------------

    void runsUntilTheProcessEndsThenRemovesItsProgram() {
        // The uppercase suffix checks that "EXE" counts as an executable.
        OpenCopy("Sample.EXE");
        UseScriptRunner();
        // This serialized image is the exact byte content the test run must write into its program
        // file.
        std::vector<uint8_t> image;
        QCOMPARE(int(Doc().Pe().Serialize(image)), int(PE::PEStatus::None));
        std::string program;
        QStringList statuses;
        bool presentWhenTerminated = false;
        const bool shown = WhileModal<TTestRunFrm>(
            [&](TTestRunFrm& d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("Test Run"));
                // A one-second timer drives the status updates, so the first change comes about a
                // second after the dialog shows.
                QCOMPARE(d.Timer1->interval(), 1000);
                QVERIFY(d.Timer1->isActive());
                program = d.ExeName->text().toStdString();
                QCOMPARE(QString::fromStdString(fs::path(program).parent_path().string()),
                         Folder());
                // Exactly one generated program exists, and it sits in the document's folder.
                QCOMPARE(Programs(),
                         QStringList{QString::fromStdString(fs::path(program).filename())});
                const std::string written = ReadText(program);
                QVERIFY(written == std::string(image.begin(), image.end()));
                const pid_t pid = WaitForPid(program);
                QVERIFY(pid > 0);
                // Before the first tick the status holds only the PID and the process handle, with
                // no "Status" part.
                QVERIFY(d.CurrentStatus->text().startsWith(
                    QStringLiteral("PID: %1 hProcess: ").arg(Hex(uint32_t(pid)))));
                statuses << d.CurrentStatus->text();
                // Records every later status. presentWhenTerminated captures whether the program
                // file still existed when the status turned to Terminated, which shows the file is
                // removed only after that status appears.
                connect(d.CurrentStatus, &QLineEdit::textChanged, [&](const QString& text) {
                    statuses << text;
                    if (text.endsWith(QLatin1String("Terminated")))
                        presentWhenTerminated = fs::exists(program);
                });
                // Waits up to 3 s for the first real tick, which adds " Status: Running".
                QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 2, 3000);
                // The script sees the marker and exits. The dialog then shows Terminated, deletes
                // its program and closes itself within 5 s.
                Touch(program + ".stop");
                QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 5000);
            },
            [&] { form->DoAction(FUNC_TEST_RUN_FILE); });
        QVERIFY(shown);
        // There are three statuses in all: the initial text, then that text with " Status:
        // Running", then with " Status: Terminated".
        QCOMPARE(statuses.size(), 3);
        QVERIFY(!statuses[0].contains(QLatin1String("Status")));
        QCOMPARE(statuses[1], statuses[0] + QStringLiteral(" Status: Running"));
        QCOMPARE(statuses[2], statuses[0] + QStringLiteral(" Status: Terminated"));
        QVERIFY(presentWhenTerminated);
        QVERIFY(!fs::exists(program));
        QVERIFY(Programs().isEmpty());
        // No message box appears at any point on the normal path.
        QVERIFY(ui->shown.empty());
    }

    void terminateEndsTheProcessAndARepeatSaysItHadExited() {
        OpenCopy("Sample.exe");
        UseScriptRunner();
        std::string program;
        pid_t pid = 0;
        QVERIFY(WhileModal<TTestRunFrm>(
            [&](TTestRunFrm& d) {
                // With the timer stopped, each status update comes from an explicit Timer1Timer
                // call, so every step can be checked in order.
                d.Timer1->stop();  // ticked by hand
                program = d.ExeName->text().toStdString();
                pid = WaitForPid(program);
                QVERIFY(pid > 0);
                d.Timer1Timer();
                QVERIFY(d.CurrentStatus->text().endsWith(QLatin1String(" Status: Running")));
                // Terminate ends the running script without any box.
                QTest::mouseClick(d.TerminateProcessBtn, Qt::LeftButton);
                QVERIFY(TickUntilTerminated(d));
                QVERIFY(ui->shown.empty());
                // A second Terminate on a process that has already exited shows one error box. It
                // leaves the dialog open and the program in place.
                QTest::mouseClick(d.TerminateProcessBtn, Qt::LeftButton);
                QCOMPARE(ui->shown.size(), size_t(1));
                QVERIFY(d.isVisible());
                QVERIFY(fs::exists(program));
                // The tick after Terminated closes the dialog, and Programs() below shows that the
                // program went with it.
                d.Timer1Timer();
                QVERIFY(!d.isVisible());
            },
            [&] { form->DoAction(FUNC_TEST_RUN_FILE); }));
        QCOMPARE(ui->shown[0].text,
                 std::string("Terminate process failed - process already exited?"));
        QCOMPARE(int(ui->shown[0].icon), int(platform::MessageIcon::Error));
        QVERIFY(!Alive(pid));
        QVERIFY(Programs().isEmpty());
    }

    // Delete is refused with a box while the process runs, keeping both the dialog and the file.
    // Once the process has ended, the same button removes the file, and the next tick closes the
    // dialog.
    void deleteIsRefusedWhileTheProcessRuns() {
        OpenCopy("Sample.exe");
        UseScriptRunner();
        std::string program;
        QVERIFY(WhileModal<TTestRunFrm>(
            [&](TTestRunFrm& d) {
                d.Timer1->stop();
                program = d.ExeName->text().toStdString();
                QVERIFY(WaitForPid(program) > 0);
                QTest::mouseClick(d.DeleteTempFileBtn, Qt::LeftButton);
                QCOMPARE(ui->LastText(), std::string("Delete failed - process still running?"));
                QVERIFY(d.isVisible());
                QVERIFY(fs::exists(program));
                Touch(program + ".stop");
                QVERIFY(TickUntilTerminated(d));
                QTest::mouseClick(d.DeleteTempFileBtn, Qt::LeftButton);
                QVERIFY(!fs::exists(program));
                d.Timer1Timer();
                QVERIFY(!d.isVisible());
            },
            [&] { form->DoAction(FUNC_TEST_RUN_FILE); }));
        // Only the refusal produced a box; the later delete succeeded silently.
        QCOMPARE(ui->shown.size(), size_t(1));
    }

    // HideThisDialogBtn closes the dialog and stops its timer, leaving the process and its program
    // behind.
    void ignoreLeavesTheProcessAndTheNextRunStartsAfresh() {
        OpenCopy("Sample.exe");
        UseScriptRunner();
        std::string first, second;
        pid_t firstPid = 0;
        QVERIFY(WhileModal<TTestRunFrm>(
            [&](TTestRunFrm& d) {
                first = d.ExeName->text().toStdString();
                firstPid = WaitForPid(first);
                QTest::mouseClick(d.HideThisDialogBtn, Qt::LeftButton);
                QVERIFY(!d.isVisible());
                QVERIFY(!d.Timer1->isActive());
            },
            [&] { form->DoAction(FUNC_TEST_RUN_FILE); }));
        QVERIFY(firstPid > 0);
        QVERIFY(Alive(firstPid));
        QVERIFY(fs::exists(first));

        // A second run gets a fresh program name and runs independently of the ignored process.
        QVERIFY(WhileModal<TTestRunFrm>(
            [&](TTestRunFrm& d) {
                d.Timer1->stop();
                second = d.ExeName->text().toStdString();
                QVERIFY(second != first);
                QVERIFY(WaitForPid(second) > 0);
                d.Timer1Timer();
                QVERIFY(d.CurrentStatus->text().endsWith(QLatin1String(" Status: Running")));
                Touch(second + ".stop");
                QVERIFY(TickUntilTerminated(d));
                d.Timer1Timer();
                QVERIFY(!d.isVisible());
            },
            [&] { form->DoAction(FUNC_TEST_RUN_FILE); }));
        QVERIFY(!fs::exists(second));
        // Finishing the second run removes only its own program.
        QVERIFY(fs::exists(first));
        // The ignored process ends on its own; its program stays.
        Touch(first + ".stop");
        QTRY_VERIFY(!Alive(firstPid));
        // Nothing watches the ignored process, so its program stays after it ends. Its .pid and
        // .stop markers do not match Programs().
        QCOMPARE(Programs(), QStringList{QString::fromStdString(fs::path(first).filename())});
        QVERIFY(ui->shown.empty());
    }

    void onlyAnExeDocumentRuns() {
        UseScriptRunner();
        // True when triggering the test run opens no dialog; the body fails the test if one shows.
        auto noDialog = [&] {
            return !WhileModal<TTestRunFrm>([](TTestRunFrm&) { QFAIL("a test run started"); },
                                            [&] { form->DoAction(FUNC_TEST_RUN_FILE); });
        };
        // Loaded from the command line, the document's own file runs all the
        // same; "Ignore Process" leaves its program, removed here.
        std::string program;
        // Runs the document loaded at start and then ignores it. Its process is stopped and its
        // files are removed by hand below.
        QVERIFY(WhileModal<TTestRunFrm>(
            [&](TTestRunFrm& d) {
                program = d.ExeName->text().toStdString();
                QTest::mouseClick(d.HideThisDialogBtn, Qt::LeftButton);
            },
            [&] { form->DoAction(FUNC_TEST_RUN_FILE); }));
        QVERIFY(!program.empty());
        Touch(program + ".stop");
        // WaitForPid rereads the pid file, and QTRY_VERIFY keeps checking until that process is
        // gone.
        QTRY_VERIFY_WITH_TIMEOUT(!Alive(WaitForPid(program)), 5000);
        // No dialog removes an ignored run's files, so the program and the script's two markers
        // are deleted here. fs::remove on a missing path just returns false.
        for (const char* suffix : {"", ".stop", ".pid"}) fs::remove(program + suffix);
        // A .dll suffix, and a name with no suffix, both open no test-run dialog and show no box.
        OpenCopy("sample.dll");
        QVERIFY(noDialog());
        OpenCopy("exe");
        QVERIFY(noDialog());
        QVERIFY(ui->shown.empty());
        QVERIFY(Programs().isEmpty());
    }

    void failuresGiveTheirBoxesAndLeaveNoProgram() {
        const std::string tmp = Path("tmp");
        // TMPDIR points into the folder, so any temporary file the run leaves can be found at the
        // end.
        fs::create_directory(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        OpenCopy("Sample.exe");
        ::setenv("EVO_PE_RUNNER", Path("no-such-runner").c_str(), 1);
        auto noDialog = [&] {
            return !WhileModal<TTestRunFrm>([](TTestRunFrm&) { QFAIL("a test run started"); },
                                            [&] { form->DoAction(FUNC_TEST_RUN_FILE); });
        };
        QVERIFY(noDialog());
        // One error box is shown, and the program written for the failed start is gone again.
        QCOMPARE(ui->shown.size(), size_t(1));
        QCOMPARE(ui->shown[0].text, std::string("Failed to execute modified file!"));
        QCOMPARE(int(ui->shown[0].icon), int(platform::MessageIcon::Error));
        QVERIFY(Programs().isEmpty());

        UseScriptRunner();
        // A file alignment of 3 makes writing the image fail, which gives the "Could not save
        // file" box instead of a run.
        Doc().Pe().Headers().Nt().OptionalHeader.FileAlignment = 3;
        QVERIFY(noDialog());
        QCOMPARE(ui->shown.size(), size_t(2));
        QCOMPARE(ui->shown[1].text, std::string("Could not save file"));
        QCOMPARE(int(ui->shown[1].icon), int(platform::MessageIcon::Error));
        QVERIFY(Programs().isEmpty());
        // Neither failure leaves anything in the temporary folder.
        QVERIFY(fs::is_empty(tmp));
    }

    // --- Shell registration ---------------------------------------------------

    void shellRegistrationWritesAndRemovesTheEntry() {
        // XDG_DATA_HOME redirects the desktop entry into the test folder.
        const std::string data = Path("data");
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        const std::vector<std::string> exeTypes = platform::MimeTypesOfSuffix("EXE");
        // The expected MimeType line is built from the system MIME lookup, so this check needs
        // that database to know .exe.
        QVERIFY2(!exeTypes.empty(), "the MIME database knows no type for .exe");
        const std::string entry = data + "/applications/evo2-open-in-evo.desktop";
        QVERIFY(WhileModal<TfrmRegShellExt>(
            [&](TfrmRegShellExt& d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("EVO Shell Extensions"));
                QStringList labels;
                // findChildren returns the labels in creation order, and this comparison depends
                // on that.
                for (QLabel* label : d.findChildren<QLabel*>()) labels << label->text();
                QCOMPARE(labels, (QStringList{"Choose the file extensions to handle on ",
                                              "the context menu of Explorer:"}));
                QStringList boxes;
                // All four boxes start unchecked while the fresh data folder holds no entry.
                for (QCheckBox* box : {d.execb, d.dllcb, d.scrcb, d.ocxcb}) {
                    boxes << box->text();
                    QVERIFY(!box->isChecked());
                }
                QCOMPARE(boxes, (QStringList{"EXE", "DLL", "SCR", "OCX"}));
                QCOMPARE(d.Button1->text(), QStringLiteral("Apply"));
                // Checking EXE and applying writes the entry and closes the dialog.
                d.execb->setChecked(true);
                QTest::mouseClick(d.Button1, Qt::LeftButton);
                QVERIFY(!d.isVisible());
            },
            [&] { form->DoAction(FUNC_REGSHELLEXT); }));
        const std::string text = ReadText(entry);
        std::string types;
        // Each type is followed by ';', in lookup order: types "a/x" and "b/y" give
        // "MimeType=a/x;b/y;".
        for (const std::string& type : exeTypes) types += type + ";";
        QVERIFY(text.find("\nMimeType=" + types + "\n") != std::string::npos);
        // The entry launches the running binary, quoted, with the chosen file passed as %f.
        const std::string exec =
            "\nExec=\"" + QCoreApplication::applicationFilePath().toStdString() + "\" %f\n";
        QVERIFY(text.find(exec) != std::string::npos);
        QVERIFY(text.find("\nName=Open in EVO\n") != std::string::npos);

        // Applying in this second opening, without touching any box, leaves no entry file.
        QVERIFY(WhileModal<TfrmRegShellExt>(
            [&](TfrmRegShellExt& d) { QTest::mouseClick(d.Button1, Qt::LeftButton); },
            [&] { form->DoAction(FUNC_REGSHELLEXT); }));
        QVERIFY(!fs::exists(entry));
        QVERIFY(ui->shown.empty());
    }

    void shellRegistrationThatCannotWriteSaysSo() {
        const std::string data = Path("data");
        // A plain file named applications blocks creating that directory, so writing the entry
        // must fail.
        fs::create_directory(data);
        std::ofstream(data + "/applications") << "in the way";
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        QVERIFY(WhileModal<TfrmRegShellExt>(
            [&](TfrmRegShellExt& d) {
                d.execb->setChecked(true);
                QTest::mouseClick(d.Button1, Qt::LeftButton);
                QVERIFY(!d.isVisible());
            },
            [&] { form->DoAction(FUNC_REGSHELLEXT); }));
        QCOMPARE(ui->shown.size(), size_t(1));
        // The failure is reported with a single error box.
        QCOMPARE(ui->shown[0].text, std::string("Registry manipulation error. Operation aborted."));
        QCOMPARE(int(ui->shown[0].icon), int(platform::MessageIcon::Error));
        // The blocking file is left exactly as it was.
        QCOMPARE(ReadText(data + "/applications"), std::string("in the way"));
    }

    // --- Strings --------------------------------------------------------------

    void stringListFiltersAndMovesTheEditor() {
        // Set from the chosen row, then compared with the document cursor after the dialog has
        // gone.
        uint32_t va = 0;
        QVERIFY(WhileModal<TfrmViewAsciiStrings>(
            [&](TfrmViewAsciiStrings& d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("View ascii strings"));
                QCOMPARE(d.Strings->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                         QStringLiteral("VA"));
                QCOMPARE(d.Strings->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                         QStringLiteral("String"));
                QStringList groups;
                for (QGroupBox* group : d.findChildren<QGroupBox*>()) groups << group->title();
                QCOMPARE(groups, (QStringList{"References", "Text Search"}));
                QCOMPARE(d.FindAllRadio->text(), QStringLiteral("Find all"));
                QCOMPARE(d.CodeRelatedRadio->text(), QStringLiteral("Find code related"));
                // The defaults are all strings and a minimum length of 5.
                QVERIFY(d.FindAllRadio->isChecked());
                QCOMPARE(d.findChild<QLabel*>()->text(), QStringLiteral("Minimum string length:"));
                QCOMPARE(d.Edit1->text(), QStringLiteral("5"));

                // Returns the row whose String column equals the text exactly, or -1.
                auto rowOf = [&](const QString& text) {
                    for (int row = 0; row < d.Strings->rowCount(); ++row)
                        if (d.Strings->index(row, 1).data().toString() == text) return row;
                    return -1;
                };
                // A printf format the code pushes.
                const QString format = QStringLiteral("average %.3f");
                // Code-related filtering must show a strict subset that still holds the format
                // string.
                const int all = d.Strings->rowCount();
                QVERIFY(rowOf(format) >= 0);
                d.CodeRelatedRadio->click();
                const int related = d.Strings->rowCount();
                QVERIFY(related > 0 && related < all);
                QVERIFY(rowOf(format) >= 0);
                // "average %.3f" is 12 characters, so a minimum of 13 drops it. selectAll makes
                // the typed digits replace the old value.
                d.Edit1->selectAll();
                QTest::keyClicks(d.Edit1, "13");
                QCOMPARE(rowOf(format), -1);
                const int longer = d.Strings->rowCount();
                d.Edit1->selectAll();
                // An empty field keeps the previous filter rather than treating the length as 0.
                QTest::keyClick(d.Edit1, Qt::Key_Delete);
                QCOMPARE(d.Strings->rowCount(), longer);  // nothing typed: as it was
                // A minimum of 12 includes the format string again.
                QTest::keyClicks(d.Edit1, "12");
                const int row = rowOf(format);
                QVERIFY(row >= 0);

                const QModelIndex index = d.Strings->index(row, 0);
                va = d.Strings->At(row).va;
                // The VA column shows eight uppercase hex digits, zero-padded: 0x401000 shows as
                // "00401000".
                QCOMPARE(index.data().toString(),
                         QStringLiteral("%1").arg(va, 8, 16, QLatin1Char('0')).toUpper());
                // Scrolled into view first, so the centre of the rectangle lies on the viewport
                // and the clicks land on the row.
                d.ListView1->scrollTo(index);
                const QPoint at = d.ListView1->visualRect(index).center();
                // The click selects the row, and the double click moves the editor's cursor row to
                // that string's VA.
                QTest::mouseClick(d.ListView1->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(d.ListView1->viewport(), Qt::LeftButton, {}, at);
                QCOMPARE(Doc().RowAddress[Doc().CursorRow], va);
                // Escape closes the dialog. The cursor stays where the double click put it, and
                // the document is not modified.
                QTest::keyClick(&d, Qt::Key_Escape);
                QVERIFY(!d.isVisible());
            },
            [&] { form->DoAction(FUNC_VIEW_ASCII_STRINGS); }));
        QVERIFY(va != 0);
        QCOMPARE(Doc().RowAddress[Doc().CursorRow], va);
        QVERIFY(!Doc().Modified);
    }
};

}  // namespace evo2

QTEST_MAIN(evo2::ToolsRunTest)
#include "tools_run_test.moc"
