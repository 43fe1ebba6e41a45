// `evo copy` and `evo paste` as a user runs them, and the end-to-end case on
// the paste sample: its loop function copied into free space of the code
// section with relocation and main's call redirected to the copy, with
// `evo` commands only. The copy decodes to the same commands with its
// targets moved; under Wine the patched program prints the same result.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "pe/pe_image.h"
#include "tests/support/pe_builder.h"
#include "tests/support/pe_runner.h"
#include "tests/support/temp_dir.h"

namespace {

// Result of one evo run: the exit status, or -1 when the process did not exit normally, with
// everything it wrote to stdout and stderr.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Converts byte for byte, so captured output and file contents compare as strings.
std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Upper-case hex with no 0x and no leading zeros, the form evo takes as an address argument;
// 0x401000 gives "401000". Twelve chars hold the eight digits of any uint32_t and the NUL.
std::string Hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Address of `name` in a GNU ld link map ("   0x00401600   name").
uint32_t MapAddress(const std::string& map, const std::string& name) {
    // A line counts only when it has exactly two words, the second equals `name` and the first
    // starts with "0x". Lines with a size column or an object file name are skipped that way.
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address, symbol, rest;
        if (words >> address >> symbol && !(words >> rest) && symbol == name &&
            address.rfind("0x", 0) == 0)
            return static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    }
    // 0 means not found; SetUp asserts that every address it needs is non-zero.
    return 0;
}

// Runs the real evo binary through the shell against files in a temporary directory that each test
// gets fresh.
class PasteCommand : public ::testing::Test {
  protected:
    // Arguments are passed single-quoted; the test's own paths hold no quotes.
    Outcome Evo(const std::string& args, const std::string& input = "") {
        // stdin, stdout and stderr go through fixed files in the test directory. Each call
        // rewrites in.txt and the shell redirection truncates the others, so each run reads only
        // its own output.
        std::string in = dir / "in.txt", out = dir / "out.txt", err = dir / "err.txt";
        dir.Write("in.txt", input);
        std::string command = std::string("'") + EVO_BINARY + "' " + args + " <'" + in + "' >'" +
                              out + "' 2>'" + err + "'";
        // system() returns a wait status, which is decoded with WIFEXITED and WEXITSTATUS.
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Text(evotest::ReadFile(out)),
                Text(evotest::ReadFile(err))};
    }
    std::string Quoted(const std::string& path) const { return "'" + path + "'"; }

    // .text at 401000: INC EAX; LOOP 401000; RETN, then NOPs to 4011FF.
    std::string SmallExe() {
        evotest::PeBuilder b = evotest::PeBuilder::SmallExe();
        // At 401000 the bytes are 40 (INC EAX) and then E2 FD, a LOOP whose next command is at
        // 401003. FD is -3, so the target is 401003 - 3 = 401000.
        b.sections[0].raw = {0x40, 0xE2, 0xFD, 0xC3};
        return dir.Write("small.exe", b.Build());
    }

    evotest::TempDir dir;
};

