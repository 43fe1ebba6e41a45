// The block clipboard text, its parser, and paste with relocation over a
// small image: each relocation case is the original block at its address
// and the bytes expected at the new one.
#include "evo2/editor/paste.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/decoder.h"
#include "evo2/editor/block.h"
#include "evo2/editor/tests/editor_fixture.h"
#include "platform/clipboard.h"
#include "tests/support/pe_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using evo2::PasteStatus;

// --- The clipboard text -------------------------------------------------------

TEST(BlockClipboardText, FieldsHexAndCheckValue) {
    EXPECT_EQ(evo2::BlockClipboardText(0x401000, Bytes{0x61, 0x62, 0x63}),
              "EVOClip10-FFAH-00401000-00000003-616263-FCFE");
    // Pairs whose first byte is 0 do not count: FFFF ^ 1200 ^ 3456.
    const Bytes zeros{0x00, 0x12, 0x00, 0x34, 0x56};
    EXPECT_EQ(evo2::BlockCheckValue(zeros), 0xFFFF ^ 0x1200 ^ 0x3456);
    EXPECT_EQ(evo2::BlockCheckValue(Bytes{0x00, 0x00, 0x00}), 0xFFFF);
    EXPECT_EQ(evo2::BlockClipboardText(0xFEDCBA98, Bytes{0xAB}),
              "EVOClip10-FFAH-FEDCBA98-00000001-AB-FFFF");
    EXPECT_EQ(evo2::BlockClipboardText(0, Bytes{}), "EVOClip10-FFAH-00000000-00000000--FFFF");
}

TEST(ParseClipboard, TableOfTexts) {
    const char* type = evo2::kClipTypeNotSupported;
    const char* version = evo2::kClipVersionNotSupported;
    const char* parse = evo2::kClipParseError;
    const std::string ok = "EVOClip10-FFAH-00401000-00000003-616263-FCFE";
    const struct {
        std::string text;
        const char* message;  // null: parsed
        bool recognised;
    } cases[] = {
        {ok, nullptr, true},
        {"", type, false},
        {"EVOClop10-FFAH-00401000-00000003-616263-FCFE", type, false},
        {"EVOClip", type, false},
        {"EVOClip1x-FFAH-00401000-00000003-616263-FCFE", type, false},
        {"EVOClip 1-FFAH-00401000-00000003-616263-FCFE", type, false},
        {"EVOClip11-FFAH-00401000-00000003-616263-FCFE", version, false},
        {"EVOClip09-FFAH-00401000-00000003-616263-FCFE", version, false},
        {"EVOClip1", version, false},
        {"EVOClip10", parse, true},
        {"EVOClip10-", parse, true},
        {"EVOClip10-FFAH", parse, true},
        {"EVOClip10-FFAX-00401000-00000003-616263-FCFE", parse, true},
        {"EVOClip10-FFAHFFAH-00401000-00000003-616263-FCFE", parse, true},
        {"EVOClip10-FFAH-0040100G-00000003-616263-FCFE", parse, true},
        {"EVOClip10-FFAH--00000003-616263-FCFE", parse, true},
        {"EVOClip10-FFAH-100401000-00000003-616263-FCFE", parse, true},  // past 32 bits
        {"EVOClip10-FFAH-00401000", parse, true},
        {"EVOClip10-FFAH-00401000-0000000Z-616263-FCFE", parse, true},
        {"EVOClip10-FFAH-00401000-00000004-616263-FCFE", parse, true},  // data too short
        {"EVOClip10-FFAH-00401000-FFFFFFFF-616263-FCFE", parse, true},
        {"EVOClip10-FFAH-00401000-00000003-616g63-FCFE", parse, true},
        {"EVOClip10-FFAH-00401000-00000003-6a6263-FCFE", parse, true},  // lower-case data
        {"EVOClip10-FFAH-00401000-00000003-616263", parse, true},
        {"EVOClip10-FFAH-00401000-00000003-616263-", parse, true},
        {"EVOClip10-FFAH-00401000-00000003-616263-FCFE\n", parse, true},
        {"EVOClip10-FFAH-00401000-00000003-616263-FCFE\r\n", parse, true},
        {"EVOClip10-FFAH-00401000-00000003-616263-FCFE-", parse, true},
        {"EVOClip10-FFAH-00401000-00000003-616263-FCFE-0", parse, true},
        {"EVOClip10-FFAH-00401000-00000003-616263-XYZW", parse, true},
        // The check value is read, not verified; surplus data is not read.
        {"EVOClip10-FFAH-00401000-00000003-616263-1234", nullptr, true},
        {"EVOClip10-FFAH-00401000-00000003-61626364-FCFE", nullptr, true},
        {"EVOClip10-FFAH-00401abc-00000003-616263-FCFE", nullptr, true},
    };
    for (const auto& c : cases) {
        evo2::ClipBlock block;
        bool recognised = !c.recognised;
        const char* message = evo2::ParseClipboard(c.text, block, &recognised);
        EXPECT_STREQ(message, c.message) << c.text;
        EXPECT_EQ(recognised, c.recognised) << c.text;
        if (!message) {
            EXPECT_EQ(block.size, 3u) << c.text;
            EXPECT_EQ(block.data, (Bytes{0x61, 0x62, 0x63})) << c.text;
        }
    }
}

