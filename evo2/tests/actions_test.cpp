/*
 * Checks the action table, the packing of key bindings and the routing of key presses and actions
 * to what runs them. ActionId and ActionName map names to codes and back. A key binding packs
 * modifiers, display mode and key code into one 32-bit value, and TCustomKeys keeps only the first
 * action bound to each value. KeyDownAction looks up a key press in that table, taking the current
 * mode and whether the line assembles into account. ActionRegistry then runs a registered
 * operation for a FUNC_ code and passes any code with bit 8 set to the edit sink.
 */
#include "evo2/config/actions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/vk_codes.h"

namespace evo2 {
namespace {

// Names must match exactly: a change of case, a space on either side, an extra prefix or a
// shortened name all give 0, which means no action. FUNC_ codes sit below 256, and the EF_ edit
// codes start at 257, with bit 8 set.
TEST(Actions, NamesGiveTheirCodes) {
    const struct {
        const char* name;
        uint16_t code;
    } cases[] = {
        {"FUNC_GOTO_ADDRESS", 1},
        {"FUNC_CURSOR_RIGHT", 9},
        {"FUNC_UNDO_ACTION", 19},
        {"FUNC_NOT_IMPLEMENTED", 39},
        {"FUNC_BM_MANAGE", 44},
        {"EF_DEL_CHAR_BACK", 257},
        {"EF_TOGGLE_INSERT", 260},
        {"func_cut", 0},
        {" FUNC_CUT", 0},
        {"XFUNC_CUT", 0},
        {"FUNC_CUT ", 0},
        {"FUNC_CU", 0},
        {"FUNC_", 0},
        {"EF_", 0},
        {"E", 0},
        {"", 0},
        {"NO_ACTION", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ActionId(c.name), c.code) << c.name;
}

// All 48 entries have distinct names, and each one goes name to code to name and back. Codes 0, 45
// and 261 have no name, so ActionName gives "" for them.
TEST(Actions, TableIsComplete) {
    const auto actions = Actions();
    ASSERT_EQ(actions.size(), 48u);
    std::set<std::string_view> names;
    for (const ActionInfo& a : actions) {
        EXPECT_EQ(ActionId(a.name), a.code) << a.name;
        EXPECT_EQ(ActionName(a.code), a.name);
        names.insert(a.name);
    }
    EXPECT_EQ(names.size(), 48u);
    // The edit functions are the editor's own codes.
    EXPECT_EQ(ActionId("EF_DEL_CHAR_BACK"), EF_DEL_CHAR_BACK);
    EXPECT_EQ(ActionId("EF_DEL_CHAR_FWD"), EF_DEL_CHAR_FWD);
    EXPECT_EQ(ActionId("EF_DEL_TO_END"), EF_DEL_TO_END);
    EXPECT_EQ(ActionId("EF_TOGGLE_INSERT"), EF_TOGGLE_INSERT);
    EXPECT_EQ(ActionName(0), "");
    EXPECT_EQ(ActionName(45), "");
    EXPECT_EQ(ActionName(261), "");
}

TEST(Keys, MakeKeyLayout) {
    // The layout is modifiers in bits 24–31, mode in bits 16–23 and key in the low 16 bits. For
    // example, 0x02000000 | 0x00010000 | 0x0070 = 0x02010070.
    EXPECT_EQ(TCustomKeys::MakeKey(2, 1, 0x70), 0x02010070u);  // Ctrl+F1 in assembler mode
    EXPECT_EQ(TCustomKeys::MakeKey(7, 2, 0xFFFF), 0x0702FFFFu);
    EXPECT_EQ(TCustomKeys::MakeKey(0, 0, 'G'), 0x47u);
}

// Binding the same modifiers, mode and key again returns false and keeps the first action. FindKey
// returns 0 for a combination that is not bound.
TEST(Keys, FirstBindingWins) {
    TCustomKeys keys;
    EXPECT_TRUE(keys.AddKey(ModCtrl, 0, 0x70, FUNC_FIND));
    EXPECT_FALSE(keys.AddKey(ModCtrl, 0, 0x70, FUNC_COPY));
    EXPECT_EQ(keys.FindKey(ModCtrl, 0, 0x70), FUNC_FIND);
    // Other modifiers and modes are other keys.
    EXPECT_TRUE(keys.AddKey(ModCtrl | ModShift, 0, 0x70, FUNC_COPY));
    EXPECT_TRUE(keys.AddKey(ModCtrl, 2, 0x70, FUNC_CUT));
    EXPECT_EQ(keys.FindKey(0, 0, 0x70), 0);
    // An unknown action still occupies its key.
    EXPECT_TRUE(keys.AddKey(0, 0, 'Q', 0));
    EXPECT_FALSE(keys.AddKey(0, 0, 'Q', FUNC_APP_EXIT));
    // The four keys are Ctrl+F1 in mode 0, Ctrl+Shift+F1, Ctrl+F1 in mode 2, and Q bound to action
    // 0.
    EXPECT_EQ(keys.Count(), 4u);
    // ModCtrl|ModShift packs as 6 here. KeysOf returns the packed values that are bound to the
    // action.
    EXPECT_EQ(keys.KeysOf(FUNC_COPY), std::vector<uint32_t>{TCustomKeys::MakeKey(6, 0, 0x70)});
    keys.Clear();
    EXPECT_EQ(keys.Count(), 0u);
    EXPECT_EQ(keys.FindKey(ModCtrl, 0, 0x70), 0);
}

// Two bindings are checked for each press: the one for the current mode, then the general one in
// mode 0. With asmOk 0, the cases show that cursor moves and edit functions still come through,
// while copy and next-line give 0.
TEST(Keys, KeyDownDecision) {
    TCustomKeys keys;
    keys.AddKey(ModCtrl, 0, 0x70, FUNC_FIND);
    keys.AddKey(ModCtrl, 2, 0x70, FUNC_COPY);
    keys.AddKey(0, 0, 0x28, FUNC_NEXT_LINE);
    keys.AddKey(0, 0, 0x25, FUNC_CURSOR_LEFT);
    keys.AddKey(0, 0, 0x27, FUNC_CURSOR_RIGHT);
    keys.AddKey(0, 0, 0x08, EF_DEL_CHAR_BACK);
    keys.AddKey(0, 1, 0x2D, EF_TOGGLE_INSERT);
    const struct {
        uint8_t modifiers, mode;
        uint16_t key;
        uint8_t asmOk;
        uint16_t action;
    } cases[] = {
        {ModCtrl, 2, 0x70, 1, FUNC_COPY},  // the hexadecimal-mode binding hides the general one
        {ModCtrl, 1, 0x70, 1, FUNC_FIND},
        {ModCtrl, 2, 0x70, 0, 0},  // gated while the line does not assemble
        {0, 1, 0x28, 1, FUNC_NEXT_LINE},
        {0, 1, 0x28, 0, 0},
        {0, 1, 0x25, 0, FUNC_CURSOR_LEFT},
        {0, 2, 0x27, 0, FUNC_CURSOR_RIGHT},
        {0, 1, 0x08, 0, EF_DEL_CHAR_BACK},
        {0, 1, 0x2D, 0, EF_TOGGLE_INSERT},
        {0, 2, 0x2D, 1, 0},         // bound for assembler mode only
        {ModShift, 1, 0x28, 1, 0},  // modifiers must match exactly
        {0, 1, 'X', 1, 0},
    };
    // asmOk is printed as an int because a uint8_t would be streamed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(KeyDownAction(keys, c.modifiers, c.mode, c.key, c.asmOk), c.action)
            << KeyText(TCustomKeys::MakeKey(c.modifiers, c.mode, c.key)) << " asmOk "
            << int(c.asmOk);
}

// VirtualKeyCode matches exact names only. Lower case, modifier keys like VK_SHIFT, letters like
// VK_A and names past the table, such as VK_F25, all give 0.
TEST(Keys, KeyNames) {
    const struct {
        const char* name;
        uint16_t code;
    } cases[] = {
        {"VK_CANCEL", 3},
        {"VK_BACK", 8},
        {"VK_TAB", 9},
        {"VK_RETURN", 13},
        {"VK_ESCAPE", 27},
        {"VK_PRIOR", 33},
        {"VK_NEXT", 34},
        {"VK_DOWN", 40},
        {"VK_DELETE", 46},
        {"VK_APPS", 0x5D},
        {"VK_NUMPAD0", 0x60},
        {"VK_NUMPAD9", 0x69},
        {"VK_DIVIDE", 0x6F},
        {"VK_F1", 112},
        {"VK_F24", 0x87},
        {"VK_SCROLL", 0x91},
        {"VK_PROCESSKEY", 0xE5},
        {"VK_PA1", 253},
        {"VK_OEM_CLEAR", 254},
        {"vk_back", 0},
        {"VK_SHIFT", 0},
        {"VK_A", 0},
        {"VK_F25", 0},
        {"VK_F1 ", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyCode(c.name), c.code) << c.name;
    // 26 single keys, 10 keypad digits, 6 keypad operators, 24 function keys, 11 more.
    std::set<std::string_view> names;
    std::set<uint16_t> codes;
    for (const auto& key : platform::vk::kKeyNames) {
        names.insert(key.name);
        codes.insert(key.code);
        EXPECT_EQ(VirtualKeyCode(key.name), key.code);
    }
    // Both sets having 77 members means no name and no code appears twice. The loop above also
    // checks that each entry looks up to its own code.
    EXPECT_EQ(names.size(), 77u);
    EXPECT_EQ(codes.size(), 77u);
}

// KeyText writes modifiers in the order Ctrl, Shift, Alt, then the key's name. Mode 1 adds "
// (asm)" and mode 2 adds " (hex)".
TEST(Keys, KeyText) {
    EXPECT_EQ(KeyText(TCustomKeys::MakeKey(ModCtrl, 0, 'C')), "Ctrl+C");
    EXPECT_EQ(KeyText(TCustomKeys::MakeKey(ModCtrl | ModShift | ModAlt, 0, 0x70)),
              "Ctrl+Shift+Alt+F1");
    EXPECT_EQ(KeyText(TCustomKeys::MakeKey(0, 0, 0x22)), "PgDn");
    EXPECT_EQ(KeyText(TCustomKeys::MakeKey(ModAlt, 0, 0x25)), "Alt+Left");
    EXPECT_EQ(KeyText(TCustomKeys::MakeKey(0, 1, 0x71)), "F2 (asm)");
    EXPECT_EQ(KeyText(TCustomKeys::MakeKey(0, 0, 0x6B)), "Add");
    EXPECT_EQ(KeyText(TCustomKeys::MakeKey(0, 2, 0x60)), "Numpad0 (hex)");
    // A lower-case akey binds its character code, which is the keypad 7.
    EXPECT_EQ(KeyText(TCustomKeys::MakeKey(0, 0, 'g')), "Numpad7");
}

// Register refuses a code already registered, code 0, a code outside the table (45) and any edit
// code. Edit codes reach the edit sink instead.
TEST(ActionRegistry, RunsRegisteredOperations) {
    ActionRegistry registry;
    std::vector<uint16_t> ran;
    EXPECT_TRUE(registry.Register(FUNC_COPY, [&] { ran.push_back(FUNC_COPY); }));
    EXPECT_FALSE(registry.Register(FUNC_COPY, [&] { ran.push_back(0xBAD); }));
    EXPECT_FALSE(registry.Register(0, [&] { ran.push_back(0); }));
    EXPECT_FALSE(registry.Register(45, [&] { ran.push_back(45); }));
    EXPECT_FALSE(registry.Register(EF_DEL_TO_END, [&] { ran.push_back(EF_DEL_TO_END); }));
    registry.SetEditSink([&](uint16_t code) { ran.push_back(code); });

    EXPECT_TRUE(registry.DoAction(FUNC_COPY));
    // Codes that are refused run nothing, so only three entries ever reach ran.
    EXPECT_FALSE(registry.DoAction(0));
    EXPECT_FALSE(registry.DoAction(45));
    EXPECT_FALSE(registry.DoAction(FUNC_CUT));  // not registered
    EXPECT_TRUE(registry.DoAction(EF_DEL_TO_END));
    // 0x1FF is 511 and has no name, but 0x1FF & 0x100 is non-zero, so it goes to the sink and is
    // recorded.
    EXPECT_TRUE(registry.DoAction(0x1FF));  // bit 8 alone decides
    EXPECT_EQ(ran, (std::vector<uint16_t>{FUNC_COPY, EF_DEL_TO_END, 0x1FF}));

    EXPECT_TRUE(registry.IsRegistered(FUNC_COPY));
    EXPECT_FALSE(registry.IsRegistered(FUNC_CUT));
    // The loop below shows that Unregistered draws only on non-edit actions. With FUNC_COPY the
    // only one registered, 43 remain of those 44.
    EXPECT_EQ(registry.Unregistered().size(), 43u);
    for (const ActionInfo& a : Actions())
        if (!IsEditFunction(a.code)) registry.Register(a.code, [] {});
    EXPECT_TRUE(registry.Unregistered().empty());
}

}  // namespace
}  // namespace evo2
