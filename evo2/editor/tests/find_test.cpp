// Finding an instruction: the dialog's search steps on the sample program and
// on small images, and the first-byte filter against the plain rule (a full
// decode at every offset) over the sample programs' code and a generated
// 10 MB section.
#include "evo2/editor/find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor_fixture.h"
#include "engine/asm_encoder.h"
#include "engine/decoder.h"
#include "tests/support/generated_code.h"
#include "tests/support/pe_builder.h"
#include "tests/support/sample_code.h"
#include "tests/support/temp_dir.h"

namespace {

using evo2::FindOutcome;
using evo2::FindResult;
using evo2::FirstByteFilter;

std::vector<size_t> AllHits(std::span<const uint8_t> bytes, uint32_t base, const char* text,
                            const FirstByteFilter& filter) {
    std::vector<size_t> hits;
    for (size_t at = evo2::FindText(bytes, base, 0, text, filter); at != evo2::kNoHit;
         at = evo2::FindText(bytes, base, at + 1, text, filter))
        hits.push_back(at);
    return hits;
}

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
template <typename T>
using StringMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;

// The plain rule for many texts at once: one full decode at every offset
// with three or more bytes left, its text looked up among the wanted ones.
// `each` sees every offset and its decoded command.
template <typename Each>
std::vector<std::vector<size_t>> PlainHitsOf(std::span<const uint8_t> bytes, uint32_t base,
                                             const std::vector<std::string>& texts, Each each) {
    StringMap<size_t> wanted;
    for (size_t i = 0; i < texts.size(); ++i) wanted.emplace(texts[i], i);
    std::vector<std::vector<size_t>> hits(texts.size());
    x86::DecodedInstruction d;
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
        x86::DecodeInstruction(bytes.data() + i, uint32_t(bytes.size() - i), base + uint32_t(i), d,
                               x86::FullText);
        each(i, d);
        if (auto it = wanted.find(std::string_view(d.text)); it != wanted.end())
            hits[it->second].push_back(i);
    }
    return hits;
}

// The text the engine prints for a source assembled at an address.
std::string CanonicalText(const char* source, uint32_t address) {
    x86::EncodedInstruction encoded;
    char error[x86::kAsmErrorTextSize];
    EXPECT_EQ(x86::AssembleShortest(source, address, true, encoded, error), nullptr) << source;
    x86::DecodedInstruction decoded;
    x86::DecodeInstruction(encoded.bytes, uint32_t(encoded.length), address, decoded,
                           x86::FullText);
    return decoded.text;
}

// The code section (the one holding the entry point) of a sample program.
evotest::SampleCode CodeSection(const std::string& program) {
    PE::CPortableExecutable pe;
    evotest::SampleCode code;
    if (pe.Open(std::string(EVO_FIXTURE_DIR) + "/" + program) != PE::PEStatus::None) return code;
    const uint32_t entry = pe.ImageBase() + pe.EntryPoint();
    const PE::CSection* section = pe.SectionOfVa(entry);
    if (!section) return code;
    code.address = pe.ImageBase() + section->Header().VirtualAddress;
    std::span<const uint8_t> bytes = pe.BytesOfVa(code.address);
    code.bytes.assign(
        bytes.begin(),
        bytes.begin() + std::min<size_t>(bytes.size(), section->Header().SizeOfRawData));
    return code;
}

std::string Hex(const char* text, uint32_t value) {
    char out[64];
    std::snprintf(out, sizeof out, "%s%X", text, value);
    return out;
}

// --- The dialog's search on the sample program ---------------------------------

class SearchOnSample : public testing::Test {
  protected:
    void SetUp() override {
        h.Open("console.exe");
        ASSERT_LT(doc().SectionStart, doc().SectionEnd);
    }
    evo2::Tdocinfo& doc() { return h.doc; }
    FindResult Search(const char* source, bool fromKept) {
        return evo2::SearchSection(doc().Pe(), doc().SectionStart, doc().SectionEnd, findAddress,
                                   source, fromKept);
    }
    // Every hit of the section by the plain rule, as addresses.
    std::vector<uint32_t> PlainHits(const char* source) {
        std::span<const uint8_t> bytes =
            doc().Pe().BytesOfVa(doc().SectionStart).first(doc().SectionEnd - doc().SectionStart);
        std::string text = CanonicalText(source, doc().SectionStart);
        std::vector<uint32_t> hits;
        for (size_t at : AllHits(bytes, doc().SectionStart, text.c_str(), FirstByteFilter::All()))
            hits.push_back(doc().SectionStart + uint32_t(at));
        return hits;
    }

