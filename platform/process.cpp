#include "platform/process.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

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

EditorPlan PlanEditor(const QProcessEnvironment& env, const QString& path) {
    const QStringList folders =
        env.value(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    auto find = [&](const QString& name) {
        return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(name, folders);
    };
    EditorPlan plan;
    const QString opener = find(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        plan.tried << QStringLiteral("the desktop's opener (xdg-open): not found");
    else
        plan.commands.push_back({opener, {path}});

    auto editor = EditorFromEnvironment(env, path);
    if (!editor) {
        plan.tried << QStringLiteral("an editor from $VISUAL or $EDITOR: neither is set");
        return plan;
    }
    const QString terminal = find(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty()) {
        plan.tried << QStringLiteral("%1 in a terminal (x-terminal-emulator): not found")
                          .arg(editor->program);
        return plan;
    }
    EditorCommand inTerminal{terminal, {QStringLiteral("-e"), editor->program}};
    inTerminal.arguments << editor->arguments;
    plan.commands.push_back(std::move(inTerminal));
    return plan;
}

QString StartEditor(const QString& path, const QProcessEnvironment& env) {
    EditorPlan plan = PlanEditor(env, path);
    for (const auto& command : plan.commands) {
        QProcess process;
        process.setProgram(command.program);
        process.setArguments(command.arguments);
        process.setProcessEnvironment(env);
        if (process.startDetached()) return {};
        plan.tried << QStringLiteral("%1: could not be started").arg(command.program);
    }
    return QStringLiteral("No editor could be started for %1.\n\nTried:\n- %2")
        .arg(QDir::toNativeSeparators(path), plan.tried.join(QStringLiteral("\n- ")));
}

}  // namespace platform
