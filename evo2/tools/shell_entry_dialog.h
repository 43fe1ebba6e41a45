// "EVO Shell Extensions": offers "Open in EVO" in the file manager for the
// checked executable extensions.
#pragma once

#include <QDialog>
#include <string>

#include "evo2/tools/shell_entry.h"
#include "platform/messages.h"

class QCheckBox;
class QPushButton;

namespace evo2 {

// Where the entry goes, what it starts and how types are found.
struct ShellRegistrationPlace {
    std::string dataHome;
    std::string program;
    MimeTypesOf typesOf;
    // Tells the desktop that entries in the folder changed.
    std::function<void(const std::string& folder)> entriesChanged;
};

// This user's desktop: $XDG_DATA_HOME, this evo2, the shared MIME database.
ShellRegistrationPlace DesktopShellPlace();

class TfrmRegShellExt : public QDialog {
    Q_OBJECT

  public:
    TfrmRegShellExt(ShellRegistrationPlace place, platform::Messages& messages, QWidget* parent);

    void Button1Click();

    QCheckBox* execb = nullptr;
    QCheckBox* dllcb = nullptr;
    QCheckBox* scrcb = nullptr;
    QCheckBox* ocxcb = nullptr;
    QPushButton* Button1 = nullptr;

  private:
    ShellRegistrationPlace place_;
    platform::Messages& messages_;
};

// FUNC_REGSHELLEXT.
void RegisterShellExtensions(QWidget* parent, platform::Messages& messages);

}  // namespace evo2