    evo2test::EditorHarness h;
    uint32_t findAddress = 0;
};

TEST_F(SearchOnSample, EnterFindsTheNextOccurrenceThenWrapsAfterNotFound) {
    const std::vector<uint32_t> hits = PlainHits("PUSH EBP");
    ASSERT_GE(hits.size(), 3u);
    // A first search starts at the cursor row, as FUNC_FIND sets it.
    findAddress = hits[1];
    for (size_t i = 1; i < hits.size(); ++i) {
        FindResult r = Search("PUSH EBP", true);
        ASSERT_EQ(r.outcome, FindOutcome::Found);
        EXPECT_EQ(r.message, Hex("Found @ ", hits[i]));
        EXPECT_EQ(r.hit, hits[i]);
        EXPECT_EQ(findAddress, hits[i] + 1);
    }
    FindResult last = Search("PUSH EBP", true);
    EXPECT_EQ(last.outcome, FindOutcome::NotFound);
    EXPECT_EQ(last.message, "Not found");
    EXPECT_EQ(findAddress, doc().SectionStart);
    // The next Enter starts again at the section start.
    EXPECT_EQ(Search("PUSH EBP", true).hit, hits[0]);
    EXPECT_EQ(findAddress, hits[0] + 1);
}

TEST_F(SearchOnSample, AJumpIsFoundByItsTargetInAnyEncoding) {
    // A call printed as its absolute target: the text of a real call in the
    // program, searched from an address where it assembles differently.
    const std::vector<std::pair<std::string, uint32_t>> lines =
        evotest::DecodedLines(CodeSection("console.exe"));
    auto call = std::find_if(lines.begin(), lines.end(),
                             [](const auto& line) { return line.first.rfind("CALL 4", 0) == 0; });
    ASSERT_NE(call, lines.end());
    FindResult r = Search(call->first.c_str(), false);
    ASSERT_EQ(r.outcome, FindOutcome::Found);
    EXPECT_LE(r.hit, call->second);
}

TEST_F(SearchOnSample, EntireSectionAlwaysFindsTheFirstOccurrence) {
    const std::vector<uint32_t> hits = PlainHits("MOV EBP,ESP");
    ASSERT_GE(hits.size(), 2u);
    findAddress = hits.back();
    for (int i = 0; i < 3; ++i) {
        FindResult r = Search("MOV EBP,ESP", false);
        EXPECT_EQ(r.hit, hits[0]);
        EXPECT_EQ(findAddress, hits[0] + 1);
    }
}

