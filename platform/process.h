// Starting the user's text editor on a file, without a shell.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

struct EditorCommand {
    QString program;
    QStringList arguments;  // the file path is the last one, as one argument
};

// $VISUAL, else $EDITOR, split into words the way QProcess splits a command
// line (quotes group, nothing is expanded); nullopt when neither gives one.
std::optional<EditorCommand> EditorFromEnvironment(const QProcessEnvironment& env,
                                                   const QString& path);

// Starts the editor detached, or opens the file with the desktop's default
// application when no editor is configured. False when nothing started.
bool StartEditor(const QString& path);

}  // namespace platform
