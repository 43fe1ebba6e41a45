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
#include "evo2/tools/pe_evidence.h"
#include "evo2/tools/user_sigs.h"
#include "platform/key_value_store.h"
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
        "<<BEGIN>>\n[Not it=C705::::::::01]\n[Console start-up=C705::::::::00000000E9]\n";
    evotest::WriteFile(sigs, Bytes(text.begin(), text.end()));

    PeSniff(doc, editor, window.Messages(), sigs);
    EXPECT_STREQ(doc.AsmMessage, "No ASM Error - PE Sniff Result = Console start-up");
    EXPECT_EQ(window.panels[2], "No ASM Error - PE Sniff Result = Console start-up");
    EXPECT_TRUE(window.messages.empty());

    PeSniff(doc, editor, window.Messages(), dir.path() + "/missing.dat");
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Can't open sigs.dat :(");
    EXPECT_EQ(window.messages[0].icon, platform::MessageIcon::Warning);
    EXPECT_STREQ(doc.AsmMessage, "No ASM Error - PE Sniff Result = Console start-up");

    // A folder is no signature file either.
    PeSniff(doc, editor, window.Messages(), dir.path());
    EXPECT_EQ(window.messages.size(), 2u);

    // The user's collection is tried when sigs.dat names nothing; one not in
    // its format is reported with the line at fault.
    std::string none = dir.path() + "/none.dat", user = dir.path() + "/user.txt";
    evotest::WriteFile(none, Bytes{'<', '<', 'B', 'E', 'G', 'I', 'N', '>', '>', '\n'});
    std::string mine =
        "[My start-up]\nsignature = C7 05 ?? ?? ?? ?? 00 00 00 00 E9\nep_only = true\n";
    evotest::WriteFile(user, Bytes(mine.begin(), mine.end()));
    PeSniff(doc, editor, window.Messages(), none, user);
    EXPECT_STREQ(doc.AsmMessage, "No ASM Error - PE Sniff Result = My start-up");
    std::string bad = "[Mine]\nsignature = C7 0G\n";
    evotest::WriteFile(user, Bytes(bad.begin(), bad.end()));
    PeSniff(doc, editor, window.Messages(), none, user);
    EXPECT_STREQ(doc.AsmMessage,
                 "No ASM Error - PE Sniff FAIL - sigfile line 2: \"0G\" is not a hex byte, ?? or a "
                 "nibble like 4?");
    EXPECT_EQ(window.messages.size(), 2u);
}

