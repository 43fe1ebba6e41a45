// The evo tool run as a user would: dis over a small byte file, asm over a
// small source file, and their refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pe_builder.h"

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EvoCommand : public testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("evo_cli_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    // Arguments are passed single-quoted; the test's own paths hold no quotes.
    Outcome Evo(const std::string& args, const std::string& before = "") {
        std::string out = (dir_ / "out.txt").string(), err = (dir_ / "err.txt").string();
        std::string command =
            before + "'" + EVO_BINARY + "' " + args + " >'" + out + "' 2>'" + err + "'";
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }

    std::filesystem::path dir_;
};

// PUSH EBP; MOV EBP,ESP; ADD ESP,2 (a remark); CALL back into the block; RETN;
// and a MOV cut off by the end of the file.
const std::vector<uint8_t> kCode = {0x55, 0x8B, 0xEC, 0x83, 0xC4, 0x02, 0xE8,
                                    0xF7, 0xFF, 0xFF, 0xFF, 0xC3, 0x8B};

TEST_F(EvoCommand, ListsOneCommandPerLine) {
    std::string file = WriteBytes("code.bin", kCode);
    Outcome run = Evo("dis '" + file + "' --base 401000");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "00401000  55  PUSH EBP\n"
              "00401001  8BEC  MOV EBP,ESP\n"
              "00401003  83C402  ADD ESP,2  ; Unaligned stack operation\n"
              "00401006  E8F7FFFFFF  CALL 401002\n"
              "0040100B  C3  RETN\n"
              "0040100C  8B  ???  ; Command crosses end of memory block\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(EvoCommand, DialectAndBaseForms) {
    std::string file = WriteBytes("call.bin", {0xE8, 0xFB, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Evo("dis '" + file + "' --base 401000 --dialect evo1").out,
              "00401000  E8FBFFFFFF  CALL 00401000\n");
    EXPECT_EQ(Evo("--dialect evo2 dis").status, 2);  // options belong after the command
    EXPECT_EQ(Evo("dis --dialect evo2 --base 0x401000 '" + file + "'").out,
              "00401000  E8FBFFFFFF  CALL 401000\n");
    EXPECT_EQ(Evo("dis '" + file + "' --base fffffffe").out,
              "FFFFFFFE  E8FBFFFFFF  CALL 0FFFFFFFE\n");
    std::string empty = WriteBytes("empty.bin", {});
    Outcome run = Evo("dis '" + empty + "' --base 0");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

// The instruction set is modern unless --isa classic asks for the table alone.
TEST_F(EvoCommand, InstructionSetOption) {
    std::string file = WriteBytes("pause.bin", {0xF3, 0x90, 0x66, 0x0F, 0x6F, 0x48, 0xE0});
    EXPECT_EQ(Evo("dis '" + file + "' --base 401000").out,
              "00401000  F390  PAUSE\n"
              "00401002  660F6F48E0  MOVDQA XMM1,XMMWORD PTR [EAX-20]\n");
    EXPECT_EQ(Evo("dis '" + file + "' --base 401000 --isa modern --dialect evo1").out,
              Evo("dis '" + file + "' --base 401000").out);
    Outcome classic = Evo("dis '" + file + "' --base 401000 --isa classic");
    EXPECT_EQ(classic.out.substr(0, 36), "00401000  F390  ???  ; Unknown comma");
    Outcome bad = Evo("dis '" + file + "' --base 401000 --isa sse");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("evo dis: unknown instruction set 'sse'", 0), 0u) << bad.err;

    std::string source = (dir_ / "pause.s").string();
    std::ofstream(source) << "pause\n";
    EXPECT_EQ(Evo("asm '" + source + "'").out, "00401000 - F390\n");
    Outcome refused = Evo("asm --isa classic '" + source + "'");
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, "line 1: Unrecognized command (column 5)\n");
}

