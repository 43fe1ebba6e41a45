// The sniffer's reading of sigs.dat and its verdicts, as a table of small
// signature files against entry-point bytes; then the action on an opened
// document.
#include "evo2/tools/sniffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "evo2/editor/editor.h"
#include "evo2/editor/editor_window.h"
#include "tests/support/temp_dir.h"

namespace evo2 {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kFrame = {0x55, 0x8B, 0xEC, 0x12, 0x34, 0x6A};
const Bytes kFrame6B = {0x55, 0x8B, 0xEC, 0x12, 0x34, 0x6B};
const std::string kName60(60, 'N');

struct Case {
    const char* what;
    std::string sigs;
    Bytes entry;
    SniffOutcome outcome;
    std::string text;
    int line = 0;  // the line that decided; 0: none
};

const std::string kMatch = "No ASM Error - PE Sniff Result = ";
const std::string kUnknown = "No ASM Error - PE Sniff Result = Unknown file type";
const std::string kNoBegin = "No ASM Error - PE Sniff FAIL - Error reading sigfile.";
const std::string kInvalid = "No ASM Error - PE Sniff FAIL - Invalid data found in sigfile.";

std::vector<Case> Cases() {
    using O = SniffOutcome;
    return {
        {"empty pattern matches even without entry bytes",
         "<<BEGIN>>\n[Any=]\n",
         {},
         O::Match,
         kMatch + "Any",
         2},
        {"empty pattern at the end of the line", "<<BEGIN>>\n[Any=\n", kFrame, O::Match,
         kMatch + "Any", 2},
        {"wildcards match any byte", "<<BEGIN>>\n[Frame=558BEC::::6A]\n", kFrame, O::Match,
         kMatch + "Frame", 2},
        {"a fixed byte after wildcards must match", "<<BEGIN>>\n[Frame=558BEC::::6A]\n", kFrame6B,
         O::Unknown, kUnknown},
        {"lower-case digits are invalid and end the run", "<<BEGIN>>\n[Frame=558bec]\n[Any=]\n",
         kFrame, O::InvalidData, kInvalid, 2},
        {"an invalid pattern after a match is never read", "<<BEGIN>>\n[Any=]\n[Bad=zz]\n", kFrame,
         O::Match, kMatch + "Any", 2},
        {"too long for the section: skipped, the next is tried",
         "<<BEGIN>>\n[Long=558BEC::::6A00]\n[Short=558BEC]\n", kFrame, O::Match, kMatch + "Short",
         3},
        {"no entry bytes: every non-empty pattern is skipped",
         "<<BEGIN>>\n[Frame=55]\n[X=::]\n",
         {},
         O::Unknown,
         kUnknown},
        {"a 60-character name is cut to 49", "<<BEGIN>>\n[" + kName60 + "=55]\n", kFrame, O::Match,
         kMatch + std::string(49, 'N'), 2},
        {"no <<BEGIN>> line", "[Any=]\n", kFrame, O::NoBegin, kNoBegin},
        {"an empty file", "", kFrame, O::NoBegin, kNoBegin},
        {"<<BEGIN>> without a line end is not read", "<<BEGIN>>", kFrame, O::NoBegin, kNoBegin},
        {"only the first nine characters of <<BEGIN>> count", "head\n<<BEGIN>> v1\n[Any=]\n",
         kFrame, O::Match, kMatch + "Any", 3},
        {"<<BEGIN>> must start the line", " <<BEGIN>>\n[Any=]\n", kFrame, O::NoBegin, kNoBegin},
        {"header lines are never signatures", "[Any=]\n<<BEGIN>>\n[Frame=6A]\n", kFrame, O::Unknown,
         kUnknown},
        {"the first match wins", "<<BEGIN>>\n[First=55]\n[Second=558B]\n", kFrame, O::Match,
         kMatch + "First", 2},
        {"lines not starting with [ and lines without = are ignored",
         "<<BEGIN>>\n; [Any=]\n Any=\n[NoEquals]\n\n[Frame=55]\n", kFrame, O::Match,
         kMatch + "Frame", 6},
        {"after ] the line is ignored", "<<BEGIN>>\n[Frame=558B] zz ::\n", kFrame, O::Match,
         kMatch + "Frame", 2},
        {"the name ends at the first =; ] may be in it", "<<BEGIN>>\n[a]b=c=55]\n", kFrame,
         O::InvalidData, kInvalid, 2},
        {"a name may hold ]", "<<BEGIN>>\n[a]b=55]\n", kFrame, O::Match, kMatch + "a]b", 2},
        {"carriage returns are removed", "<<BEGIN>>\r\n[Frame=558BEC]\r\r\n", kFrame, O::Match,
         kMatch + "Frame", 2},
        {"a last line without a line end is not used", "<<BEGIN>>\n[Frame=558BEC]", kFrame,
         O::Unknown, kUnknown},
        {"an odd pattern leaves half an item", "<<BEGIN>>\n[Frame=558]\n", kFrame, O::InvalidData,
         kInvalid, 2},
        {"half a wildcard is invalid", "<<BEGIN>>\n[Frame=55:8]\n", kFrame, O::InvalidData,
         kInvalid, 2},
        {"a separator is invalid", "<<BEGIN>>\n[Frame=55 8B]\n", kFrame, O::InvalidData, kInvalid,
         2},
        {"a line end inside a pattern is invalid", "<<BEGIN>>\n[Frame=55\r8B]\n", kFrame,
         O::InvalidData, kInvalid, 2},
        {"a NUL is no digit", std::string("<<BEGIN>>\n[Frame=55\0\0]\n", 23), kFrame,
         O::InvalidData, kInvalid, 2},
    };
}

TEST(Sniff, SignatureFileCases) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        SniffResult result = Sniff(c.sigs, c.entry);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.Text(), c.text);
        EXPECT_EQ(result.line, c.line);
    }
}