// The user format: what each kind of line gives, and the message naming the
// line that is not in the format.
TEST(UserSigs, ParserCases) {
    const struct {
        const char* what;
        std::string text;
        size_t count;         // signatures kept
        std::string name;     // of the first
        Bytes values, masks;  // of the first
        bool epOnly;
    } good[] = {
        {"plain",
         "[UPX]\nsignature = 60 BE ?? 8D\nep_only = true\n",
         1,
         "UPX",
         {0x60, 0xBE, 0, 0x8D},
         {0xFF, 0xFF, 0, 0xFF},
         true},
        {"nibbles, lower case, no spaces",
         "[N]\nsignature=4?a??F\nep_only=false\n",
         1,
         "N",
         {0x40, 0xA0, 0x0F},
         {0xF0, 0xF0, 0x0F},
         false},
        {"comments, blank lines, CRLF, other keys, spaces around",
         "; made by hand\r\n\r\n# another\r\n  [ Spaced Name ]  \r\n  Signature = 90\r\n"
         "version = 2\r\nEP_ONLY = TRUE\r\n[Second]\r\nsignature = CC\r\n",
         2,
         "Spaced Name",
         {0x90},
         {0xFF},
         true},
        {"ep_only missing means anywhere",
         "[A]\nsignature = 90 90\n",
         1,
         "A",
         {0x90, 0x90},
         {0xFF, 0xFF},
         false},
        {"the last signature of a section counts",
         "[A]\nsignature = 90\nsignature = CC\n",
         1,
         "A",
         {0xCC},
         {0xFF},
         false},
        {"no line end at the end", "[A]\nsignature = 90", 1, "A", {0x90}, {0xFF}, false},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.what);
        UserSigs sigs = ParseUserSigs(c.text);
        EXPECT_EQ(sigs.error, "");
        ASSERT_EQ(sigs.signatures.size(), c.count);
        const UserSignature& first = sigs.signatures[0];
        EXPECT_EQ(first.name, c.name);
        EXPECT_EQ(first.values, c.values);
        EXPECT_EQ(first.masks, c.masks);
        EXPECT_EQ(first.epOnly, c.epOnly);
    }
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } bad[] = {
        {"bad hex", "[A]\nsignature = 90 G0\n",
         "line 2: \"G0\" is not a hex byte, ?? or a nibble like 4?"},
        {"odd digits", "[A]\nsignature = 90 9\n",
         "line 2: the signature has an odd number of digits"},
        {"empty signature", "[A]\nsignature =\n", "line 2: the signature is empty"},
        {"no signature", "[A]\nep_only = true\n[B]\nsignature = 90\n",
         "line 1: [A] has no signature"},
        {"last without signature", "[A]\nsignature = 90\n[B]\n", "line 3: [B] has no signature"},
        {"unclosed name", "[A\nsignature = 90\n", "line 1: a name needs its closing ]"},
        {"empty name", "[ ]\nsignature = 90\n", "line 1: an empty name"},
        {"key before a name", "signature = 90\n[A]\n", "line 1: signature before any [Name]"},
        {"bad ep_only", "[A]\nsignature = 90\nep_only = yes\n", "line 3: ep_only is true or false"},
        {"stray text", "[A]\nsignature = 90\nwhat\n",
         "line 3: neither [Name], key = value nor a comment"},
        {"overlong line", "[A]\nsignature = " + std::string(kUserMaxLine, '9') + "\n",
         "line 2: longer than 16384 characters"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        UserSigs sigs = ParseUserSigs(c.text);
        EXPECT_EQ(sigs.error, c.error);
        EXPECT_TRUE(sigs.signatures.empty());  // nothing half-read is kept
    }
}

TEST(UserSigs, TheSettingNamesTheCollection) {
    platform::MemoryKeyValueStore store;
    EXPECT_EQ(UserSigsSetting(store), "");
    ASSERT_TRUE(store.CreateKey("\\Software\\EVO"));
    ASSERT_TRUE(store.WriteString("\\Software\\EVO", "UserSigs", "/home/me/userdb.txt"));
    EXPECT_EQ(UserSigsSetting(store), "/home/me/userdb.txt");
}

TEST(UserSigs, TheFormatIsToldFromOurs) {
    EXPECT_TRUE(LooksLikeUserSigs("[A]\nsignature = 90\n"));
    EXPECT_TRUE(LooksLikeUserSigs("[A]\r\n  SIGNATURE=90\r\n"));
    EXPECT_FALSE(LooksLikeUserSigs("<<BEGIN>>\n[A]\nsignature = 90\n"));
    EXPECT_FALSE(LooksLikeUserSigs("[Mine=C705]\n"));  // ours without <<BEGIN>>: our failure text
    EXPECT_FALSE(LooksLikeUserSigs(""));
}

