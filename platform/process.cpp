/*
 * Opens files for editing and starts PE programs as child processes. PlanEditor lists the ways to
 * open a path, best first, from the given environment: xdg-open found on its PATH, then the editor
 * named by $VISUAL or $EDITOR (through EditorFromEnvironment) inside x-terminal-emulator, with a
 * note for each one missing. StartEditor tries them in order: xdg-open runs through RunOpener so
 * its exit status decides, and every other command starts detached. PeRunner::Start spawns the
 * runner as the leader of a new process group and hands back a SpawnedChild, which polls and reaps
 * it and kills its whole group on Terminate.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {

std::optional<EditorCommand> EditorFromEnvironment(const QProcessEnvironment& env,
                                                   const QString& path) {
    // VISUAL is tried before EDITOR; a variable that is unset, blank, or splits to an empty first
    // word falls through to the next name.
    for (const char* name : {"VISUAL", "EDITOR"}) {
        QStringList words = QProcess::splitCommand(env.value(QString::fromLatin1(name)));
        if (words.isEmpty() || words.front().isEmpty()) continue;
        // The first word becomes the program and the rest its arguments; the path is appended
        // whole, so VISUAL="emacs -nw" on "/tmp/a b.evs" gives emacs with -nw and "/tmp/a b.evs".
        EditorCommand command{words.takeFirst(), words};
        command.arguments << path;
        return command;
    }
    return std::nullopt;
}

EditorPlan PlanEditor(const QProcessEnvironment& env, const QString& path) {
    const QStringList folders =
        env.value(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // An empty folder list would make findExecutable search the process's own PATH, so without
    // folders nothing is found and lookups stay within the given environment.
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
    // The editor is offered only inside a terminal, so a missing terminal drops it and the note
    // names the editor's program.
    if (terminal.isEmpty()) {
        plan.tried << QStringLiteral("%1 in a terminal (x-terminal-emulator): not found")
                          .arg(editor->program);
        return plan;
    }
    // Each word stays its own argument: EDITOR=vi gives x-terminal-emulator -e vi PATH.
    EditorCommand inTerminal{terminal, {QStringLiteral("-e"), editor->program}};
    inTerminal.arguments << editor->arguments;
    plan.commands.push_back(std::move(inTerminal));
    return plan;
}

namespace {

// Runs the opener and waits a moment for its verdict: its exit status, or
// nullopt when it is still running then (some openers wait for the
// application they started), which is left to run on. -1: not started.
std::optional<int> RunOpener(const EditorCommand& command, const QProcessEnvironment& env) {
    std::vector<std::string> words{QFile::encodeName(command.program).toStdString()};
    for (const QString& argument : command.arguments)
        words.push_back(QFile::encodeName(argument).toStdString());
    std::vector<std::string> variables;
    for (const QString& variable : env.toStringList())
        variables.push_back(variable.toLocal8Bit().toStdString());
    std::vector<char*> argv, envp;
    for (auto& word : words) argv.push_back(word.data());
    for (auto& variable : variables) envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so the program must be the full path PlanEditor found; not
    // starting gives -1.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    // Polls every 20 ms for up to 5000 ms, about 250 checks; an interrupted wait counts the step
    // but skips the sleep.
    for (int waited = 0; waited < 5000; waited += 20) {
        int status = 0;
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got < 0 && errno == EINTR) continue;
        // A child ended by a signal reports 128, which the caller treats like any status other
        // than 0.
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (got < 0) return -1;
        ::usleep(20000);
    }
    // Still running after the wait: a detached thread blocks until it ends and reaps it, so no
    // zombie is left.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return std::nullopt;
}

}  // namespace

QString StartEditor(const QString& path, const QProcessEnvironment& env) {
    EditorPlan plan = PlanEditor(env, path);
    for (const auto& command : plan.commands) {
        if (QFileInfo(command.program).fileName() == QStringLiteral("xdg-open")) {
            std::optional<int> status = RunOpener(command, env);
            // Exit status 0, or still running when the wait ended, counts as showing the file and
            // ends the search.
            if (status == 0 || !status) return {};
            // -1 means it never started; any other status, such as 3, is recorded with its number
            // and the next command is tried.
            if (*status < 0)
                plan.tried << QStringLiteral("%1: could not be started").arg(command.program);
            else
                plan.tried << QStringLiteral("%1: failed (exit status %2)")
                                  .arg(command.program)
                                  .arg(*status);
            continue;
        }
        QProcess process;
        process.setProgram(command.program);
        process.setArguments(command.arguments);
        process.setProcessEnvironment(env);
        if (process.startDetached()) return {};
        plan.tried << QStringLiteral("%1: could not be started").arg(command.program);
    }
    // With only EDITOR=vi and nothing on PATH this gives the line for the path, a blank line,
    // "Tried:", then each note on its own line after "- ".
    return QStringLiteral("No editor could be started for %1.\n\nTried:\n- %2")
        .arg(QDir::toNativeSeparators(path), plan.tried.join(QStringLiteral("\n- ")));
}

namespace {

// Owns a child started by PeRunner::Start: it learns the exit code by polling waitpid, keeps it
// once reaped, and kills the child's process group on Terminate.
class SpawnedChild : public ChildProcess {
  public:
    explicit SpawnedChild(pid_t pid)
        : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~SpawnedChild() override {
        if (pidfd_ >= 0) ::close(pidfd_);
        // A child left running is still ours to reap once it ends.
        if (!reaped_)
            std::thread([pid = pid_] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
    }
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    uint32_t Id() const override { return static_cast<uint32_t>(pid_); }
    uint32_t Handle() const override { return static_cast<uint32_t>(pidfd_ >= 0 ? pidfd_ : pid_); }

    std::optional<uint32_t> ExitCode() override {
        if (reaped_) return exitCode_;
        int status = 0;
        pid_t got;
        do got = ::waitpid(pid_, &status, WNOHANG);
        while (got < 0 && errno == EINTR);
        if (got < 0) return std::nullopt;
        if (got == 0) return kStillActive;
        reaped_ = true;
        // A normal exit gives its status; a child killed after Terminate reports the code
        // Terminate was given; any other signal gives 128 plus its number, e.g. 143 for SIGTERM.
        if (WIFEXITED(status))
            exitCode_ = static_cast<uint32_t>(WEXITSTATUS(status));
        else if (terminatedWith_)
            exitCode_ = *terminatedWith_;
        else
            exitCode_ = 128 + static_cast<uint32_t>(WTERMSIG(status));  // as shells report it
        return exitCode_;
    }

    bool Terminate(uint32_t exitCode) override {
        // An ended child's group may be gone and its id reused: only a
        // running one is signalled.
        if (ExitCode() != kStillActive) return false;
        // Signalling -pid_ reaches the whole group the child leads, so processes the runner
        // started end with it.
        if (::kill(-pid_, SIGKILL) != 0) return false;
        // Recorded only once kill succeeds, so ExitCode reports it instead of 128 plus the number
        // of SIGKILL.
        terminatedWith_ = exitCode;
        return true;
    }

  private:
    pid_t pid_;
    int pidfd_;
    bool reaped_ = false;
    uint32_t exitCode_ = kStillActive;
    std::optional<uint32_t> terminatedWith_;
};

}  // namespace

std::string PeRunner::RunnerProgram() {
    const char* runner = std::getenv("EVO_PE_RUNNER");
    return runner && *runner ? std::string(runner) : std::string("wine");
}

std::unique_ptr<ChildProcess> PeRunner::Start(const std::string& file) {
    std::string runner = RunnerProgram();
    std::string argument = file;
    char* argv[] = {runner.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads /dev/null, so a runner reading input sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child lead a new group whose id is its own pid, which Terminate relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);

    pid_t pid = 0;
    // posix_spawnp searches PATH when the runner name has no slash, so plain "wine" is found
    // there.
    const int error = ::posix_spawnp(&pid, runner.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return nullptr;
    return std::make_unique<SpawnedChild>(pid);
}

}  // namespace platform
