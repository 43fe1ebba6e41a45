// Starting the user's text editor on a file, without a shell, and PE
// programs under their runner.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace platform {

struct EditorCommand {
    QString program;
    QStringList arguments;  // the file path is the last one, as one argument
    bool operator==(const EditorCommand&) const = default;
};

// $VISUAL, else $EDITOR, split into words the way QProcess splits a command
// line (quotes group, nothing is expanded); nullopt when neither gives one.
std::optional<EditorCommand> EditorFromEnvironment(const QProcessEnvironment& env,
                                                   const QString& path);

// The ways to open `path`, best first: the desktop's opener for files
// (xdg-open), then the editor of $VISUAL/$EDITOR inside a terminal emulator
// (x-terminal-emulator -e), as a terminal editor started without a terminal
// is invisible. Programs are looked up in the environment's PATH. `tried`
// says what was looked for and why it is missing, for the message shown
// when nothing starts.
struct EditorPlan {
    std::vector<EditorCommand> commands;
    QStringList tried;
};
EditorPlan PlanEditor(const QProcessEnvironment& env, const QString& path);

// Starts the first command of the plan that starts, detached. The desktop's
// opener (the plan's xdg-open) counts only when it succeeds: an exit status
// other than 0 (no application for the file) falls through to the next
// command; one still running after a moment is taken as showing the file.
// Empty when one started, else the text for a message box naming what was
// tried.
QString StartEditor(const QString& path,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// PE programs cannot run natively: the runner is $EVO_PE_RUNNER when set, else
// `wine` from PATH, and gets the file as its one argument. The child has no
// standard input, inherits no other descriptor than standard output and
// error, and leads a process group of its own, which Terminate ends.
class PeRunner : public ProgramRunner {
  public:
    std::unique_ptr<ChildProcess> Start(const std::string& file) override;
    // The runner program Start uses now.
    static std::string RunnerProgram();
};

}  // namespace platform