TEST_F(EvoCommand, RefusesBadArguments) {
    std::string file = WriteBytes("code.bin", kCode);
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"dis '" + file + "'", 2, "evo dis: missing --base ADDR\n"},
        {"dis --base 401000", 2, "evo dis: missing FILE\n"},
        {"dis '" + file + "' --base", 2, "evo dis: --base needs a value\n"},
        {"dis '" + file + "' --base 40g000", 2, "evo dis: invalid base address '40g000'"},
        {"dis '" + file + "' --base 123456789", 2, "evo dis: invalid base address '123456789'"},
        {"dis '" + file + "' --base 401000 --dialect evo3", 2, "evo dis: unknown dialect 'evo3'"},
        {"dis '" + file + "' --base 401000 extra", 2, "evo dis: unexpected argument 'extra'"},
        {"dis '" + file + "' --base 401000 --fast", 2, "evo dis: unknown option '--fast'"},
        {"dis '" + (dir_ / "missing.bin").string() + "' --base 401000", 3,
         "evo dis: '" + (dir_ / "missing.bin").string() + "': No such file or directory\n"},
        {"dis '" + dir_.string() + "' --base 401000", 3,
         "evo dis: '" + dir_.string() + "': it is a directory\n"},
    };
    for (const auto& c : cases) {
        Outcome run = Evo(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.args << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.args;
    }
}

// Blank and comment lines print nothing; a line that fails is reported with
// its column, leaves the address where it was, and makes the exit status 3.
TEST_F(EvoCommand, AssemblesLineAfterLine) {
    std::string source = (dir_ / "code.s").string();
    std::ofstream(source) << "mov eax,1\n\n; comment\njmp 401000\nbogus eax\nnop\n";
    std::string raw = (dir_ / "code.bin").string();
    Outcome run = Evo("asm --at 401000 --raw '" + raw + "' '" + source + "'");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "00401000 - B801000000\n00401005 - EBF9\n00401007 - 90\n");
    EXPECT_EQ(run.err, "line 5: Unrecognized command (column 6)\n");
    EXPECT_EQ(ReadFile(raw), std::string("\xB8\x01\x00\x00\x00\xEB\xF9\x90", 8));

    Outcome clean = Evo("asm --at 0x400000 --dialect evo1 '" + source + "'");
    EXPECT_EQ(clean.out.substr(0, 23), "00400000 - B801000000\n0");
}

TEST_F(EvoCommand, AsmRefusesBadArguments) {
    for (const char* args :
         {"asm --at zz", "asm --at", "asm --dialect evo3", "asm --bogus", "asm a.s b.s"}) {
        Outcome run = Evo(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("usage: evo asm"), std::string::npos) << args;
        EXPECT_EQ(run.out, "") << args;
    }
    Outcome missing = Evo("asm '" + (dir_ / "missing.s").string() + "'");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err, "");

    // A failed run leaves an existing OUT as it was and no temporary file.
    std::string raw = (dir_ / "code.bin").string();
    std::ofstream(raw) << "old";
    std::string source = (dir_ / "code.s").string();
    std::ofstream(source) << "nop\n";
    Outcome noFolder =
        Evo("asm --raw '" + (dir_ / "none" / "x.bin").string() + "' '" + source + "'");
    EXPECT_EQ(noFolder.status, 3);
    EXPECT_EQ(ReadFile(raw), "old");
    Outcome written = Evo("asm --raw '" + raw + "' '" + source + "'");
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(ReadFile(raw), "\x90");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 4u);  // code.bin, code.s and the captured out.txt, err.txt
}