TEST_F(SearchOnSample, OutcomesThatLeaveThePositionAlone) {
    struct Case {
        const char* source;
        uint32_t kept;
        bool fromKept;
        FindOutcome outcome;
        std::string message;  // "" with AsmError: the assembler's own text
    };
    const uint32_t end = doc().SectionEnd;
    const Case cases[] = {
        {"PUSH EBP", 0, true, FindOutcome::Nothing, ""},
        {"MOV EAX,", 0x401234, true, FindOutcome::AsmError, ""},
        {"FOO EAX", 0x401234, true, FindOutcome::AsmError, ""},
        {"MOV R32,1", 0x401234, true, FindOutcome::AsmError, "Wildcards not supported here"},
        {"PUSH EBP", end, true, FindOutcome::CannotSearch, "Can not search from here."},
        {"PUSH EBP", end + 0x1000, true, FindOutcome::CannotSearch, "Can not search from here."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        findAddress = c.kept;
        FindResult r = Search(c.source, c.fromKept);
        EXPECT_EQ(r.outcome, c.outcome);
        std::string message = c.message;
        if (c.outcome == FindOutcome::AsmError && message.empty()) {
            x86::EncodedInstruction encoded;
            char error[x86::kAsmErrorTextSize];
            const char* text = x86::AssembleShortest(c.source, c.kept, true, encoded, error);
            ASSERT_NE(text, nullptr);
            ASSERT_NE(std::string(text), "");
            message = text;
        }
        EXPECT_EQ(r.message, message);
        EXPECT_EQ(findAddress, c.kept);
    }
}

TEST_F(SearchOnSample, BytesMissingFromTheImageAreNotReadable) {
    findAddress = doc().SectionStart;
    FindResult r = evo2::SearchSection(doc().Pe(), doc().SectionStart, doc().SectionEnd + 0x100000,
                                       findAddress, "PUSH EBP", true);
    EXPECT_EQ(r.outcome, FindOutcome::NotReadable);
    EXPECT_EQ(r.message, Hex("Memory not readable @ ", doc().SectionStart));
}

// --- The end of the section ---------------------------------------------------

TEST(SearchAtSectionEnd, AMatchInTheLastTwoBytesIsNotFound) {
    struct Case {
        size_t at;  // where MOV EBP,ESP (8B EC) sits in the 0x200 NOPs
        FindOutcome outcome;
    };
    for (Case c : {Case{0x1FD, FindOutcome::Found}, Case{0x1FE, FindOutcome::NotFound}}) {
        evotest::PeBuilder b = evotest::PeBuilder::SmallExe();
        b.sections[0].raw.assign(0x200, 0x90);
        b.sections[0].raw[c.at] = 0x8B;
        b.sections[0].raw[c.at + 1] = 0xEC;
        evotest::TempDir dir;
        const std::string path = dir.Write("end.exe", b.Build());
        evo2test::EditorHarness h;
        h.editor.LoadFile(path);
        ASSERT_EQ(h.doc.SectionEnd, 0x401200u);
        uint32_t findAddress = 0;
        FindResult r = evo2::SearchSection(h.doc.Pe(), h.doc.SectionStart, h.doc.SectionEnd,
                                           findAddress, "MOV EBP,ESP", false);
        EXPECT_EQ(r.outcome, c.outcome) << std::hex << c.at;
        if (c.outcome == FindOutcome::Found) {
            EXPECT_EQ(r.hit, 0x401000u + c.at);
        }
    }
}

// --- The first-byte filter against the plain rule ---------------------------------

// Texts no row prints, and texts of common and rare forms.
const char* const kTexts[] = {"PUSH EBP",
                              "MOV EBP,ESP",
                              "RETN",
                              "XOR EAX,EAX",
                              "NOP",
                              "INT3",
                              "LEAVE",
                              "MOV EAX,1",
                              "JMP EAX",
                              "FLD ST1",
                              "MOVS BYTE PTR ES:[EDI],BYTE PTR [ESI]",
                              "???",
                              "PREFIX DS:",
                              "PUSH 0",
                              "ADD ESP,4",
                              "TEST EAX,EAX",
                              "POP ESI",
                              "CALL EAX",
                              "SUB ESP,0C",
                              "MOV EAX,[EBP+8]",
                              "LOCK INC DWORD PTR [EAX]",
                              "REP STOS DWORD PTR ES:[EDI]"};

// Besides the table, the text of every 50th instruction of the code.
std::vector<std::string> TextsFor(const evotest::SampleCode& code) {
    std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
    const auto lines = evotest::DecodedLines(code);
    for (size_t i = 0; i < lines.size(); i += 50)
        if (std::find(texts.begin(), texts.end(), lines[i].first) == texts.end())
            texts.push_back(lines[i].first);
    return texts;
}

class FilterOnSample : public testing::TestWithParam<const char*> {};

TEST_P(FilterOnSample, GivesExactlyThePlainRulesHitsOverTheWholeCodeSection) {
    const evotest::SampleCode code = CodeSection(GetParam());
    ASSERT_FALSE(code.bytes.empty());
    const std::vector<std::string> texts = TextsFor(code);
    const auto plain = PlainHitsOf(code.bytes, code.address, texts, [](size_t, const auto&) {});
    size_t total = 0;
    for (size_t t = 0; t < texts.size(); ++t) {
        SCOPED_TRACE(texts[t]);
        const FirstByteFilter filter = FirstByteFilter::For(texts[t].c_str());
        EXPECT_EQ(AllHits(code.bytes, code.address, texts[t].c_str(), filter), plain[t]);
        total += plain[t].size();
    }
    EXPECT_GT(total, 100u);
}

INSTANTIATE_TEST_SUITE_P(Samples, FilterOnSample,
                         testing::Values("console.exe", "sample.dll", "console_symbols.exe"));

TEST(FirstByteFilter, NarrowsTheOffsetsOnlyWhereARowCanPrintTheText) {
    EXPECT_EQ(FirstByteFilter::For("???").Count(), 256);
    EXPECT_EQ(FirstByteFilter::For("PREFIX DS:").Count(), 256);
    const FirstByteFilter push = FirstByteFilter::For("PUSH EBP");
    EXPECT_TRUE(push[0x55]);
    EXPECT_TRUE(push[0x66]);  // a prefix: any command may follow
    EXPECT_FALSE(push[0x8B]);
    EXPECT_LT(push.Count(), 64);
    // A locked command starts with its prefix.
    const FirstByteFilter locked = FirstByteFilter::For("LOCK ADD DWORD PTR [EAX],1");
    EXPECT_TRUE(locked[0xF0]);
    EXPECT_LT(locked.Count(), 64);
}

// Over a generated 10 MB section, every offset decoded once (the plain rule
// for every text at the same time): each command's first byte passes the
// filter built from its own text, and the table's texts are found at exactly
// the offsets the plain rule finds them.
TEST(FilterOnGeneratedSection, PassesTheFirstByteOfEveryCommandItCanPrint) {
    // The filter goes by the mnemonic a text begins with, a word or two
    // ("REP MOVS"): the number of words by first word.
    std::map<std::string, size_t, std::less<>> words{{"LOCK", 1}};
    char name[32];
    for (size_t r = 0; r < x86::kInstructionRows; ++r)
        for (int size : {1, 2, 4})
            for (int mode : {0, 1, 2}) {
                x86::MnemonicSpelling(x86::InstructionTable[r].mnemonic, size, mode, name);
                std::string_view spelling = name;
                size_t& n = words[std::string(spelling.substr(0, spelling.find(' ')))];
                n = std::max<size_t>(n, std::count(spelling.begin(), spelling.end(), ' ') + 1);
            }
    // The text up to the end of its mnemonic (after LOCK).
    auto mnemonicOf = [&words](std::string_view text) -> std::string_view {
        size_t end = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const size_t start = end == 0 ? 0 : end + 1;
            const std::string_view first = text.substr(start, text.find(' ', start) - start);
            auto it = words.find(first);
            size_t n = it == words.end() ? 1 : it->second;
            end = start;
            for (size_t k = 0; k < n && end != text.npos; ++k)
                end = text.find(' ', k == 0 ? end : end + 1);
            if (first != "LOCK" || end == text.npos) break;
        }
        return text.substr(0, end);
    };
    const evotest::SampleCode code = CodeSection("console.exe");
    const std::vector<uint8_t> bytes = evotest::GeneratedCode(10u << 20, code.bytes);
    const uint32_t base = 0x401000;
    const std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
    StringMap<FirstByteFilter> filters;
    size_t missed = 0;
    const auto plain = PlainHitsOf(bytes, base, texts, [&](size_t i, const auto& d) {
        const std::string_view key = mnemonicOf(d.text);
        auto filter = filters.find(key);
        if (filter == filters.end()) {
            const std::string mnemonic(key);
            filter = filters.emplace(mnemonic, FirstByteFilter::For(mnemonic.c_str())).first;
        }
        if (!filter->second[bytes[i]] && ++missed <= 5)
            ADD_FAILURE() << "offset " << i << ": " << d.text << " (" << key << ")";
    });
    EXPECT_EQ(missed, 0u);
    EXPECT_GT(filters.size(), 300u);
    size_t total = 0;
    for (size_t t = 0; t < texts.size(); ++t) {
        SCOPED_TRACE(texts[t]);
        EXPECT_EQ(AllHits(bytes, base, kTexts[t], FirstByteFilter::For(kTexts[t])), plain[t]);
        total += plain[t].size();
    }
    EXPECT_GT(total, 10000u);
}

}  // namespace