TEST_F(PasteCommand, CopyPrintsTheBlockAndPasteSavesIt) {
    // Each call rewrites small.exe, so every test starts from the same four command bytes.
    std::string file = SmallExe();
    // END is inclusive: 401000 to 401003 is the 4-byte block.
    Outcome copy = Evo("copy " + Quoted(file) + " 401000 401003");
    ASSERT_EQ(copy.status, 0) << copy.err;
    // The expected line holds the start address, the byte count, the bytes in hex and a check
    // value. The test derives that value as 0xFFFF XOR the overlapping 16-bit pairs 40E2, E2FD and
    // FDC3: FFFF^40E2 = BF1D, ^E2FD = 5DE0, ^FDC3 = A023.
    EXPECT_EQ(copy.out, "EVOClip10-FFAH-00401000-00000004-40E2FDC3-" +
                            Hex(0xFFFF ^ 0x40E2 ^ 0xE2FD ^ 0xFDC3) + "\n");

    std::string out = dir / "out.exe";
    // copy's stdout is fed to paste as its stdin. With -o the result goes to a new file and
    // small.exe is left as it was.
    Outcome paste = Evo("paste " + Quoted(file) + " --at 401100 -o " + Quoted(out), copy.out);
    ASSERT_EQ(paste.status, 0) << paste.err;
    EXPECT_EQ(paste.out, "4 bytes pasted at 00401100, written to " + out + "\n");
    PE::CPortableExecutable pe;
    ASSERT_EQ(pe.Open(out), PE::PEStatus::None);
    // The LOOP's target lies inside the block and moves with it, so the pasted bytes are
    // unchanged, FD included.
    std::span<const uint8_t> pasted = std::as_const(pe).BytesOfVa(0x401100);
    ASSERT_GE(pasted.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(pasted.begin(), pasted.begin() + 4),
              (std::vector<uint8_t>{0x40, 0xE2, 0xFD, 0xC3}));

    // In place, raw.
    paste = Evo("paste " + Quoted(file) + " --raw --at 401010", copy.out);
    // With no -o the paste writes small.exe itself, which is why that file is opened again here.
    ASSERT_EQ(paste.status, 0) << paste.err;
    ASSERT_EQ(pe.Open(file), PE::PEStatus::None);
    // Byte 1 of the block is the LOOP opcode, now at 401011.
    EXPECT_EQ(std::as_const(pe).BytesOfVa(0x401010)[1], 0xE2);
}