// Exports by ordinal: a function with two names shows the first, one with
// none says so, an empty slot is left out and a forwarder shows its target.
TEST_F(EvoCommand, InfoListsExportsByOrdinal) {
    using evotest::Put16;
    using evotest::Put32;
    using evotest::PutText;
    evotest::Bytes d(0x100, 0);
    Put32(d, 0x0C, 0x2070), Put32(d, 0x10, 1), Put32(d, 0x14, 4), Put32(d, 0x18, 3);
    Put32(d, 0x1C, 0x2040), Put32(d, 0x20, 0x2050), Put32(d, 0x24, 0x2060);
    Put32(d, 0x40, 0x1000), Put32(d, 0x44, 0x1010), Put32(d, 0x4C, 0x2080);
    Put32(d, 0x50, 0x20A0), Put32(d, 0x54, 0x20A8), Put32(d, 0x58, 0x20B0);
    Put16(d, 0x60, 0), Put16(d, 0x62, 0), Put16(d, 0x64, 3);
    PutText(d, 0x70, "t.dll"), PutText(d, 0x80, "K.Other");
    PutText(d, 0xA0, "alpha"), PutText(d, 0xA8, "beta"), PutText(d, 0xB0, "delta");
    evotest::PeBuilder dll;
    dll.Add(".edata", 0x2000, 0x100, d);
    dll.Directory(PE::kDirExport, 0x2000, 0x90);
    Outcome run = Evo("info '" + WriteBytes("t.dll", dll.Build()) + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    size_t exports = run.out.find("Exports");
    ASSERT_NE(exports, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(exports),
              "Exports (t.dll)\n"
              "      1  00001000  alpha\n"
              "      2  00001010  (by ordinal only)\n"
              "      4  00002080  delta -> K.Other\n");
}

// Every message about a command shows the usage `evo help` lists for it.
TEST_F(EvoCommand, HelpAndRefusalsShowTheSameUsage) {
    Outcome help = Evo("help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    ASSERT_EQ(help.out.rfind("usage:\n", 0), 0u) << help.out;
    std::vector<std::string> names;
    std::istringstream lines(help.out.substr(7));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        ASSERT_EQ(line.rfind("  evo ", 0), 0u) << line;
        std::string usage = line.substr(2);
        std::string name = usage.substr(4, usage.find(' ', 4) - 4);
        names.push_back(name);
        Outcome refused = Evo(name + " --no-such-option");
        EXPECT_EQ(refused.status, 2) << name;
        EXPECT_EQ(refused.err.rfind("evo " + name + ": ", 0), 0u) << refused.err;
        EXPECT_NE(refused.err.find("\nusage: " + usage + "\n"), std::string::npos) << refused.err;
        Outcome one = Evo("help " + name);
        EXPECT_EQ(one.status, 0) << name;
        EXPECT_EQ(one.out.rfind("usage: " + usage + "\n", 0), 0u) << one.out;
        EXPECT_EQ(Evo(name + " --help").out, one.out) << name;
    }
    // The exit status rule follows the usages.
    EXPECT_NE(help.out.find("\nExit status: 0 done"), std::string::npos) << help.out;
    EXPECT_EQ(Evo("--help").out, help.out);
    EXPECT_EQ(Evo("-h").out, help.out);
    Outcome version = Evo("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("evo ", 0), 0u) << version.out;
    EXPECT_EQ(names, (std::vector<std::string>{"dis", "asm", "info", "save", "patch", "list",
                                               "find", "new", "copy", "paste", "sniff", "section",
                                               "caves", "help"}));

    Outcome none = Evo("");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, help.out);
    Outcome unknown = Evo("disassemble");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "evo: unknown command 'disassemble'\n" + help.out);
    Outcome unknownHelp = Evo("help disassemble");
    EXPECT_EQ(unknownHelp.status, 2);
    EXPECT_EQ(unknownHelp.err, "evo help: unknown command 'disassemble'\n" + help.out);
    EXPECT_EQ(
        Evo("help asm").out,
        "usage: evo asm [--at ADDR] [--dialect evo1|evo2] [--isa classic|modern] "
        "[--raw OUT [--force]] [FILE|-]\n"
        "  ADDR is hexadecimal (default 401000); 0 means unknown, which leaves relative jump\n"
        "  fields 0. Without FILE, or with -, lines come from standard input.\n"
        "  --raw OUT writes the code bytes to OUT; --force replaces a read-only OUT.\n");
}

}  // namespace

namespace {

TEST_F(EvoCommand, ListShowsWhatTheEditorShowsAfterOpening) {
    const std::string console = std::string(EVO_FIXTURE_DIR) + "/console.exe";
    Outcome o = Evo("list '" + console + "' --rows 30");
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = o.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(o.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "In section '.text' (VO=1000, VS=7400, RS=7400, TO/RVA=4B0)");
    auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    // The entry point is the cursor row: its number is shown, not a name.
    EXPECT_EQ(trimmed(lines[1]),
              "004014B0 - C7056CD0400000000000             MOV DWORD PTR [40D06C],0");
    EXPECT_EQ(trimmed(lines[7]),
              "004014CA - E8F96A0000                       CALL <JMP msvcrt.dll!_onexit>");
    EXPECT_EQ(trimmed(lines[27]),
              "004014F0 - FF1540E14000                     CALL [KERNEL32.dll!GetModuleHandleA]");
    EXPECT_EQ(lines[31], "Data @ 40D06C (In '.bss') is ''");

    o = Evo("list '" + console + "' --rva 14F0 --rows 1 --info 3");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1),
              "Reference to: KERNEL32.dll!GetModuleHandleA\n");
}