TEST(ParseClipboard, FieldsAndDialogTexts) {
    evo2::ClipBlock block;
    ASSERT_EQ(evo2::ParseClipboard("EVOClip10-FFAH-00000000-00000002-00FF-FFFF", block), nullptr);
    EXPECT_EQ(block.origin, 0u);
    EXPECT_EQ(block.data, (Bytes{0x00, 0xFF}));
    EXPECT_EQ(evo2::PasteOriginText(block.origin), "<Not Available>");
    EXPECT_EQ(evo2::PasteOriginText(0x401000), "00401000");
    EXPECT_EQ(evo2::PasteSpanText(0x401000, 3), "00401000-00401002 (inc)");

    ASSERT_EQ(evo2::ParseClipboard("EVOClip10-FFAH-00401000-00000000--FFFF", block), nullptr);
    EXPECT_EQ(block.size, 0u);
    EXPECT_TRUE(block.data.empty());

    // A block of 128 bytes and more reads like a small one.
    Bytes big(300);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 37);
    ASSERT_EQ(evo2::ParseClipboard(evo2::BlockClipboardText(0x12345678, big), block), nullptr);
    EXPECT_EQ(block.origin, 0x12345678u);
    EXPECT_EQ(block.data, big);
}

// --- Copy and cut in the editor -----------------------------------------------

// .text at 401000 (0x200 bytes of NOPs) and .data right behind it at 402000.
class BlockImage : public ::testing::Test {
  protected:
    void SetUp() override {
        evotest::PeBuilder b;
        b.nt.OptionalHeader.AddressOfEntryPoint = 0x1000;
        b.sections.push_back(evotest::PeBuilder::FilledSection(".text", 0x1000, 0, 0x60000020));
        b.sections.push_back(evotest::PeBuilder::FilledSection(".data", 0x2000, 0, 0xC0000040));
        b.sections[1].virtualSize = 0x1000;
        ASSERT_EQ(h.doc.Pe().LoadFromMemory(b.Build()), PE::PEStatus::None);
        h.editor.ResetDocument();
    }
    void Put(uint32_t va, const Bytes& bytes) {
        std::span<uint8_t> room = h.doc.Pe().BytesOfVa(va);
        ASSERT_GE(room.size(), bytes.size());
        std::copy(bytes.begin(), bytes.end(), room.begin());
    }
    Bytes At(uint32_t va, size_t n) {
        std::span<const uint8_t> bytes = std::as_const(h.doc).Pe().BytesOfVa(va);
        return {bytes.begin(), bytes.begin() + std::min(n, bytes.size())};
    }
    void Mark(uint32_t start, uint32_t end) {
        h.doc.BlockStart = start;
        h.doc.BlockEnd = end;
    }

    evo2test::EditorHarness h;
    platform::MemoryClipboard clipboard;
};

TEST_F(BlockImage, CopyPutsTheBlockOnTheClipboardOnce) {
    Put(0x401010, {0x61, 0x62, 0x63});
    Mark(0x401010, 0x401012);
    ASSERT_TRUE(h.editor.CopyBlock(clipboard));
    EXPECT_EQ(clipboard.Text(), "EVOClip10-FFAH-00401010-00000003-616263-FCFE");
    EXPECT_EQ(h.doc.BlockStart, 0u);
    EXPECT_EQ(h.doc.BlockEnd, 0u);
    EXPECT_FALSE(h.doc.Modified);
    // The marks are gone: a second copy does nothing.
    clipboard.SetText("kept");
    EXPECT_FALSE(h.editor.CopyBlock(clipboard));
    EXPECT_EQ(clipboard.Text(), "kept");

    // One byte: start = end.
    Mark(0x401011, 0x401011);
    ASSERT_TRUE(h.editor.CopyBlock(clipboard));
    EXPECT_EQ(clipboard.Text(), "EVOClip10-FFAH-00401011-00000001-62-FFFF");
}