// ep_only signatures at the entry, the others anywhere in the first
// section's window; the entry's match is preferred, then the longest.
TEST(UserSigs, MatchingAtTheEntryOrAnywhere) {
    UserSigs sigs = ParseUserSigs(
        "[Entry]\nsignature = 55 8B EC\nep_only = true\n"
        "[Entry, longer]\nsignature = 55 8B EC ?? 34\nep_only = true\n"
        "[Inside]\nsignature = ?? DE AD\nep_only = false\n"
        "[Only wildcards]\nsignature = ?? ??\nep_only = false\n"
        "[Past the window]\nsignature = BE EF\nep_only = false\n"
        "[Not there]\nsignature = 12 34 56\n");
    ASSERT_EQ(sigs.error, "");
    Bytes section(kUserSearchWindow + 8, 0);
    section[100] = 0x11, section[101] = 0xDE, section[102] = 0xAD;
    section[kUserSearchWindow] = 0xBE, section[kUserSearchWindow + 1] = 0xEF;
    std::vector<size_t> matches = MatchUserSigs(sigs, kFrame, section);
    EXPECT_EQ(matches, (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(BestUserMatch(sigs, matches), 1u);
    std::vector<size_t> inside = {2, 3};
    EXPECT_EQ(BestUserMatch(sigs, inside), 2u);
    EXPECT_EQ(BestUserMatch(sigs, {}), std::string::npos);
    // A signature whose first fixed byte is its second does not match at -1.
    Bytes start = {0xDE, 0xAD};
    EXPECT_EQ(MatchUserSigs(sigs, {}, start), (std::vector<size_t>{3}));
}

// Tool ids of the Rich header to Visual C++ releases; 14.x by the build.
TEST(RichHeader, ToolIdsToReleases) {
    const struct {
        uint16_t product, build;
        const char* version;  // nullptr: no release
    } cases[] = {
        {0x00, 0, nullptr},      {0x01, 30729, nullptr},  {0x97, 0, nullptr},
        {0x08, 8168, "5.0"},     {0x0A, 8168, "6.0"},     {0x04, 8047, "6.0"},
        {0x1C, 9466, "7.0"},     {0x5A, 6030, "7.1"},     {0x78, 50727, "8.0"},
        {0x91, 21022, "9.0"},    {0x9D, 40219, "10.0"},   {0xD0, 61030, "11.0"},
        {0xDF, 21005, "12.0"},   {0x102, 24215, "14.0"},  {0x102, 25017, "14.1x"},
        {0x102, 27508, "14.2x"}, {0x102, 30159, "14.2x"}, {0x102, 30705, "14.3x"},
        {0x105, 33145, "14.3x"}, {0x111, 1, nullptr},
    };
    for (const auto& c : cases) {
        std::optional<MsvcRelease> release = MsvcReleaseOf({c.product, c.build, 1});
        SCOPED_TRACE(c.product);
        if (!c.version) {
            EXPECT_FALSE(release.has_value());
            continue;
        }
        ASSERT_TRUE(release.has_value());
        EXPECT_EQ(release->version, c.version);
    }
    // The linker's record names the release, whatever the others say.
    const RichEntry entries[] = {{0x105, 30159, 3}, {0x01, 0, 9}, {0x91, 21022, 1}};
    std::optional<MsvcRelease> linker = MsvcLinkerRelease(entries);
    ASSERT_TRUE(linker.has_value());
    EXPECT_EQ(linker->studio, "Visual Studio 2008");
}

// The Rich header read from a DOS stub: records XORed with the key after
// "Rich", back to "DanS"; a damaged one gives nothing.
TEST(RichHeader, ReadsOnlyWholeHeaders) {
    const uint32_t key = 0x12345678;
    Bytes stub(0x80, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) stub[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0x40, 0x536E6144 ^ key);  // DanS, then three padding words
    put(0x44, key), put(0x48, key), put(0x4C, key);
    put(0x50, (0x91u << 16 | 21022) ^ key), put(0x54, 7 ^ key);
    put(0x58, 0x68636952), put(0x5C, key);  // Rich, key
    std::vector<RichEntry> entries = ReadRichHeader(stub, 0x80);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].product, 0x91);
    EXPECT_EQ(entries[0].build, 21022);
    EXPECT_EQ(entries[0].count, 7u);
    EXPECT_TRUE(ReadRichHeader(stub, 0x58).empty());  // "Rich" past the PE header's offset
    put(0x40, 0);
    EXPECT_TRUE(ReadRichHeader(stub, 0x80).empty());  // no DanS
    EXPECT_TRUE(ReadRichHeader({}, 0x80).empty());
}

}  // namespace
}  // namespace evo2
