#include "platform/process.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace platform {

std::optional<EditorCommand> EditorFromEnvironment(const QProcessEnvironment& env,
                                                   const QString& path) {
    for (const char* name : {"VISUAL", "EDITOR"}) {
        QStringList words = QProcess::splitCommand(env.value(QString::fromLatin1(name)));
        if (words.isEmpty() || words.front().isEmpty()) continue;
        EditorCommand command{words.takeFirst(), words};
        command.arguments << path;
        return command;
    }
    return std::nullopt;
}

bool StartEditor(const QString& path) {
    if (auto command = EditorFromEnvironment(QProcessEnvironment::systemEnvironment(), path))
        return QProcess::startDetached(command->program, command->arguments);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace platform
