// Every byte that enters the image passes WriteImage: replaying its records
// on the file as loaded gives the file as it is after typing, hex typing,
// a reverted line, undo, cut and paste; a new image is reported too.
#include <gtest/gtest.h>

#include <vector>

#include "evo2/editor/paste.h"
#include "evo2/editor/tests/editor_fixture.h"
#include "evo2/tools/new_file.h"
#include "platform/clipboard.h"

namespace {

using Bytes = std::vector<uint8_t>;
using evo2::ChangeKind;

class WritePath : public ::testing::Test {
  protected:
    void SetUp() override {
        h.Open("console.exe");
        ASSERT_EQ(h.doc.Pe().Serialize(replayed), PE::PEStatus::None);
        h.doc.OnImageChange = [this](const evo2::ImageChange& change) {
            changes.push_back(change);
            // The record's old bytes are what the file held there.
            ASSERT_LE(change.offset + change.before.size(), replayed.size());
            EXPECT_TRUE(std::equal(change.before.begin(), change.before.end(),
                                   replayed.begin() + change.offset));
            std::copy(change.after.begin(), change.after.end(), replayed.begin() + change.offset);
        };
    }
    void Type(std::string_view keys) {
        for (char c : keys) h.editor.TypeKey(static_cast<uint8_t>(c));
    }
    // The file now equals the one the records describe.
    void ExpectReplayed() {
        Bytes now;
        ASSERT_EQ(h.doc.Pe().Serialize(now), PE::PEStatus::None);
        EXPECT_EQ(now, replayed);
    }
    std::vector<ChangeKind> Kinds() const {
        std::vector<ChangeKind> kinds;
        for (const evo2::ImageChange& change : changes) kinds.push_back(change.kind);
        return kinds;
    }

    evo2test::EditorHarness h;
    std::vector<evo2::ImageChange> changes;
    Bytes replayed;
};

TEST_F(WritePath, EveryKindOfEditIsRecordedWithItsBytes) {
    const uint32_t at = 0x401279;  // MOV ECX,1
    h.editor.GotoAddress(at, true);
    h.doc.CursorColumn = evo2::kColAsm;
    h.editor.TypeKey(evo2::EF_DEL_TO_END);
    Type("MOV ECX,2");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().kind, ChangeKind::Assembly);
    EXPECT_EQ(changes.back().va, at);
    ExpectReplayed();
    h.editor.NextLine();
    h.editor.Undo();
    EXPECT_EQ(changes.back().kind, ChangeKind::Undo);
    ExpectReplayed();

    // A line that never assembles is put back when the cursor leaves.
    h.editor.GotoAddress(at, true);
    h.doc.CursorColumn = evo2::kColAsm;
    h.editor.TypeKey(evo2::EF_DEL_TO_END);
    Type("MOV ECX,");
    h.editor.EndLineEdit();
    EXPECT_EQ(changes.back().kind, ChangeKind::EditRevert);

    // Hex digits in the assembler view, digits and characters in the hex view.
    h.doc.CursorColumn = evo2::kColHex;
    Type("9");
    h.doc.DisplayMode = evo2::HexMode;
    h.editor.Refresh();
    h.doc.CursorColumn = evo2::kColHex;
    Type("4142");
    h.doc.CursorColumn = evo2::kColAscii + 3;
    Type("Z");
    ExpectReplayed();
    EXPECT_EQ(changes.back().kind, ChangeKind::HexTyping);
    EXPECT_EQ(changes.back().va, h.doc.RowAddress[h.doc.CursorRow] + 3);
    EXPECT_EQ(changes.back().after, Bytes{'Z'});

    // Cut writes NOPs; a paste writes the block back, as one change.
    h.doc.DisplayMode = evo2::AssemblerMode;
    h.editor.GotoAddress(at, true);
    platform::MemoryClipboard clipboard;
    h.doc.BlockStart = at;
    h.doc.BlockEnd = at + 15;
    ASSERT_TRUE(h.editor.CutBlock(clipboard));
    EXPECT_EQ(changes.back().kind, ChangeKind::Cut);
    EXPECT_EQ(changes.back().after, Bytes(16, 0x90));
    evo2::ClipBlock block;
    ASSERT_EQ(evo2::ParseClipboard(clipboard.Text(), block), nullptr);
    const size_t before = changes.size();
    const evo2::PasteResult raw = h.editor.Paste(at, block, {.raw = true});
    EXPECT_EQ(raw.status, evo2::PasteStatus::Done);
    EXPECT_EQ(changes.size(), before + 1);
    EXPECT_EQ(changes.back().after, block.data);
    // Relocated to the next bytes: still one change, of the bytes written.
    const evo2::PasteResult moved = h.editor.Paste(at + 0x20, block, {});
    EXPECT_EQ(changes.size(), before + 2);
    EXPECT_EQ(changes.back().kind, ChangeKind::Paste);
    EXPECT_EQ(changes.back().after.size(), moved.written);
    ExpectReplayed();
    EXPECT_TRUE(h.doc.Modified);

    // Nothing is written, nor recorded, outside the image's bytes.
    const size_t count = changes.size();
    EXPECT_FALSE(evo2::WriteImage(h.doc, ChangeKind::HexTyping, 0x10, Bytes{1}));
    EXPECT_EQ(h.editor.Paste(0x10, block, {.raw = true}).status, evo2::PasteStatus::Refused);
    EXPECT_EQ(changes.size(), count);
}

TEST_F(WritePath, ANewImageIsReportedAndItsFileIsInternal) {
    std::unique_ptr<PE::CPortableExecutable> image = evo2::BuildNewImage(evo2::NewFileValues{});
    ASSERT_TRUE(image);
    const PE::CPortableExecutable* built = image.get();
    h.doc.Modified = false;
    h.editor.ReplaceImage(std::move(image));
    ASSERT_EQ(Kinds(), std::vector<ChangeKind>{ChangeKind::NewImage});
    EXPECT_EQ(changes.back().va, built->ImageBase());
    EXPECT_EQ(&h.doc.Pe(), built);
    EXPECT_STREQ(h.doc.FileName, "<Internal>");
    EXPECT_TRUE(h.doc.Modified);
    EXPECT_EQ(h.window.bookmarkFile, "<Internal>");
}

}  // namespace
