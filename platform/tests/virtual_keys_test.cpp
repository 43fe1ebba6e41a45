/*
 * Checks VirtualKeyFromQt against a table of Qt key, modifier and typed text with the code each
 * should give. It also checks KeyModifierBits against each modifier flag alone and combined.
 */
#include "platform/virtual_keys.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// One row of the table: the event's Qt key and modifiers, the text it typed (read as Latin-1), and
// the expected code, 0 where the key has none.
struct KeyCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    uint16_t code;
};

// The rows walk each branch of the lookup in turn. Letters and digits pass through as their
// upper-case characters, and F-keys count up from 0x70, so F24 is 0x70 + 23 = 0x87. The keypad
// modifier moves digits and operators to keypad codes, named keys come from the table, and unknown
// keys fall back on their text.
TEST(VirtualKeys, QtKeysGiveTheConfigurationsKeyCodes) {
    const Qt::KeyboardModifiers none = Qt::NoModifier, pad = Qt::KeypadModifier;
    const KeyCase cases[] = {
        {Qt::Key_A, none, "a", 'A'},
        {Qt::Key_G, Qt::ShiftModifier, "G", 'G'},
        {Qt::Key_Z, Qt::ControlModifier, "\x1a", 'Z'},
        {Qt::Key_0, none, "0", '0'},
        {Qt::Key_7, none, "7", '7'},
        {Qt::Key_Exclam, Qt::ShiftModifier, "!", '1'},  // Shift+1
        {Qt::Key_F1, none, "", 0x70},
        {Qt::Key_F12, none, "", 0x7B},
        {Qt::Key_F24, none, "", 0x87},
        {Qt::Key_Left, none, "", vk::Left},
        {Qt::Key_Up, none, "", vk::Up},
        {Qt::Key_Right, none, "", vk::Right},
        {Qt::Key_Down, none, "", vk::Down},
        {Qt::Key_Home, none, "", vk::Home},
        {Qt::Key_End, none, "", vk::End},
        {Qt::Key_PageUp, none, "", vk::Prior},
        {Qt::Key_PageDown, none, "", vk::Next},
        {Qt::Key_Insert, none, "", vk::Insert},
        {Qt::Key_Delete, none, "", vk::Delete},
        {Qt::Key_Backspace, none, "\b", vk::Back},
        {Qt::Key_Return, none, "\r", vk::Return},
        {Qt::Key_Enter, pad, "\r", vk::Return},
        {Qt::Key_Escape, none, "\x1b", vk::Escape},
        {Qt::Key_Tab, none, "\t", vk::Tab},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", vk::Tab},
        {Qt::Key_Space, none, " ", vk::Space},
        {Qt::Key_0, pad, "0", vk::Numpad0},
        {Qt::Key_9, pad, "9", 0x69},
        {Qt::Key_Plus, pad, "+", vk::Add},
        {Qt::Key_Minus, pad, "-", vk::Subtract},
        {Qt::Key_Asterisk, pad, "*", vk::Multiply},
        {Qt::Key_Slash, pad, "/", vk::Divide},
        {Qt::Key_Period, pad, ".", vk::Decimal},
        {Qt::Key_Home, pad, "", vk::Home},  // keypad 7 with NumLock off
        {Qt::Key_Minus, none, "-", vk::OemMinus},
        {Qt::Key_Period, none, ".", vk::OemPeriod},
        {Qt::Key_BracketLeft, none, "[", vk::Oem4},
        {Qt::Key_Control, Qt::ControlModifier, "", vk::Control},
        {Qt::Key_unknown, none, "q", 'Q'},
        {Qt::Key_unknown, none, "", 0},
        {Qt::Key_VolumeUp, none, "", 0},
    };
    // Streaming the Qt key in hex identifies the failing row, since EXPECT_EQ alone prints only
    // the two codes.
    for (const KeyCase& c : cases)
        EXPECT_EQ(VirtualKeyFromQt(c.key, c.modifiers, QString::fromLatin1(c.text)), c.code)
            << "Qt key 0x" << std::hex << c.key;
}

TEST(VirtualKeys, ModifierBits) {
    EXPECT_EQ(KeyModifierBits(Qt::NoModifier), 0);
    EXPECT_EQ(KeyModifierBits(Qt::AltModifier), 1);
    EXPECT_EQ(KeyModifierBits(Qt::ControlModifier), 2);
    EXPECT_EQ(KeyModifierBits(Qt::ShiftModifier), 4);
    // The bits combine by OR: 1 + 2 + 4 = 7.
    EXPECT_EQ(KeyModifierBits(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier), 7);
    // Keypad and Meta have no bit, so they contribute nothing.
    EXPECT_EQ(KeyModifierBits(Qt::KeypadModifier | Qt::MetaModifier), 0);
}

}  // namespace
}  // namespace platform