TEST_F(EvoCommand, ListRefusals) {
    const std::string console = std::string(EVO_FIXTURE_DIR) + "/console.exe";
    struct Case {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"list", 2, "evo list: needs FILE"},
        {"list '" + console + "' --rows 127", 2, "evo list: --rows takes a number from 1 to 126"},
        {"list '" + console + "' --info 4", 2, "evo list: --info takes 0, 1, 2 or 3"},
        {"list '" + console + "' --at 401000 --rva 1000", 2, "evo list: --at and --rva"},
        {"list '" + console + "' --at 10", 3, "evo list: address 10 is outside the image"},
        {"list '" + console + "' --rva FFFFFFFF", 3, "is outside the image"},
        {"list /nonexistent.exe", 3, "evo list: '/nonexistent.exe': "},
    };
    for (const Case& c : cases) {
        Outcome o = Evo(c.args);
        EXPECT_EQ(o.status, c.status) << c.args;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << "\n" << o.err;
        EXPECT_EQ(o.out, "") << c.args;
    }
}

// Inputs that never end or never come: each command refuses them at once
// (a device or FIFO as FILE) or stops at a bound (standard input, a line
// without end), with a message and exit status 3.
TEST_F(EvoCommand, UnboundedInputsEndWithAMessage) {
    const std::string console = std::string("'") + EVO_FIXTURE_DIR + "/console.exe'";
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = (dir_ / "out.exe").string();
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"dis /dev/zero --base 0", "evo dis: '/dev/zero': it is a device\n"},
        {"dis '" + fifo + "' --base 0", "evo dis: '" + fifo + "': it is a FIFO\n"},
        {"asm /dev/zero", "evo asm: cannot read '/dev/zero': it is a device\n"},
        {"asm '" + fifo + "'", "evo asm: cannot read '" + fifo + "': it is a FIFO\n"},
        {"asm < /dev/zero", "line 1: longer than 1048576 bytes; the rest is not read\n"},
        {"patch " + console + " /dev/zero -o '" + out + "'",
         "evo patch: '/dev/zero': it is a device\n"},
        {"patch " + console + " '" + fifo + "' -o '" + out + "'",
         "evo patch: '" + fifo + "': it is a FIFO\n"},
        {"patch '" + fifo + "' /dev/null", "evo patch: '" + fifo + "': it is a FIFO\n"},
        {"paste " + console + " --at 401000 -o '" + out + "' < /dev/zero",
         "evo paste: standard input is larger than 256 MB; nothing done\n"},
        {"find '" + fifo + "' NOP", "evo find: '" + fifo + "': it is a FIFO\n"},
    };
    for (const auto& c : cases) {
        // timeout turns a hang into a failure (status 124) instead of a stuck test.
        Outcome o = Evo(c.args, "timeout 20 ");
        EXPECT_EQ(o.status, 3) << c.args;
        EXPECT_EQ(o.err, c.message) << c.args;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
}

// Names a file brings (sections, DLLs, functions, exports, forwarders) reach
// the terminal with their control bytes escaped, in info and in list.
TEST_F(EvoCommand, NamesFromAFileAreEscaped) {
    using evotest::Put16;
    using evotest::Put32;
    using evotest::PutText;
    evotest::Bytes d(0x100, 0);
    Put32(d, 0x0C, 0x2070), Put32(d, 0x14, 1), Put32(d, 0x18, 1);
    Put32(d, 0x1C, 0x2040), Put32(d, 0x20, 0x2050), Put32(d, 0x24, 0x2060);
    Put32(d, 0x40, 0x1000), Put32(d, 0x50, 0x20A0), Put16(d, 0x60, 0);
    PutText(d, 0x70, "t\x1B]0;owned\x07.dll"), PutText(d, 0xA0, "f\x1B[2J\xC2\x9B\xFF\xC3\xA9");
    evotest::PeBuilder dll;
    dll.Add(".e\x1B[2J", 0x2000, 0x100, d);
    dll.Directory(PE::kDirExport, 0x2000, 0x90);
    std::string file = WriteBytes("t.dll", dll.Build());
    Outcome info = Evo("info '" + file + "'");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find('\x1B'), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("  .e\\x1B[2J"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Exports (t\\x1B]0;owned\\x07.dll)\n"), std::string::npos) << info.out;
    // A C1 control and a byte that is no UTF-8 are escaped; a real letter stays.
    EXPECT_NE(info.out.find("f\\x1B[2J\\xC2\\x9B\\xFF\xC3\xA9\n"), std::string::npos) << info.out;

    Outcome list = Evo("list '" + file + "' --at 402000 --rows 2");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.find('\x1B'), std::string::npos) << list.out;
}