TEST_F(BlockImage, IncompleteBlocksAreNotCopied) {
    const struct {
        uint32_t start, end;
    } cases[] = {
        {0, 0x401010},          {0x401010, 0},
        {0x401010, 0x40100F},   {0x4011FE, 0x402001},  // crosses into .data
        {0x401000, 0xFFFFFFFF}, {0x3FF000, 0x3FF010},  // before the image
    };
    for (const auto& c : cases) {
        clipboard.SetText("kept");
        Mark(c.start, c.end);
        EXPECT_FALSE(h.editor.CopyBlock(clipboard)) << std::hex << c.start;
        EXPECT_FALSE(h.editor.CutBlock(clipboard)) << std::hex << c.start;
        EXPECT_EQ(clipboard.Text(), "kept");
        EXPECT_EQ(h.doc.BlockStart, c.start);  // the block stays marked
        EXPECT_EQ(h.doc.BlockEnd, c.end);
    }
    EXPECT_FALSE(h.doc.Modified);
    // The last bytes of a section are a block of their own.
    Mark(0x4011FE, 0x4011FF);
    EXPECT_TRUE(h.editor.CopyBlock(clipboard));
}

TEST_F(BlockImage, CutCopiesThenOverwritesWithNops) {
    Put(0x401020, {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3});
    Mark(0x401020, 0x401025);
    ASSERT_TRUE(h.editor.CutBlock(clipboard));
    // FFFF ^ B801 ^ 0100: the pairs from a zero byte do not count.
    EXPECT_EQ(clipboard.Text(), "EVOClip10-FFAH-00401020-00000006-B801000000C3-46FE");
    EXPECT_EQ(At(0x401020, 6), Bytes(6, 0x90));
    EXPECT_TRUE(h.doc.Modified);
    EXPECT_EQ(h.editor.UndoDepth(), 0u);  // a cut is not undoable
}

// --- Paste with relocation ------------------------------------------------------

struct PasteCase {
    const char* name;
    Bytes block;  // copied from 401000
    uint32_t at;
    evo2::PasteOptions options;
    Bytes expected;  // at `at` afterwards
    PasteStatus status = PasteStatus::Done;
    const char* message = nullptr;
};

evo2::PasteOptions Raw() {
    return {true, true, true};
}
evo2::PasteOptions Relocate(bool code = true, bool data = true) {
    return {false, code, data};
}

// The near jump and the call of the long block both reach its last byte.
Bytes LongBlock() {
    Bytes b = {0xE8, 0x8B, 0x00, 0x00, 0x00,   // 401000 CALL 401090
               0xE9, 0x86, 0x00, 0x00, 0x00};  // 401005 JMP 401090
    b.resize(0x90, 0x90);                      // 40100A NOPs
    b.push_back(0xC3);                         // 401090 RETN
    return b;
}

const Bytes kLoop = {0x40,                                // 401000 INC EAX
                     0x49,                                // 401001 DEC ECX
                     0x75, 0xFC,                          // 401002 JNZ SHORT 401000
                     0xC3};                               // 401004 RETN
const Bytes kCallOut = {0xE8, 0xFB, 0x00, 0x00, 0x00,     // 401000 CALL 401100
                        0xC3};                            // 401005 RETN
const Bytes kData = {0xB8, 0x11, 0x10, 0x40, 0x00,        // 401000 MOV EAX,401011
                     0x8B, 0x0D, 0x11, 0x10, 0x40, 0x00,  // 401005 MOV ECX,[401011]
                     0xA1, 0x00, 0x20, 0x40, 0x00,        // 40100B MOV EAX,[402000]
                     0xC3,                                // 401010 RETN
                     0x2A, 0x00, 0x00, 0x00};             // 401011 data
const Bytes kShortOut = {0x40,                            // 401000 INC EAX
                         0xEB, 0x7D,                      // 401001 JMP SHORT 401080
                         0xC3};                           // 401003 RETN