// Lines are read 1022 characters at a time: a longer line is cut, and each
// piece is a line of its own.
TEST(Sniff, LongLinesAreCutIntoPieces) {
    std::string filler = "; " + std::string(1020, 'x');  // exactly one piece
    std::string sigs = "<<BEGIN>>\n" + filler + "[Frame=558BEC]\n";
    EXPECT_EQ(Sniff(sigs, kFrame).Text(), kMatch + "Frame");
    EXPECT_EQ(Sniff(sigs, kFrame).line, 3);

    // A pattern cut by the piece boundary is judged on its first piece.
    std::string longName = "[" + std::string(1017, 'N') + "=55";  // 1021 characters
    sigs = "<<BEGIN>>\n" + longName + "8B]\n";
    SniffResult result = Sniff(sigs, kFrame6B);
    EXPECT_EQ(result.outcome, SniffOutcome::InvalidData);  // "558" ends the first piece

    // A line of exactly 1022 characters: its line end is an empty piece,
    // and the next line is read as usual.
    std::string exact = "[Long=55" + std::string(1014, ':');
    ASSERT_EQ(exact.size(), 1022u);
    sigs = "<<BEGIN>>\n" + exact + "\n[Frame=55]\n";
    result = Sniff(sigs, kFrame);
    EXPECT_EQ(result.Text(), kMatch + "Frame");
    EXPECT_EQ(result.line, 4);

    // A full piece is read before the end of the file is met, so a last
    // line of 1022 characters is used; one character less and it is not.
    std::string last = "[Any=] " + std::string(1015, '.');
    ASSERT_EQ(last.size(), 1022u);
    EXPECT_EQ(Sniff("<<BEGIN>>\n" + last, kFrame).Text(), kMatch + "Any");
    last.pop_back();
    EXPECT_EQ(Sniff("<<BEGIN>>\n" + last, kFrame).Text(), kUnknown);
}

TEST(Sniff, NamesKeepTheirFullLengthUpTo255) {
    std::string name(300, 'n');
    SniffResult result = Sniff("<<BEGIN>>\n[" + name + "=]\n", {});
    EXPECT_EQ(result.name, std::string(255, 'n'));
    EXPECT_EQ(result.Text().size(), kMatch.size() + 49);
}

// The action on a document: the verdict becomes the assembler message and
// the status bar shows it; a missing signature file is a warning box and
// nothing changes.
TEST(PeSniffAction, SetsTheAssemblerMessageOrWarns) {
    evotest::TempDir dir;
    RecordingWindow window;
    Tdocinfo doc(std::make_unique<PE::CPortableExecutable>());
    TEditor editor(doc, window);
    editor.LoadFile(std::string(EVO_FIXTURE_DIR) + "/console.exe");
    ASSERT_TRUE(doc.Pe().IsLoaded());
    // MinGW's mainCRTStartup: MOV DWORD PTR [app type],0; JMP.
    std::string sigs = dir.path() + "/sigs.dat";
    evotest::WriteFile(sigs, Bytes{});
    std::string text =
        "<<BEGIN>>\n[Not it=C705::::::::01]\n[MinGW console=C705::::::::00000000E9]\n";
    evotest::WriteFile(sigs, Bytes(text.begin(), text.end()));

    PeSniff(doc, editor, window.Messages(), sigs);
    EXPECT_STREQ(doc.AsmMessage, "No ASM Error - PE Sniff Result = MinGW console");
    EXPECT_EQ(window.panels[2], "No ASM Error - PE Sniff Result = MinGW console");
    EXPECT_TRUE(window.messages.empty());

    PeSniff(doc, editor, window.Messages(), dir.path() + "/missing.dat");
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Can't open sigs.dat :(");
    EXPECT_EQ(window.messages[0].icon, platform::MessageIcon::Warning);
    EXPECT_STREQ(doc.AsmMessage, "No ASM Error - PE Sniff Result = MinGW console");

    // A folder is no signature file either.
    PeSniff(doc, editor, window.Messages(), dir.path());
    EXPECT_EQ(window.messages.size(), 2u);
}

}  // namespace
}  // namespace evo2