// A read-only OUT is replaced only with --force, and stays read-only.
TEST_F(EvoCommand, ReadOnlyTargetNeedsForce) {
    const std::string console = std::string(EVO_FIXTURE_DIR) + "/console.exe";
    const std::string out = WriteBytes("locked.exe", {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
    const std::string source = WriteBytes("nop.s", {'n', 'o', 'p', '\n'});
    for (const std::string& args : {"save '" + console + "' '" + out + "'", "new -o '" + out + "'",
                                    "asm --raw '" + out + "' '" + source + "'"}) {
        std::string name = args.substr(0, args.find(' '));
        Outcome refused = Evo(args);
        EXPECT_EQ(refused.status, 3) << args;
        EXPECT_EQ(refused.err,
                  "evo " + name + ": '" + out + "': the file is read-only; --force replaces it\n");
        EXPECT_EQ(ReadFile(out), "old") << args;
        Outcome forced = Evo(args + " --force");
        EXPECT_EQ(forced.status, 0) << args << forced.err;
        EXPECT_NE(ReadFile(out), "old") << args;
        struct stat info {};
        ASSERT_EQ(::stat(out.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0444u) << args;
        std::ofstream(out, std::ios::trunc) << "old";  // root may write it
    }
}

// patch says nothing on stderr when it succeeds, one line when the script
// stops, and points at -o when the file changed on disk.
TEST_F(EvoCommand, PatchReportsOnlyWhatWentWrong) {
    const std::string console = std::string(EVO_FIXTURE_DIR) + "/console.exe";
    const std::string out = (dir_ / "patched.exe").string();
    auto script = [&](const std::string& text) {
        return WriteBytes("s.evs", std::vector<uint8_t>(text.begin(), text.end()));
    };
    Outcome ok = Evo("patch '" + console + "' '" + script("#EVOS\nva-asm 4014B0 nop\n") + "' -o '" +
                     out + "'");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "1 code change written to " + out + "\n");
    EXPECT_EQ(ok.err, "");
    Outcome stopped =
        Evo("patch '" + console + "' '" + script("#EVOS\nfoo\n") + "' -o '" + out + "'");
    EXPECT_EQ(stopped.status, 3);
    EXPECT_EQ(stopped.err, "evo patch: Unrecognised: foo - processing stopped.\n");
}

// find: the first hit from the entry point, every hit of the section, the
// next one from just past a hit, and the dialog's other messages.
TEST_F(EvoCommand, FindPrintsHitsAsTheFindDialogDoes) {
    const std::string console = std::string("find '") + EVO_FIXTURE_DIR + "/console.exe' ";
    Outcome every = Evo(console + "'PUSH EBP' --all");
    ASSERT_EQ(every.status, 0) << every.err;
    std::vector<uint32_t> hits;
    std::istringstream lines(every.out);
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line.rfind("Found @ ", 0), 0u) << line;
        hits.push_back(uint32_t(std::stoul(line.substr(8), nullptr, 16)));
    }
    ASSERT_GT(hits.size(), 10u);
    EXPECT_TRUE(std::is_sorted(hits.begin(), hits.end()));
    // One search starts at the entry point (4014B0), as the window's cursor does.
    auto after = [&](uint32_t va) { return *std::lower_bound(hits.begin(), hits.end(), va); };
    char expected[32];
    std::snprintf(expected, sizeof expected, "Found @ %X\n", after(0x4014B0));
    EXPECT_EQ(Evo(console + "'PUSH EBP'").out, expected);
    std::snprintf(expected, sizeof expected, "Found @ %X\n", after(hits[3] + 1));
    char from[16];
    std::snprintf(from, sizeof from, "%X", hits[3] + 1);
    EXPECT_EQ(Evo(console + "'push ebp' --from " + from).out, expected);

    struct Case {
        std::string args;
        int status;
        std::string out;
        const char* err;
    } cases[] = {
        {"'PUSH 12345678'", 1, "Not found\n", ""},
        {"'PUSH 12345678' --all", 1, "Not found\n", ""},
        {"'MOV R32,1'", 2, "", "evo find: SOURCE: Wildcards not supported here\nusage: evo find"},
        {"'PUSH EBP' --from 500000", 3, "", "evo find: address 500000 is in no section"},
        {"'PUSH EBP' --from xyz", 2, "", "evo find: --from takes a hexadecimal address"},
        {"", 2, "", "evo find: needs FILE and SOURCE\nusage: evo find FILE SOURCE"},
    };
    for (const Case& c : cases) {
        Outcome o = Evo(console + c.args);
        EXPECT_EQ(o.status, c.status) << c.args;
        EXPECT_EQ(o.out, c.out) << c.args;
        EXPECT_EQ(o.err.find(c.err), 0u) << c.args << "\n" << o.err;
    }
}

