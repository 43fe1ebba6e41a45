#include "platform/file_types.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

std::vector<std::string> MimeTypesOfSuffix(const std::string& suffix) {
    std::vector<std::string> types;
    // The database matches patterns case-insensitively unless one says
    // otherwise, so the lower-case name stands for every spelling.
    const QString name = QStringLiteral("file.") + QString::fromStdString(suffix).toLower();
    for (const QMimeType& type : QMimeDatabase().mimeTypesForFileName(name))
        types.push_back(type.name().toStdString());
    return types;
}

void UpdateDesktopDatabase(const std::string& folder) {
    const QString program =
        QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (program.isEmpty()) return;
    QProcess::startDetached(program, {QString::fromStdString(folder)});
}

}  // namespace platform
