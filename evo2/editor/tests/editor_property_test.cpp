// Random keys, movements and undos over the sample program: rows stay in
// their slots, the image keeps its layout, and undoing every assembler-text
// edit gives back the original bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "evo2/editor/tests/editor_fixture.h"

namespace {

using evo2test::EditorHarness;

// Copies every section's data, in section order, into its own vector, so the sizes (the layout)
// and the bytes can be compared before and after a session.
std::vector<std::vector<uint8_t>> SectionBytes(const PE::CPortableExecutable& pe) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < pe.SectionCount(); ++i) {
        auto data = pe.SectionAt(i)->Data();
        out.emplace_back(data.begin(), data.end());
    }
    return out;
}

class RandomSession : public ::testing::TestWithParam<bool> {};

// Parameter: whether hex-area typing is allowed (then only the layout and
// slot rules are checked, since those writes cannot be undone).
TEST_P(RandomSession, KeepsSlotsLayoutAndUndo) {
    // With hex typing off, cases 7 and 8 keep the cursor out of the hex columns, so every byte
    // change comes from assembler-text edits that Undo can take back.
    const bool hexTyping = GetParam();
    // Each seed gets a fresh harness and its own generator, so a failing seed replays exactly.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        EditorHarness h;
        h.Open("console.exe");
        const auto original = SectionBytes(h.doc.Pe());
        std::mt19937 rng(seed);
        // Returns a value in [0, n). For pick(16), values 12 to 15 all fall to the default case,
        // so typed keys make up a quarter of the steps.
        auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
        static constexpr std::string_view kKeys = "MOVADDJMPCALLEAXECX,[]+-*: 0123456789ABCDEFQZ";
        for (int step = 0; step < 3000; ++step) {
            // Without hex typing, the cursor never rests in the hex dump.
            if (!hexTyping && h.doc.CursorColumn < 44 && h.doc.AsmOk) h.doc.CursorColumn = 44;
            // While AsmOk is zero, the cases that jump, undo, push, or change the column or info
            // type are skipped; line and page moves, scrolling and keys still run.
            bool pinned = h.doc.AsmOk == 0;
            switch (pick(16)) {
                case 0:
                    h.editor.NextLine();
                    break;
                case 1:
                    h.editor.PreviousLine();
                    break;
                case 2:
                    h.editor.NextPage();
                    break;
                case 3:
                    h.editor.PreviousPage();
                    break;
                case 4:
                    if (!pinned) h.editor.Undo();
                    break;
                case 5:
                    if (!pinned) {
                        h.editor.EndLineEdit();
                        // Targets fall anywhere in the first 0xC000 bytes after the image start,
                        // some outside every section; the second argument is 0 or 1.
                        h.editor.GotoAddress(h.doc.ImageStart + pick(0xC000), pick(2));
                    }
                    break;
                case 6:  // the window before a scroll or a click elsewhere
                    h.editor.EndLineEdit();
                    h.editor.ScrollLineUp();
                    break;
                case 7:
                    // Columns 44 to 95 are the assembler area: 44 is "Asm 0", 94 is "Asm 50" and
                    // 95 is "No Edit".
                    if (!pinned) h.doc.CursorColumn = static_cast<uint8_t>(44 + pick(52));
                    break;
                case 8:
                    if (!pinned && hexTyping) {
                        h.doc.CursorColumn = static_cast<uint8_t>(pick(100));
                        h.doc.DisplayMode = static_cast<uint8_t>(1 + pick(2));
                    }
                    break;
                case 9:
                    // Key codes 257 to 260 lie beyond the byte range, so they never collide with
                    // the character keys of the default case.
                    h.editor.TypeKey(static_cast<uint16_t>(257 + pick(4)));
                    break;
                case 10:
                    if (!pinned) h.doc.InfoType = static_cast<uint8_t>(pick(5));
                    break;
                case 11:
                    if (!pinned) {
                        h.editor.PushAddress(h.doc.RowTarget[h.doc.CursorRow], h.doc.TopAddress,
                                             h.doc.CursorRow);
                        if (pick(2)) h.editor.PopAddress();
                    }
                    break;
                default:
                    h.editor.TypeKey(static_cast<uint8_t>(kKeys[pick(kKeys.size())]));
            }
            // Every row slot, shown or not, must leave room for its terminator.
            for (int i = 0; i < evo2::kRowSlots; ++i)
                ASSERT_LT(std::strlen(h.doc.RowText[i]), size_t(evo2::kRowTextSize));
        }
        auto now = SectionBytes(h.doc.Pe());
        ASSERT_EQ(now.size(), original.size());
        for (size_t i = 0; i < now.size(); ++i) ASSERT_EQ(now[i].size(), original[i].size());
        // Hex writes are not undone, so the hex run checks only layout and slots.
        if (hexTyping) continue;
        h.editor.EndLineEdit();
        while (h.editor.UndoDepth() > 0) h.editor.Undo();
        EXPECT_TRUE(SectionBytes(h.doc.Pe()) == original) << "seed " << seed;
    }
}

// Runs the session twice: without and with hex typing.
INSTANTIATE_TEST_SUITE_P(Editor, RandomSession, ::testing::Values(false, true));

}  // namespace