// A hit in the last two bytes of the section is not found.
TEST_F(EvoCommand, FindSkipsTheLastTwoBytesOfTheSection) {
    for (auto [at, out] :
         {std::pair<size_t, const char*>{0x1FD, "Found @ 4011FD\n"}, {0x1FE, "Not found\n"}}) {
        evotest::PeBuilder b = evotest::PeBuilder::SmallExe();
        b.sections[0].raw.assign(0x200, 0x90);
        b.sections[0].raw[at] = 0x8B;  // MOV EBP,ESP
        b.sections[0].raw[at + 1] = 0xEC;
        std::string file = WriteBytes("end.exe", b.Build());
        EXPECT_EQ(Evo("find '" + file + "' 'MOV EBP,ESP' --all").out, out);
    }
}

// A signed file with an overlay: info names both, save keeps the overlay
// behind the sections with the certificate pointing at it, and says that
// the signature no longer verifies.
TEST_F(EvoCommand, SaveKeepsTheOverlayAndNotesTheSignature) {
    evotest::PeBuilder b;
    b.Add(".text", 0x1000, 0x300, evotest::Pattern(0x300, 1));  // grows to 0x400 when aligned
    b.Directory(PE::kDirSecurity, 0x500, 0x80);
    evotest::Bytes file = b.Build();
    ASSERT_EQ(file.size(), 0x500u);
    evotest::Bytes overlay = evotest::Pattern(0x80, 0x42);
    file.insert(file.end(), overlay.begin(), overlay.end());
    std::string in = WriteBytes("signed.exe", file), out = (dir_ / "saved.exe").string();

    Outcome info = Evo("info '" + in + "'");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  Overlay             128 bytes at 500\n"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("  Certificate         80 bytes at 500"), std::string::npos)
        << info.out;

    Outcome save = Evo("save '" + in + "' '" + out + "'");
    EXPECT_EQ(save.status, 0) << save.err;
    EXPECT_EQ(save.err, "evo save: '" + out +
                            "' was signed; the signature of the saved file no longer "
                            "verifies\n");
    std::string saved = ReadFile(out);
    ASSERT_EQ(saved.size(), 0x600u + overlay.size());
    EXPECT_EQ(saved.substr(0x600), std::string(overlay.begin(), overlay.end()));
    evotest::Bytes bytes(saved.begin(), saved.end());
    EXPECT_EQ(evotest::Get32(bytes, 0x80 + 24 + 96 + 8 * PE::kDirSecurity), 0x600u);
}

// A save onto something that is not a regular file is refused and leaves it
// as it was; a corrupted section table does not make the saved file huge.
TEST_F(EvoCommand, SaveRefusals) {
    evotest::PeBuilder b;
    b.Add(".text", 0x1000, 0x200, evotest::Pattern(0x200, 1));
    std::string in = WriteBytes("in.exe", b.Build());
    std::string fifo = (dir_ / "fifo").string(), folder = (dir_ / "folder").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    struct Case {
        std::string target, why;
    } cases[] = {
        {fifo, "it is a FIFO"}, {folder, "it is a directory"}, {"/dev/null", "it is a device"}};
    for (const auto& c : cases) {
        Outcome o = Evo("save '" + in + "' '" + c.target + "'");
        EXPECT_EQ(o.status, 3) << c.target;
        EXPECT_EQ(o.err, "evo save: cannot replace '" + c.target + "': " + c.why + "\n");
    }
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(std::filesystem::status("/dev/null").type(), std::filesystem::file_type::character);

    // A section table far larger than the file (the loader's data budget
    // runs out, the last section keeps a 2 GiB SizeOfRawData): the saved
    // file stays in proportion.
    evotest::PeBuilder huge;
    huge.Add(".data", 0x1000, 0x200, evotest::Pattern(0x200, 2)).rawPointer = 0x400;
    for (uint32_t i = 0; i < 5; ++i) {
        auto& big = huge.Add(".big", 0x2000 + 0x1000 * i, 0x1000, {});
        big.rawPointer = 0x200;
        big.rawSize = i < 4 ? 0xE00 : 0x7FFFFF00;
    }
    huge.fileSize = 0x1000;
    std::string crafted = WriteBytes("huge.exe", huge.Build()), out = (dir_ / "huge-out").string();
    Outcome o = Evo("save '" + crafted + "' '" + out + "'");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_LE(std::filesystem::file_size(out), 5 * 0x1000u);
}