// Every refusal prints the dialog's message or the usage and writes nothing.
TEST_F(PasteCommand, RefusalsWriteNothing) {
    // Each case must exit with its status, leave small.exe byte-identical and create no out.exe.
    std::string file = SmallExe();
    const std::vector<uint8_t> before = evotest::ReadFile(file);
    std::string out = dir / "out.exe";
    const std::string clip = "EVOClip10-FFAH-00401000-00000004-40E2FDC3-0000\n";
    // Each case holds the arguments, stdin, the expected status (2 for usage errors, 3 for an
    // operation evo refuses) and the expected start of stderr. In the LOOP case the copied E2 FD
    // from 401000 targets 401002 - 3 = 400FFF. From 401182 that target is -0x183 away, outside
    // rel8's -128..127.
    const struct {
        std::string args;
        std::string input;
        int status;
        std::string message;
    } cases[] = {
        {"copy " + Quoted(file) + " 401000", "", 2, "evo copy: needs FILE, START and END\n"},
        {"copy " + Quoted(file) + " 401000 40100G", "", 2,
         "evo copy: START and END are hexadecimal addresses\n"},
        {"copy " + Quoted(file) + " 4011FE 401201", "", 3,
         "evo copy: 4011FE-401201 is not a block inside one section's raw data\n"},
        {"copy " + Quoted(file) + " 401004 401000", "", 3,
         "evo copy: 401004-401000 is not a block inside one section's raw data\n"},
        {"paste " + Quoted(file) + " -o " + Quoted(out), clip, 2, "evo paste: needs --at VA\n"},
        {"paste " + Quoted(file) + " --at 401000 --fast", clip, 2,
         "evo paste: unknown option '--fast'\n"},
        {"paste " + Quoted(file) + " --at 401100 -o " + Quoted(out), "hello\n", 3,
         "evo paste: Clipboard data type not supported\n"},
        {"paste " + Quoted(file) + " --at 401100 -o " + Quoted(out),
         "EVOClip20-FFAH-00401000-00000004-40E2FDC3-0000", 3,
         "evo paste: Clipboard format version not supported\n"},
        {"paste " + Quoted(file) + " --at 401100 -o " + Quoted(out), clip + "\n", 3,
         "evo paste: Parse error reading from clipboard\n"},
        {"paste " + Quoted(file) + " --at 4011FE -o " + Quoted(out), clip, 3,
         "evo paste: Paste not possible, as the operation would overlap a section boundary\n"},
        // 401180 → 401000 is beyond a LOOP's reach.
        {"paste " + Quoted(file) + " --at 401180 -o " + Quoted(out),
         "EVOClip10-FFAH-00401000-00000002-E2FD-0000", 3,
         "evo paste: Paste Reloc Error: Re-assembly error.\n"},
        {"paste " + Quoted(file) + " --at 401100 -o " + Quoted(out),
         "EVOClip10-FFAH-00401000-00000000--FFFF", 3,
         "evo paste: Paste Reloc Error: Paste size is zero?\n"},
    };
    for (const auto& c : cases) {
        Outcome run = Evo(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.args;
        // Only the start of stderr is compared, so a message may be followed by more text.
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << c.args;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
        EXPECT_EQ(evotest::ReadFile(file), before) << c.args;
    }
    // Without relocation the LOOP is copied as it is.
    Outcome raw = Evo("paste " + Quoted(file) + " --at 401180 --no-code -o " + Quoted(out),
                      "EVOClip10-FFAH-00401000-00000002-E2FD-0000");
    // Only the exit status is checked. This run writes out.exe, so it has to follow the loop that
    // asserts out.exe does not exist.
    EXPECT_EQ(raw.status, 0) << raw.err;
}

// --- End to end on the paste sample -------------------------------------------

class PasteSample : public PasteCommand {
  protected:
    // weigh < cave is required because the copied block runs from weigh up to cave - 1.
    void SetUp() override {
        sample = std::string(EVO_FIXTURE_DIR) + "/paste_sample.exe";
        std::string map =
            Text(evotest::ReadFile(std::string(EVO_FIXTURE_DIR) + "/paste_sample.map"));
        weigh = MapAddress(map, "weigh");
        cave = MapAddress(map, "cave");
        main = MapAddress(map, "main");
        ASSERT_TRUE(weigh && cave && main && weigh < cave) << "paste_sample.map";
        ASSERT_EQ(original.Open(sample), PE::PEStatus::None);
    }

    struct Command {
        uint32_t address;
        x86::DecodedInstruction decoded;
    };
    // Decodes at most `size` bytes from VA `from`, clipped to the bytes the image holds there.
    // Each command keeps its VA and the loop advances by the length the decoder returns.
    static std::vector<Command> Decode(const PE::CPortableExecutable& pe, uint32_t from,
                                       uint32_t size) {
        std::vector<Command> commands;
        std::span<const uint8_t> bytes = pe.BytesOfVa(from);
        size = std::min<uint32_t>(size, static_cast<uint32_t>(bytes.size()));
        for (uint32_t at = 0; at < size;) {
            Command c{from + at, {}};
            uint32_t n = x86::DecodeInstruction(bytes.data() + at, size - at, from + at, c.decoded,
                                                x86::FullText);
            commands.push_back(c);
            at += n;
        }
        return commands;
    }

    // Copy, paste with relocation into the free space, redirect main's call.
    std::string Build() {
        // END is cave - 1, so the block is cave - weigh bytes and the paste at cave puts the copy
        // directly after the original's last byte.
        Outcome copy = Evo("copy " + Quoted(sample) + " " + Hex(weigh) + " " + Hex(cave - 1));
        EXPECT_EQ(copy.status, 0) << copy.err;
        std::string pasted = dir / "pasted.exe";
        Outcome paste = Evo(
            "paste " + Quoted(sample) + " --at " + Hex(cave) + " -o " + Quoted(pasted), copy.out);
        EXPECT_EQ(paste.status, 0) << paste.err;
        // main's call of weigh.
        uint32_t site = 0;
        // Only the first 0x80 bytes of main in the unpatched image are searched, and the last
        // direct call to weigh among them is kept.
        for (const Command& c : Decode(original, main, 0x80))
            if (c.decoded.commandType == x86::ClassCall && c.decoded.jumpTarget == weigh)
                site = c.address;
        EXPECT_NE(site, 0u) << "main does not call weigh";
        // A two-line script: the "#EVOS" header, then va-asm assembling `call <cave>` over the old
        // call at `site`.
        std::string script =
            dir.Write("redirect.evs", "#EVOS\nva-asm " + Hex(site) + " call " + Hex(cave) + "\n");
        std::string patched = dir / "patched.exe";
        Outcome patch =
            Evo("patch " + Quoted(pasted) + " " + Quoted(script) + " -o " + Quoted(patched));
        EXPECT_EQ(patch.status, 0) << patch.err;
        // Kept so the test can decode the patched call site.
        callSite = site;
        return patched;
    }

    std::string sample;
    uint32_t weigh = 0, cave = 0, main = 0, callSite = 0;
    // Opened once in SetUp and only read; it gives the unpatched commands to compare against.
    PE::CPortableExecutable original;
};

TEST_F(PasteSample, CopyDecodesAsTheOriginalWithTargetsMoved) {
    std::string patched = Build();
    PE::CPortableExecutable pe;
    ASSERT_EQ(pe.Open(patched), PE::PEStatus::None);
    // Size and shift are both cave - weigh, because the copy starts where the block ends.
    const uint32_t size = cave - weigh, delta = cave - weigh;
    std::vector<Command> before = Decode(original, weigh, size), after = Decode(pe, cave, size);
    // Equal counts mean the copy splits into the same commands as the original.
    ASSERT_EQ(before.size(), after.size());
    int inside = 0, outside = 0, imports = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const x86::DecodedInstruction &b = before[i].decoded, &a = after[i].decoded;
        EXPECT_EQ(after[i].address - before[i].address, delta) << b.text;
        // A jumpTarget of 0 counts here as a command with no direct target, whose text must match
        // exactly. Among them, texts starting "CALL [" are the memory-indirect calls counted as
        // the import call.
        if (b.jumpTarget == 0) {
            EXPECT_STREQ(a.text, b.text);
            imports += std::string(b.text).find("CALL [") == 0;
        } else if (b.jumpTarget >= weigh && b.jumpTarget < cave) {
            EXPECT_EQ(a.jumpTarget, b.jumpTarget + delta) << b.text;
            ++inside;
        } else {
            EXPECT_EQ(a.jumpTarget, b.jumpTarget) << b.text;  // the call of mix
            ++outside;
        }
        EXPECT_EQ(a.commandType, b.commandType) << b.text;
    }
    // The sample has what the case is about: a loop, the import it calls, a
    // call out of the block.
    EXPECT_GE(inside, 2);
    // Exactly one direct target leaves the block, and it must keep its absolute address.
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(imports, 1);
    // main now calls the copy; the original is still in place.
    std::vector<Command> site = Decode(pe, callSite, 5);
    EXPECT_EQ(site.front().decoded.jumpTarget, cave);
    std::span<const uint8_t> kept = std::as_const(pe).BytesOfVa(weigh);
    std::span<const uint8_t> old = std::as_const(original).BytesOfVa(weigh);
    // The original weigh is still intact in the patched file, byte for byte over the whole block.
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + size, kept.begin()));
}

