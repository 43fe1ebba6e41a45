// evo1: the tabbed patcher dialog.
#include <QApplication>
#include <QFile>

#include "evo1/tform1.h"
#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system_clipboard.h"
#include "ui_qt/qt_ui.h"

namespace {

constexpr const char* kHelp =
    "usage: evo1 [FILE]\n"
    "The patcher dialog of EVO. Opcode Generator: assembles 32-bit x86 instructions\n"
    "one after another from a start address and collects their bytes. File Editor:\n"
    "lists and patches the code of a 32-bit PE file (FILE, when given, is opened at\n"
    "start), replays patch scripts and shows its strings, imports and headers.\n"
    "\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Scripts are kept in $XDG_CONFIG_HOME/EVO/ (EVO_CONFIG_DIR overrides it).\n";

}  // namespace

int main(int argc, char** argv) {
    // When the option helper returns a status, the program exits with it before any Qt object is
    // built.
    if (auto status = platform::AnswerInfoOption(argc, argv, "evo1", kHelp)) return *status;
    QApplication app(argc, argv);
    ui_qt::QtUi ui(QStringLiteral("EVO 1.2"));
    platform::SystemClipboard clipboard;
    platform::Registry registry;
    // The UI object fills two service slots. The last slot is a callback that starts an external
    // editor on a path.
    evo1::TForm1 form(evo1::Services{ui, ui, clipboard, registry, [](const QString& path) {
                                         return platform::StartEditor(path);
                                     }});
    ui.SetParent(&form);
    // These calls run after the form exists, because they hand the form and the registry to the
    // UI.
    ui.RememberFolders(&registry);
    // The file named on the command line is opened as the Open button would,
    // over the window already shown.
    form.show();
    // QApplication takes argc by reference and removes its own options, so this checks what is
    // left. Only the first remaining argument is opened.
    if (argc > 1) form.OpenAtStart(QFile::encodeName(app.arguments().at(1)).toStdString());
    return app.exec();
}
