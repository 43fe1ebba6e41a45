/*
 * Tests the platform layer. The INI-backed Registry and MemoryKeyValueStore run through the same
 * parameterized key/value tests so both answer alike; Registry alone is checked for byte-exact
 * round trips through its file and for a folder that cannot be made. The editor tests put shell
 * scripts named like the real programs on a private PATH and read back the arguments they log, and
 * the PE runner tests start scripts through EVO_PE_RUNNER and watch their exit codes, process
 * groups and children.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/app_paths.h"
#include "platform/key_value_store.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace platform {
namespace {

class RegistryTest : public ::testing::Test {
  protected:
    // The "sub" folder does not exist yet, so each Commit must create it.
    QString File() const { return dir.filePath(QStringLiteral("sub/registry.ini")); }
    QTemporaryDir dir;
};

TEST_F(RegistryTest, AnyNameAndDataRoundTripThroughTheFile) {
    // Names mix path separators, INI syntax characters, text shaped like an escape, bytes outside
    // ASCII and the empty name; each must come back exactly, and its data with the newline.
    const std::string names[] = {
        "/home/user/My Scripts/patch.evs",
        "C:\\EVO\\patch.evs",
        "a=b;c#d[e]",
        "%41_2F/\\",
        std::string("\x01\x7F\xFF\xC3\xA9 tab\t", 10),
        "General",
        "@Invalid()",
        "",
    };
    {
        // Every write commits, so the file is complete before this scope ends and the second
        // Registry reads only what reached the disk.
        Registry registry(File());
        ASSERT_TRUE(registry.CreateKey("\\Software\\EVO\\Scripts"));
        for (const auto& name : names)
            ASSERT_TRUE(registry.WriteString("\\Software\\EVO\\Scripts", name, name + "|data\n"));
    }
    Registry reread(File());
    std::vector<std::string> found = reread.ValueNames("\\Software\\EVO\\Scripts");
    // Equal counts show no two names were merged into one entry.
    ASSERT_EQ(found.size(), std::size(names));
    for (const auto& name : names) {
        EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << name;
        EXPECT_EQ(reread.ReadString("\\Software\\EVO\\Scripts", name), name + "|data\n") << name;
    }
}

// The registry store and the in-memory one answer alike: logic tested with
// the second behaves the same on the desktop.
struct StoreKind {
    const char* name;
    // Builds a store; the file is used only by Registry.
    std::unique_ptr<KeyValueStore> (*make)(const QString& file);
};

const StoreKind kStores[] = {
    {"Registry",
     [](const QString& file) -> std::unique_ptr<KeyValueStore> {
         return std::make_unique<Registry>(file);
     }},
    {"Memory",
     [](const QString&) -> std::unique_ptr<KeyValueStore> {
         return std::make_unique<MemoryKeyValueStore>();
     }},
};

class KeyValueStoreTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    // Each test gets a fresh temporary folder and store, so no state carries across tests.
    void SetUp() override { store = GetParam().make(dir.filePath(QStringLiteral("registry.ini"))); }
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> store;
};

// The store's name becomes the test name's suffix, such as Memory.
INSTANTIATE_TEST_SUITE_P(Stores, KeyValueStoreTest, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(KeyValueStoreTest, KeysAndValuesEnumerateCaseInsensitively) {
    KeyValueStore& registry = *store;
    for (const char* key :
         {"\\Software\\EVO\\beta", "\\Software\\EVO\\Alpha", "\\Software\\EVO\\Gamma"})
        ASSERT_TRUE(registry.CreateKey(key));
    EXPECT_TRUE(
        registry.KeyExists("\\SOFTWARE\\evo\\ALPHA"));  // keys ignore case, as the registry does
    EXPECT_EQ(registry.SubKeys("\\Software\\EVO"),
              (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
    for (const char* value : {"b", "B", "a", "C"})
        ASSERT_TRUE(registry.WriteString("\\Software\\EVO", value, value));
    EXPECT_EQ(registry.ValueNames("\\Software\\EVO"),
              (std::vector<std::string>{"a", "B", "b", "C"}));
    EXPECT_EQ(registry.ReadString("\\Software\\EVO", "b"), "b");  // values keep their case apart

    EXPECT_TRUE(registry.DeleteValue("\\Software\\EVO", "B"));
    // The value is gone after the first delete, so the second reports false.
    EXPECT_FALSE(registry.DeleteValue("\\Software\\EVO", "B"));
    EXPECT_TRUE(registry.DeleteKey("\\Software\\EVO\\beta"));
    EXPECT_FALSE(registry.KeyExists("\\Software\\EVO\\beta"));
    EXPECT_EQ(registry.SubKeys("\\Software\\EVO"), (std::vector<std::string>{"Alpha", "Gamma"}));
    // Deleting \Software takes EVO, Alpha and Gamma with it, leaving the root empty.
    EXPECT_TRUE(registry.DeleteKey("\\Software"));
    EXPECT_TRUE(registry.SubKeys("\\").empty());
}

TEST_P(KeyValueStoreTest, KeysKeepTheirFirstSpellingAndGoWithTheirValues) {
    KeyValueStore& registry = *store;
    ASSERT_TRUE(registry.CreateKey("\\Software\\EVO\\Scripts"));
    ASSERT_TRUE(registry.CreateKey("\\software\\evo\\SCRIPTS\\Old"));  // the existing keys stay
    // Root enumeration shows the first spelling, "Software", not "software".
    EXPECT_EQ(registry.SubKeys("\\"), (std::vector<std::string>{"Software"}));
    // No leading separator and a doubled one resolve to the same key as "\Software\EVO".
    EXPECT_EQ(registry.SubKeys("Software\\\\EVO\\"), (std::vector<std::string>{"Scripts"}));
    ASSERT_TRUE(registry.WriteString("\\SOFTWARE\\Evo\\scripts", "/a/x.evs", "one"));
    // Both paths fold to the same key, so the second write replaces the first and only one name is
    // listed.
    ASSERT_TRUE(registry.WriteString("\\Software\\EVO\\Scripts", "/a/x.evs", "two"));
    EXPECT_EQ(registry.ValueNames("\\Software\\EVO\\Scripts"),
              (std::vector<std::string>{"/a/x.evs"}));
    EXPECT_EQ(registry.ReadString("\\software\\evo\\scripts", "/a/x.evs"), "two");
    // Value names compare exactly: "/A/X.evs" is another name.
    EXPECT_FALSE(registry.ReadString("\\Software\\EVO\\Scripts", "/A/X.evs"));

    EXPECT_FALSE(registry.DeleteKey("\\"));  // the root stays
    EXPECT_FALSE(registry.DeleteKey("\\Software\\Missing"));
    ASSERT_TRUE(registry.DeleteKey("\\software\\EVO"));
    ASSERT_TRUE(registry.CreateKey("\\Software\\evo\\scripts"));  // new keys, nothing left in them
    // The new spelling shows, since the deleted key's markers are gone.
    EXPECT_EQ(registry.SubKeys("\\Software"), (std::vector<std::string>{"evo"}));
    EXPECT_TRUE(registry.ValueNames("\\Software\\evo\\scripts").empty());
    EXPECT_TRUE(registry.SubKeys("\\Software\\evo\\scripts").empty());
    EXPECT_TRUE(registry.Ok());
}

TEST_P(KeyValueStoreTest, MissingKeysAreNotCreatedByReading) {
    KeyValueStore& registry = *store;
    EXPECT_FALSE(registry.KeyExists("\\Software\\EVO"));
    EXPECT_TRUE(registry.ValueNames("\\Software\\EVO").empty());
    EXPECT_TRUE(registry.SubKeys("\\Software\\EVO").empty());
    EXPECT_FALSE(registry.ReadString("\\Software\\EVO", "x"));
    EXPECT_FALSE(registry.WriteString("\\Software\\EVO", "x", "y"));  // the key must exist
    EXPECT_FALSE(registry.DeleteValue("\\Software\\EVO", "x"));
    EXPECT_FALSE(registry.KeyExists("\\Software\\EVO"));
    // No call here succeeded in writing, so Registry never created its file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("registry.ini"))));
}

TEST_F(RegistryTest, UnwritableStoreReportsFailure) {
    QFile(dir.filePath(QStringLiteral("blocker"))).open(QIODevice::WriteOnly);
    // A plain file named "blocker" sits where the folder must go, so mkpath and sync fail.
    Registry registry(dir.filePath(QStringLiteral("blocker/registry.ini")));  // parent is a file
    EXPECT_FALSE(registry.CreateKey("\\Software\\EVO"));
}

TEST(ConfigDir, EnvironmentOverrides) {
    // Both variables are saved and put back; an empty saved value is unset again so a variable
    // that was absent stays absent.
    QByteArray savedOverride = qgetenv("EVO_CONFIG_DIR"), savedXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("EVO_CONFIG_DIR", "/tmp/evo-test-config");
    EXPECT_EQ(ConfigDir(), QStringLiteral("/tmp/evo-test-config"));
    EXPECT_EQ(Registry::DefaultFile(), QStringLiteral("/tmp/evo-test-config/registry.ini"));
    qunsetenv("EVO_CONFIG_DIR");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(ConfigDir(), QStringLiteral("/tmp/xdg/EVO"));
    qputenv("EVO_CONFIG_DIR", savedOverride);
    if (savedOverride.isEmpty()) qunsetenv("EVO_CONFIG_DIR");
    qputenv("XDG_CONFIG_HOME", savedXdg);
    if (savedXdg.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
}

TEST(EditorCommand, PathStaysOneArgumentAndNothingIsExpanded) {
    // The path holds spaces, a semicolon and shell syntax; it must reach the editor as one
    // untouched argument.
    const QString path = QStringLiteral("/tmp/my dir/$(rm -rf ~); x.evs");
    QProcessEnvironment env;
    EXPECT_FALSE(EditorFromEnvironment(env, path));
    env.insert(QStringLiteral("EDITOR"), QStringLiteral("nano"));
    auto command = EditorFromEnvironment(env, path);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, QStringLiteral("nano"));
    EXPECT_EQ(command->arguments, QStringList{path});
    // VISUAL wins over EDITOR; quotes keep the program path with its space together, and $HOME
    // stays literal.
    env.insert(QStringLiteral("VISUAL"), QStringLiteral("\"/opt/My Editor/ed\" --wait $HOME"));
    command = EditorFromEnvironment(env, path);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, QStringLiteral("/opt/My Editor/ed"));
    EXPECT_EQ(command->arguments,
              (QStringList{QStringLiteral("--wait"), QStringLiteral("$HOME"), path}));
}

// A folder of stand-in programs: each writes its arguments, one a line, to
// `log` (renamed into place whole, so the reader never sees half of it).
class FakePrograms {
  public:
    explicit FakePrograms(const QStringList& names) {
        for (const QString& name : names) {
            QFile script(dir.filePath(name));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            QByteArray log = Log().toUtf8();
            // $0 comes first, so the log starts with the path the script was run by, which shows
            // the program the caller chose.
            script.write("#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                         log + ".tmp'\n/bin/mv '" + log + ".tmp' '" + log + "'\n");
            script.close();
            // Owner-only read, write and execute is enough for findExecutable and for running the
            // script.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Log() const { return dir.filePath(QStringLiteral("args")); }
    QString Folder() const { return dir.path(); }

  private:
    QTemporaryDir dir;
};

TEST(EditorPlan, DesktopOpenerFirstThenTheEditorInATerminal) {
    const QString path = QStringLiteral("/tmp/my dir/x.evs");
    const QString xdg = QStringLiteral("xdg-open"), term = QStringLiteral("x-terminal-emulator");
    struct Case {
        const char* what;
        QStringList programs;  // on the PATH
        const char *visual, *editor;
        std::vector<QStringList> commands;  // program name, then its arguments
        QStringList tried;
    };
    const QString noOpener = QStringLiteral("the desktop's opener (xdg-open): not found");
    const QString noEditor = QStringLiteral("an editor from $VISUAL or $EDITOR: neither is set");
    const QString viNoTerminal =
        QStringLiteral("vi in a terminal (x-terminal-emulator): not found");
    // Expected commands name programs by file name; tried notes must match in order.
    const Case cases[] = {
        {"nothing", {}, nullptr, nullptr, {}, {noOpener, noEditor}},
        {"a terminal but no editor", {term}, nullptr, nullptr, {}, {noOpener, noEditor}},
        {"EDITOR=vi, no terminal", {}, nullptr, "vi", {}, {noOpener, viNoTerminal}},
        {"EDITOR=vi in a terminal", {term}, nullptr, "vi", {{term, "-e", "vi", path}}, {noOpener}},
        {"VISUAL before EDITOR",
         {term},
         "emacs -nw",
         "vi",
         {{term, "-e", "emacs", "-nw", path}},
         {noOpener}},
        {"opener only", {xdg}, nullptr, "vi", {{xdg, path}}, {viNoTerminal}},
        {"opener, then the terminal",
         {xdg, term},
         "vim",
         nullptr,
         {{xdg, path}, {term, "-e", "vim", path}},
         {}},
    };
    for (const auto& c : cases) {
        // A new folder per case, used as the whole PATH, so no program from the system's PATH can
        // be found.
        FakePrograms programs(c.programs);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), programs.Folder());
        if (c.visual) env.insert(QStringLiteral("VISUAL"), QString::fromUtf8(c.visual));
        if (c.editor) env.insert(QStringLiteral("EDITOR"), QString::fromUtf8(c.editor));
        EditorPlan plan = PlanEditor(env, path);
        std::vector<QStringList> commands;
        for (const auto& command : plan.commands) {
            // Programs are planned as full paths inside that folder; the comparison then uses file
            // names only.
            EXPECT_EQ(command.program, programs.Path(QFileInfo(command.program).fileName()));
            commands.push_back(QStringList{QFileInfo(command.program).fileName()} +
                               command.arguments);
        }
        EXPECT_EQ(commands, c.commands) << c.what;
        EXPECT_EQ(plan.tried, c.tried) << c.what;
    }
}

TEST(EditorPlan, NothingStartedNamesWhatWasTried) {
    // No PATH at all, so neither the opener nor the terminal can be found and nothing is started.
    QProcessEnvironment env;
    env.insert(QStringLiteral("EDITOR"), QStringLiteral("vi"));
    EXPECT_EQ(StartEditor(QStringLiteral("/tmp/x.evs"), env),
              QStringLiteral("No editor could be started for /tmp/x.evs.\n\nTried:\n"
                             "- the desktop's opener (xdg-open): not found\n"
                             "- vi in a terminal (x-terminal-emulator): not found"));
}

// The editor in a terminal gets the path as one argument, also after an
// opener that finds no application for the file: such an opener fails and
// does not count, and a total failure says so.
TEST(EditorPlan, StartsTheTerminalDetachedWithThePathAsOneArgument) {
    for (bool failingOpener : {false, true}) {
        FakePrograms programs({QStringLiteral("x-terminal-emulator")});
        QFile opener(programs.Folder() + QStringLiteral("/xdg-open"));
        // With failingOpener an xdg-open script that exits 3 is put on PATH ahead of the terminal.
        if (failingOpener) {
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\nexit 3\n");
            opener.close();
            opener.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), programs.Folder());
        env.insert(QStringLiteral("EDITOR"), QStringLiteral("vi"));
        const QString path = programs.Folder() + QStringLiteral("/a b; c.evs");
        EXPECT_EQ(StartEditor(path, env), QString());
        // The terminal runs detached, so the log is polled up to 100 times at 50 ms, 5 seconds in
        // all.
        for (int i = 0; i < 100 && !QFile::exists(programs.Log()); ++i) usleep(50000);
        QFile result(programs.Log());
        ASSERT_TRUE(result.open(QIODevice::ReadOnly));
        // The log holds the terminal's full path, then -e, vi and the path as one line.
        EXPECT_EQ(QString::fromUtf8(result.readAll()),
                  programs.Path(QStringLiteral("x-terminal-emulator")) +
                      QStringLiteral("\n-e\nvi\n") + path + QChar('\n'))
            << failingOpener;
        if (!failingOpener) continue;
        // Without EDITOR only the failing opener is planned; the plan's own note comes first and
        // the run's failure after it.
        env.remove(QStringLiteral("EDITOR"));
        EXPECT_EQ(StartEditor(path, env),
                  QStringLiteral("No editor could be started for %1.\n\nTried:\n"
                                 "- an editor from $VISUAL or $EDITOR: neither is set\n"
                                 "- %2: failed (exit status 3)")
                      .arg(path, opener.fileName()));
    }
}

// PE programs run under a script standing in for Wine.
class PeRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { ::unsetenv("EVO_PE_RUNNER"); }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    // A runner script with `body`; EVO_PE_RUNNER names it.
    void Runner(const std::string& body) {
        const std::string path = Path("runner.sh");
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
        ::setenv("EVO_PE_RUNNER", path.c_str(), 1);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Polls up to 400 times at 10 ms, 4 seconds; kStillActive when the child has not ended by
    // then.
    static uint32_t WaitForEnd(ChildProcess& child) {
        for (int i = 0; i < 400; ++i) {
            if (child.ExitCode() != kStillActive) return *child.ExitCode();
            usleep(10000);
        }
        return kStillActive;
    }
    // Running and not a zombie.
    static bool Alive(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        // The state letter follows the last ')', since the command name in parentheses may itself
        // hold spaces or parentheses; 'Z' marks a zombie.
        const size_t close = line.rfind(')');
        return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
    }
    QTemporaryDir dir;
};

TEST_F(PeRunnerTest, TheFileIsTheOneArgumentAndTheExitCodeComesThrough) {
    // The script logs its arguments, each followed by '|', and exits 9 only if it can read a line.
    Runner("printf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\nread x && exit 9\nexit 7\n");
    EXPECT_EQ(PeRunner::RunnerProgram(), Path("runner.sh"));
    auto child = PeRunner().Start("/some where/12AB.exe");
    ASSERT_TRUE(child);
    // Standard input is empty: `read` fails at once.
    EXPECT_EQ(WaitForEnd(*child), 7u);
    // The file arrives as one argument despite its space.
    EXPECT_EQ(Read(Path("args")), "/some where/12AB.exe|");
    EXPECT_EQ(child->ExitCode(), 7u);
    // An ended child is not signalled.
    EXPECT_FALSE(child->Terminate(128));
}

TEST_F(PeRunnerTest, TerminateEndsTheWholeGroup) {
    // The script starts a grandchild in the background, logs its pid and waits, so the runner
    // outlives the checks below.
    Runner("sleep 60 &\necho $! > \"$(dirname \"$0\")/grandchild\"\nwait\n");
    auto child = PeRunner().Start("a.exe");
    ASSERT_TRUE(child);
    const pid_t pid = static_cast<pid_t>(child->Id());
    // The child leads its own group, one different from the test's.
    EXPECT_EQ(::getpgid(pid), pid);
    EXPECT_NE(::getpgid(pid), ::getpgid(0));
    pid_t grandchild = 0;
    for (int i = 0; i < 400 && grandchild == 0; ++i) {
        grandchild = std::atoi(Read(Path("grandchild")).c_str());
        usleep(10000);
    }
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(child->ExitCode(), kStillActive);
    EXPECT_TRUE(child->Terminate(128));
    // 128 as given to Terminate, not 137 from SIGKILL.
    EXPECT_EQ(WaitForEnd(*child), 128u);
    for (int i = 0; i < 400 && Alive(grandchild); ++i) usleep(10000);
    // The grandchild shared the group, so the same kill ended it.
    EXPECT_FALSE(Alive(grandchild));
    EXPECT_FALSE(child->Terminate(128));
}

TEST_F(PeRunnerTest, ARunnerThatCannotStartGivesNoChild) {
    ::setenv("EVO_PE_RUNNER", Path("missing").c_str(), 1);
    // The missing runner makes the spawn fail, so no child object is returned.
    EXPECT_FALSE(PeRunner().Start("a.exe"));
    ::unsetenv("EVO_PE_RUNNER");
    // With the variable unset the runner falls back to "wine".
    EXPECT_EQ(PeRunner::RunnerProgram(), "wine");
}

}  // namespace
}  // namespace platform