// Import lists that all overlap and never end: info prints no more than a
// small multiple of the file (unbounded, gigabytes).
TEST_F(EvoCommand, InfoOnOverlappingImportsStaysSmall) {
    constexpr uint32_t kVa = 0x01010100, kSize = 0x10000;
    evotest::Bytes d(kSize);
    for (uint32_t at = 0; at < kSize; at += 4) evotest::Put32(d, at, kVa + 0x41);
    evotest::PeBuilder b;
    b.Add(".idata", kVa, kSize, d);
    b.Directory(PE::kDirImport, kVa, kSize);
    evotest::Bytes file = b.Build();
    Outcome o = Evo("info '" + WriteBytes("imports.exe", file) + "'");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Imports\n"), std::string::npos);
    EXPECT_LE(o.out.size(), 4 * file.size());
}

// sniff prints the sniffer's verdict with the shipped sigs.dat beside evo
// (in the build tree and in the installed layout, where bin/evo is a link)
// or the one given; the exit status says named, not named or error.
TEST_F(EvoCommand, SniffNamesTheProducer) {
    const std::string console = std::string(EVO_FIXTURE_DIR) + "/console.exe";
    // The linker's version follows the binutils that built the fixture.
    const std::string mingw =
        "No ASM Error - PE Sniff Result = MinGW-w64, console program (i686); GNU ld 2.";
    Outcome run = Evo("sniff '" + console + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(mingw, 0), 0u) << run.out;

    std::filesystem::path lib = dir_ / "lib" / "evo", bin = dir_ / "bin";
    std::filesystem::create_directories(lib);
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(EVO_BINARY, lib / "evo");
    std::filesystem::copy_file(std::filesystem::path(EVO_BINARY).parent_path() / "sigs.dat",
                               lib / "sigs.dat");
    std::filesystem::create_symlink("../lib/evo/evo", bin / "evo");
    std::string out = (dir_ / "out.txt").string();
    // Built by appending: g++ 12 warns falsely on a chain of "'" + string.
    std::string command = "'";
    command.append((bin / "evo").string()).append("' sniff '").append(console);
    command.append("' >'").append(out).append("'");
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(out).rfind(mingw, 0), 0u);

    auto sigs = [&](const std::string& text) {
        return WriteBytes("sigs.dat", std::vector<uint8_t>(text.begin(), text.end()));
    };
    const std::string nop = WriteBytes("nop.exe", evotest::PeBuilder::SmallExe().Build());
    const struct {
        std::string sigs;
        std::string file;
        int status;
        std::string out;  // its start
    } cases[] = {
        {"<<BEGIN>>\n[Mine=C705]\n", console, 0, "No ASM Error - PE Sniff Result = Mine\n"},
        // No line matches: the image's own evidence names it, or nothing does.
        {"<<BEGIN>>\n[Frame=558BEC]\n", console, 0,
         "No ASM Error - PE Sniff Result = MinGW-w64 start-up, console; GNU ld 2."},
        {"<<BEGIN>>\n[Frame=558BEC]\n", nop, 1,
         "No ASM Error - PE Sniff Result = Unknown file type\n"},
        {"[Mine=C705]\n", console, 3, "No ASM Error - PE Sniff FAIL - Error reading sigfile.\n"},
        {"<<BEGIN>>\n[Mine=c705]\n", console, 3,
         "No ASM Error - PE Sniff FAIL - Invalid data found in sigfile.\n"},
        // A user collection in the [Name] / signature = / ep_only = format.
        {"; mine\n[My start-up]\nsignature = C7 05 ?? ?? ?? ?? 00 00 00 00 E9\nep_only = true\n",
         console, 0, "No ASM Error - PE Sniff Result = My start-up\n"},
    };
    for (const auto& c : cases) {
        Outcome o = Evo("sniff '" + c.file + "' --sigs '" + sigs(c.sigs) + "'");
        EXPECT_EQ(o.status, c.status) << c.sigs;
        EXPECT_EQ(o.out.rfind(c.out, 0), 0u) << c.sigs << "\n" << o.out;
        EXPECT_EQ(o.err, "") << c.sigs;
    }
}

