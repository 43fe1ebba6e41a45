/*
 * Implements the platform message and dialog interfaces with modal Qt boxes parented to `parent_`
 * and titled `title_`, turning each answer back into std::string or std::optional. The open and
 * save choosers share StartFolder and NoteFolder, which read and write the last chosen folder
 * under one key of the optional store, so a choice in one chooser sets where the next one starts.
 * Without a store, every chooser starts in the current directory. Paths cross between QString and
 * std::string through QFile's local 8-bit file name encoding.
 */
#include "ui_qt/qt_ui.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace ui_qt {

// Labels and patterns are taken in pairs, and a trailing label without patterns is dropped:
// "Text|*.txt;*.log|Odd" gives "Text (*.txt *.log)". An empty filter gives an empty string.
QString QtFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split(QChar('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") +
                       QString(parts[i + 1]).replace(QChar(';'), QChar(' ')) + QChar(')');
    return filters.join(QStringLiteral(";;"));
}

void QtUi::Show(platform::MessageIcon icon, const std::string& text) {
    QMessageBox::Icon kind = QMessageBox::NoIcon;
    switch (icon) {
        case platform::MessageIcon::None:
            break;
        case platform::MessageIcon::Error:
            kind = QMessageBox::Critical;
            break;
        case platform::MessageIcon::Warning:
            kind = QMessageBox::Warning;
            break;
        case platform::MessageIcon::Information:
            kind = QMessageBox::Information;
            break;
    }
    // The box is a local object, and exec blocks until the user presses Ok or closes it.
    QMessageBox box(kind, title_, QString::fromStdString(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtUi::AskYesNo(const std::string& text) {
    return QMessageBox::question(parent_, title_, QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<bool> QtUi::AskYesNoCancel(const std::string& text) {
    // Escape and the close button give Cancel, never No.
    QMessageBox::StandardButton answer =
        QMessageBox::question(parent_, title_, QString::fromStdString(text),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) return true;
    if (answer == QMessageBox::No) return false;
    return std::nullopt;
}

namespace {
// All remembered folders go under this one key as the value "Last".
constexpr const char* kFolderKey = "\\Software\\EVO\\Folders";
}  // namespace

QString QtUi::StartFolder() const {
    if (store_) {
        if (auto folder = store_->ReadString(kFolderKey, "Last")) {
            QString path = QFile::decodeName(QByteArray::fromStdString(*folder));
            // A remembered folder that has since been removed is ignored, and the chooser falls
            // back to the current directory.
            if (QDir(path).exists()) return path;
        }
    }
    return QDir::currentPath();
}

void QtUi::NoteFolder(const QString& file) {
    // If the key cannot be created, the folder is silently not remembered.
    if (!store_ || !store_->CreateKey(kFolderKey)) return;
    store_->WriteString(kFolderKey, "Last",
                        QFile::encodeName(QFileInfo(file).absolutePath()).toStdString());
}

std::optional<std::string> QtUi::OpenFile(const std::string& title, const std::string& filter) {
    QString name = QFileDialog::getOpenFileName(parent_, QString::fromStdString(title),
                                                StartFolder(), QtFilter(filter));
    // Qt returns an empty name when the chooser is cancelled.
    if (name.isEmpty()) return std::nullopt;
    NoteFolder(name);
    return QFile::encodeName(name).toStdString();
}

std::optional<std::string> QtUi::SaveFile(const std::string& title, const std::string& filter,
                                          const std::string& initialPath) {
    // A caller's initialPath takes precedence over the remembered folder.
    QString start = initialPath.empty() ? StartFolder()
                                        : QFile::decodeName(QByteArray::fromStdString(initialPath));
    QString name = QFileDialog::getSaveFileName(parent_, QString::fromStdString(title), start,
                                                QtFilter(filter));
    if (name.isEmpty()) return std::nullopt;
    NoteFolder(name);
    return QFile::encodeName(name).toStdString();
}

std::optional<std::string> QtUi::InputText(const std::string& title, const std::string& prompt,
                                           const std::string& initial) {
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(QString::fromStdString(title));
    // A box without a prompt shows its title as the prompt too: the window
    // manager's title font and buttons may still cut the title short.
    dialog.setLabelText(QString::fromStdString(prompt.empty() ? title : prompt));
    dialog.setTextValue(QString::fromStdString(initial));
    // The box is sized for its (often empty) prompt; the window manager
    // would cut the title short. Room for it beside the frame's buttons:
    dialog.setMinimumWidth(dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) +
                           dialog.fontMetrics().height() * 10);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The text comes back as UTF-8, whereas the file choosers return paths in the local file name
    // encoding.
    return dialog.textValue().toStdString();
}

}  // namespace ui_qt
