/*
 * Shows the "EVO Shell Extensions" dialog, one check box per offered extension, and applies the
 * choice to the desktop entry. DesktopShellPlace wires the platform's data folder, program path,
 * MIME lookup and database update into a ShellRegistrationPlace. Apply hands the boxes' states to
 * ApplyShellRegistration, then reports an error or tells the desktop about a change.
 */
#include "evo2/tools/shell_entry_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/app_paths.h"
#include "platform/file_types.h"

namespace evo2 {

ShellRegistrationPlace DesktopShellPlace() {
    // The MIME lookup and the desktop database update are wrapped in lambdas so the dialog only
    // sees std::function values.
    return {platform::DataHome().toStdString(), platform::ProgramPath().toStdString(),
            [](const std::string& extension) { return platform::MimeTypesOfSuffix(extension); },
            [](const std::string& folder) { platform::UpdateDesktopDatabase(folder); }};
}

TfrmRegShellExt::TfrmRegShellExt(ShellRegistrationPlace place, platform::Messages& messages,
                                 QWidget* parent)
    : QDialog(parent), place_(std::move(place)), messages_(messages) {
    setWindowTitle(QStringLiteral("EVO Shell Extensions"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Choose the file extensions to handle on "), this));
    column->addWidget(new QLabel(QStringLiteral("the context menu of Explorer:"), this));
    auto* boxes = new QHBoxLayout;
    // The boxes are made in the order of kShellExtensions, and Button1Click reads them in the same
    // order, so both lists must change together.
    QCheckBox** controls[] = {&execb, &dllcb, &scrcb, &ocxcb};
    for (size_t i = 0; i < kShellExtensions.size(); ++i) {
        // Unchecked at start: what is registered now is not read.
        *controls[i] = new QCheckBox(QString::fromLatin1(kShellExtensions[i]), this);
        boxes->addWidget(*controls[i]);
    }
    boxes->addStretch(1);
    column->addLayout(boxes);
    Button1 = new QPushButton(QStringLiteral("Apply"), this);
    column->addWidget(Button1, 0, Qt::AlignRight);
    // The fixed size constraint keeps the dialog at its layout's size and stops it from being
    // resized.
    column->setSizeConstraint(QLayout::SetFixedSize);
    connect(Button1, &QPushButton::clicked, this, &TfrmRegShellExt::Button1Click);
}

void TfrmRegShellExt::Button1Click() {
    const std::array<bool, kShellExtensions.size()> checked = {
        execb->isChecked(), dllcb->isChecked(), scrcb->isChecked(), ocxcb->isChecked()};
    ShellApplyResult result =
        ApplyShellRegistration(place_.dataHome, place_.program, checked, place_.typesOf);
    // On failure only the error message is shown; the desktop is told of the folder only when a
    // file was written or removed.
    if (!result.ok)
        messages_.Show(platform::MessageIcon::Error,
                       "Registry manipulation error. Operation aborted.");
    else if (result.changed && place_.entriesChanged)
        place_.entriesChanged(
            std::filesystem::path(ShellEntryPath(place_.dataHome)).parent_path().string());
    // The dialog closes after Apply whether it worked or not.
    accept();
}

void RegisterShellExtensions(QWidget* parent, platform::Messages& messages) {
    // The dialog runs modally on the stack, so it is gone when this returns.
    TfrmRegShellExt dialog(DesktopShellPlace(), messages, parent);
    dialog.exec();
}

}  // namespace evo2