// Many files: one line each with its path; the status is the worst of them;
// --all adds every matching line and the evidence.
TEST_F(EvoCommand, SniffManyFiles) {
    const std::string console = std::string(EVO_FIXTURE_DIR) + "/console.exe";
    const std::string dll = std::string(EVO_FIXTURE_DIR) + "/sample.dll";
    const std::string nop = WriteBytes("nop.exe", evotest::PeBuilder::SmallExe().Build());
    const std::string missing = (dir_ / "missing").string();

    Outcome o = Evo("sniff '" + console + "' '" + dll + "'");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(console + ": No ASM Error - PE Sniff Result = MinGW-w64, console"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\n" + dll + ": No ASM Error - PE Sniff Result = MinGW-w64, DLL"),
              std::string::npos)
        << o.out;

    o = Evo("sniff '" + console + "' '" + nop + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(nop + ": No ASM Error - PE Sniff Result = Unknown file type\n"),
              std::string::npos);

    // A file that cannot be read does not stop the others.
    o = Evo("sniff '" + missing + "' '" + console + "'");
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err.rfind("evo sniff: '" + missing + "': ", 0), 0u) << o.err;
    EXPECT_NE(o.out.find(console + ": "), std::string::npos);

    // A folder stands for the images below it; other files there are passed over.
    std::filesystem::path folder = dir_ / "folder" / "deeper";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(console, folder / "a.exe");
    std::filesystem::copy_file(nop, dir_ / "folder" / "b.exe");
    std::ofstream(folder / "notes.txt") << "not an image\n";
    o = Evo("sniff '" + (dir_ / "folder").string() + "'");
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out.rfind((dir_ / "folder" / "b.exe").string() + ": ", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("\n" + (folder / "a.exe").string() +
                         ": No ASM Error - PE Sniff Result = "
                         "MinGW-w64, console"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2);

    o = Evo("sniff --all '" + console + "'");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("\n  signature: MinGW-w64, console program (i686)\n"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\n  evidence: linker version 2."), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n  evidence: MinGW start-up sections (.CRT)\n"), std::string::npos);
}

TEST_F(EvoCommand, SniffRefusals) {
    const std::string console = std::string(EVO_FIXTURE_DIR) + "/console.exe";
    const std::string missing = (dir_ / "missing").string();
    const std::string text = WriteBytes("text.exe", {'M', 'Z', 'x'});
    const std::string badUser = WriteBytes(
        "user.txt",
        {'[', 'A', ']', '\n', 's', 'i', 'g', 'n', 'a', 't', 'u', 'r', 'e', '=', 'Z', 'Z', '\n'});
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"sniff", 2, "evo sniff: needs FILE\nusage: evo sniff FILE... [--all] [--sigs FILE]\n"},
        {"sniff '" + console + "' --sigs", 2, "evo sniff: --sigs needs a value\n"},
        {"sniff '" + console + "' --sigs '" + missing + "'", 3,
         "evo sniff: '" + missing + "': Can't open sigs.dat :(\n"},
        {"sniff '" + console + "' --sigs '" + dir_.string() + "'", 3,
         "evo sniff: '" + dir_.string() + "': Can't open sigs.dat :(\n"},
        {"sniff '" + console + "' --sigs '" + badUser + "'", 3,
         "evo sniff: '" + badUser +
             "': line 2: \"ZZ\" is not a hex byte, ?? or a nibble like 4?\n"},
        {"sniff '" + missing + "'", 3, "evo sniff: '" + missing + "': No such file"},
        {"sniff '" + text + "'", 3, "evo sniff: '" + text + "': "},
    };
    for (const auto& c : cases) {
        Outcome o = Evo(c.args);
        EXPECT_EQ(o.status, c.status) << c.args;
        EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << c.args << "\n" << o.err;
        EXPECT_EQ(o.out, "") << c.args;
    }
}

// A 64-bit image is refused by every command that opens one, naming what it
// is; nothing is written.
TEST_F(EvoCommand, RefusesSixtyFourBitImages) {
    evotest::PeBuilder b;
    b.nt.FileHeader.Machine = 0x8664;
    b.nt.OptionalHeader.Magic = 0x20B;
    b.Add(".text", 0x1000, 0x200, evotest::Pattern(0x200, 1));
    std::string in = WriteBytes("x64.exe", b.Build()), out = (dir_ / "saved.exe").string();
    for (std::string command : {"info", "list", "save"}) {
        Outcome o = Evo(command + " '" + in + "'" + (command == "save" ? " '" + out + "'" : ""));
        EXPECT_EQ(o.status, 3) << command;
        EXPECT_EQ(o.err, "evo " + command + ": '" + in +
                             "': 64-bit (PE32+) image, machine x64: only 32-bit i386 images can "
                             "be opened\n");
        EXPECT_EQ(o.out, "") << command;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