// What weigh computes over the sample's words, and main prints.
unsigned Weight() {
    // total = total * 7 + length for alpha(5), beta(4), gamma(5), delta(5), epsilon(7) and zeta(4)
    // gives 5, 39, 278, 1951, 13664, 95652.
    unsigned total = 0;
    for (const char* word : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"})
        total = total * 7 + static_cast<unsigned>(std::strlen(word));
    return total;
}

TEST_F(PasteSample, WinePatchedProgramComputesTheSameResult) {
    std::string patched = Build();
    // A failed or silent run may just mean PE programs cannot run here. console.exe is run to find
    // out, and a non-empty reason skips the test; otherwise it goes on to fail.
    evotest::ProgramRun run = evotest::RunPe(patched);
    if (run.status == -1 || run.output.empty()) {
        std::string why =
            evotest::CannotRunPe(evotest::RunPe(std::string(EVO_FIXTURE_DIR) + "/console.exe"));
        if (!why.empty()) GTEST_SKIP() << why;
    }
    // msvcrt writes text with CR LF line ends.
    EXPECT_EQ(run.output, "weight " + std::to_string(Weight()) + "\r\n");
    // The exit status is expected to be the result modulo 100, which is 52 for 95652.
    EXPECT_EQ(run.status, static_cast<int>(Weight() % 100));
}

}  // namespace