const PasteCase kPasteCases[] = {
    // The loop's jump goes to the new start; its bytes do not change.
    {"loop", kLoop, 0x401100, Relocate(), {0x40, 0x49, 0x75, 0xFC, 0xC3}},
    {"loop, code unchecked", kLoop, 0x401100, Relocate(false), kLoop},
    {"long block", LongBlock(), 0x401100, Relocate(), LongBlock()},
    // 401080: CALL 401100 is E8 7B 00 00 00 from there.
    {"call out", kCallOut, 0x401080, Relocate(), {0xE8, 0x7B, 0x00, 0x00, 0x00, 0xC3}},
    {"call out, code unchecked", kCallOut, 0x401080, Relocate(false, true), kCallOut},
    {"call out, raw", kCallOut, 0x401080, Raw(), kCallOut},
    // Addresses into the block move by 100; the one into .data stays.
    {"data", kData, 0x401100, Relocate(), {0xB8, 0x11, 0x11, 0x40, 0x00, 0x8B, 0x0D,
                                           0x11, 0x11, 0x40, 0x00, 0xA1, 0x00, 0x20,
                                           0x40, 0x00, 0xC3, 0x2A, 0x00, 0x00, 0x00}},
    {"data unchecked", kData, 0x401100, Relocate(true, false), kData},
    // 401101 → 401080 is too far for a short jump: JMP 401080 becomes E9.
    {"short out", kShortOut, 0x401100, Relocate(), {0x40, 0xE9, 0x7A, 0xFF, 0xFF, 0xFF, 0xC3}},
    {"short out, code unchecked", kShortOut, 0x401100, Relocate(false), kShortOut},
    // At 4011FC the long jump would end at 401202: the INC stays written,
    // the rest of the section is as it was.
    {"crosses the end",
     kShortOut,
     0x4011FC,
     Relocate(),
     {0x40, 0x90, 0x90, 0x90},
     PasteStatus::Stopped,
     evo2::kPasteBoundary},
    // LOOP has no long form.
    {"loop out of reach",
     {0x40, 0xE2, 0x7D, 0xC3},  // INC EAX; LOOP 401080; RETN
     0x401100,
     Relocate(),
     {0x40, 0x90, 0x90, 0x90},
     PasteStatus::Stopped,
     evo2::kPasteReassembly},
    // The block does not fit before the end of .text: nothing written.
    {"does not fit",
     kShortOut,
     0x4011FD,
     Relocate(),
     {0x90, 0x90, 0x90},
     PasteStatus::Refused,
     evo2::kPasteBoundary},
    {"does not fit, raw",
     kShortOut,
     0x4011FD,
     Raw(),
     {0x90, 0x90, 0x90},
     PasteStatus::Refused,
     evo2::kPasteBoundary},
    {"exactly to the end, raw", kShortOut, 0x4011FC, Raw(), kShortOut},
};

class PasteRelocation : public BlockImage, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteRelocation, WritesTheExpectedBytes) {
    const PasteCase& c = GetParam();
    Put(0x401000, c.block);
    Mark(0x401000, 0x401000 + static_cast<uint32_t>(c.block.size()) - 1);
    ASSERT_TRUE(h.editor.CopyBlock(clipboard));
    evo2::ClipBlock block;
    ASSERT_EQ(evo2::ParseClipboard(clipboard.Text(), block), nullptr);
    evo2::PasteResult result = evo2::PasteBlock(h.doc, c.at, block, c.options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_STREQ(result.message, c.message);
    EXPECT_EQ(At(c.at, c.expected.size()), c.expected);
    EXPECT_EQ(h.doc.Modified, c.status != PasteStatus::Refused);
    EXPECT_EQ(At(0x401000, c.block.size()), c.block);  // the original is untouched
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteRelocation, ::testing::ValuesIn(kPasteCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

TEST_F(BlockImage, EmptyBlocks) {
    evo2::ClipBlock empty{0x401000, 0, {}};
    EXPECT_STREQ(evo2::PasteBlock(h.doc, 0x401100, empty, Relocate()).message,
                 evo2::kPasteSizeZero);
    evo2::PasteResult raw = evo2::PasteBlock(h.doc, 0x401100, empty, Raw());
    EXPECT_EQ(raw.status, PasteStatus::Done);
    EXPECT_FALSE(h.doc.Modified);
}

// The relocated loop reads as the original moved: same commands, targets
// moved with it.
TEST_F(BlockImage, RelocatedLoopDecodesAtItsNewPlace) {
    Put(0x401000, kLoop);
    evo2::ClipBlock block{0x401000, 5, kLoop};
    ASSERT_EQ(evo2::PasteBlock(h.doc, 0x401140, block, Relocate()).status, PasteStatus::Done);
    x86::DecodedInstruction d;
    Bytes pasted = At(0x401142, 2);
    x86::DecodeInstruction(pasted.data(), 2, 0x401142, d, x86::FullText);
    EXPECT_STREQ(d.text, "JNZ SHORT 401140");
}

}  // namespace
