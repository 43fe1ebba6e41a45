// evo1: the tabbed patcher dialog.
#include <QApplication>
#include <QFile>

#include "evo1/tform1.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system_clipboard.h"
#include "ui_qt/qt_ui.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui_qt::QtUi ui(QStringLiteral("EVO 1.2"));
    platform::SystemClipboard clipboard;
    platform::Registry registry;
    evo1::TForm1 form(evo1::Services{ui, ui, clipboard, registry, [](const QString& path) {
                                         return platform::StartEditor(path);
                                     }});
    ui.SetParent(&form);
    ui.RememberFolders(&registry);
    // The file named on the command line is opened as the Open button would,
    // over the window already shown.
    form.show();
    if (argc > 1) form.OpenAtStart(QFile::encodeName(app.arguments().at(1)).toStdString());
    return app.exec();
}
