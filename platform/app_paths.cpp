/*
 * Returns the program's own location from Qt and per-user folders from XDG variables, using the
 * home-folder defaults when a variable is empty; EVO_CONFIG_DIR, when set, replaces the whole
 * settings path, with no "/EVO" appended.
 */
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace platform {

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

QString ProgramPath() {
    return QCoreApplication::applicationFilePath();
}

QString DataHome() {
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty()) xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return xdg;
}

QString ConfigDir() {
    QString override = qEnvironmentVariable("EVO_CONFIG_DIR");
    if (!override.isEmpty()) return override;
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (xdg.isEmpty()) xdg = QDir::homePath() + QStringLiteral("/.config");
    return xdg + QStringLiteral("/EVO");
}

}  // namespace platform
