// evo1: the tabbed patcher dialog.
#include <QApplication>

#include "evo1/qt_services.h"
#include "evo1/tform1.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    evo1::QtUi ui(QStringLiteral("EVO 1.2"));
    platform::SystemClipboard clipboard;
    platform::Registry registry;
    evo1::TForm1 form(evo1::Services{ui, ui, clipboard, registry, platform::StartEditor});
    ui.SetParent(&form);
    form.show();
    return app.exec();
}
