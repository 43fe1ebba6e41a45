// evo2: the full-window PE editor.
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "evo2/window/main_window.h"
#include "platform/app_paths.h"
#include "platform/command_line.h"
#include "platform/registry.h"
#include "ui_qt/qt_ui.h"

namespace {

// An exception that escapes an event is shown, and the window keeps running.
class EvoApplication : public QApplication {
  public:
    using QApplication::QApplication;
    // Catching here stops an exception thrown by a handler from unwinding through Qt's event loop.
    // The event then counts as not handled (false) and the loop keeps going.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            Report(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            // An exception that is not a std::exception carries no text, so the box shows only its
            // title.
            Report(QString());
        }
        return false;
    }
    static void Report(const QString& text) {
        QMessageBox::critical(nullptr, QStringLiteral("EVO 2.0"), text);
    }
};

constexpr const char* kHelp =
    "usage: evo2 [FILE]\n"
    "The full-window PE editor of EVO: shows a 32-bit PE image as disassembly or\n"
    "hexadecimal rows, rewrites instructions in place, copies and pastes blocks with\n"
    "relocation, finds instructions, keeps bookmarks, names the compiler or packer,\n"
    "builds new images, edits header flags and test-runs the patched image (under\n"
    "Wine). FILE is opened at start; without it the default.exe beside the program.\n"
    "\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Menus, toolbar, colours and keys come from evo.cfg beside the program;\n"
    "bookmarks are kept in $XDG_CONFIG_HOME/EVO/ (EVO_CONFIG_DIR overrides it).\n";

}  // namespace

int main(int argc, char** argv) {
    // Help and version are answered before any QApplication exists, so they need no display. A
    // returned status becomes the exit code.
    if (auto status = platform::AnswerInfoOption(argc, argv, "evo2", kHelp)) return *status;
    EvoApplication app(argc, argv);
    try {
        evo2::StartOptions options;
        // The working directory stays where the user started the program (a
        // test run starts its child there); the shipped files are found in
        // the program's folder by path, so an installed, read-only copy works.
        options.programFolder = QFile::encodeName(platform::ProgramFolder()).toStdString();
        // Each argument is made absolute against the starting directory before the window sees it.
        // For example, "a.exe" started in /home/u becomes /home/u/a.exe, and encodeName gives it
        // back in the local 8-bit file-name form.
        for (int i = 1; i < argc; ++i)
            options.arguments.push_back(
                QFile::encodeName(QFileInfo(QFile::decodeName(argv[i])).absoluteFilePath())
                    .toStdString());
        ui_qt::QtUi ui(QStringLiteral("EVO 2.0"));
        auto askSave = [](const std::string& question) {
            QMessageBox::StandardButton answer =
                QMessageBox::question(QApplication::activeWindow(), QStringLiteral("EVO 2.0"),
                                      QString::fromStdString(question),
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Yes and No map to themselves, and any other button becomes Cancel.
            return answer == QMessageBox::Yes  ? evo2::SaveAnswer::Yes
                   : answer == QMessageBox::No ? evo2::SaveAnswer::No
                                               : evo2::SaveAnswer::Cancel;
        };
        platform::Registry registry;
        evo2::Tevo_frm form(evo2::WindowServices{ui, ui, askSave, &registry}, options);
        // An image named in the configuration that cannot be read stops start-up with exit code 1,
        // before the window is shown.
        if (form.ConfigurationStatus() == evo2::ConfigStatus::ImageFailed) {
            EvoApplication::Report(
                QStringLiteral("Cannot load the image %1")
                    .arg(QString::fromStdString(form.Configuration().FailedImage())));
            return 1;
        }
        // The form becomes the parent of the dialogs ui shows only once it exists; this is done
        // before it is shown.
        ui.SetParent(&form);
        form.show();
        return app.exec();
    } catch (const std::exception& e) {
        EvoApplication::Report(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        EvoApplication::Report(QString());
    }
    return 1;
}
