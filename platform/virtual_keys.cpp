/*
 * Turns a Qt key, its modifiers and its typed text into a virtual-key code, and Qt modifiers into
 * the key table's Alt/Ctrl/Shift bits. VirtualKeyFromQt tries contiguous ranges first (digits,
 * letters, F-keys), then the keypad table when the keypad modifier is set, then the named-key
 * table, and last the typed text. VirtualKeyFromEvent only unpacks a QKeyEvent into that call.
 * Both tables are searched linearly by Lookup, whose 0 means not found.
 */
#include "platform/virtual_keys.h"

#include <QKeyEvent>

namespace platform {

namespace {

// Pairs a Qt::Key value with a virtual-key code; one Qt key may sit in both tables with different
// codes, as Key_Plus does.
struct KeyPair {
    int qt;
    uint16_t code;
};

// Keys whose code does not follow from the key itself.
constexpr KeyPair kNamedKeys[] = {
    {Qt::Key_Cancel, vk::Cancel},
    {Qt::Key_Backspace, vk::Back},
    {Qt::Key_Tab, vk::Tab},
    {Qt::Key_Backtab, vk::Tab},
    {Qt::Key_Clear, vk::Clear},
    {Qt::Key_Return, vk::Return},
    {Qt::Key_Enter, vk::Return},
    {Qt::Key_Shift, vk::Shift},
    {Qt::Key_Control, vk::Control},
    {Qt::Key_Alt, vk::Menu},
    {Qt::Key_AltGr, vk::Menu},
    {Qt::Key_Pause, vk::Pause},
    {Qt::Key_CapsLock, vk::Capital},
    {Qt::Key_Escape, vk::Escape},
    {Qt::Key_Space, vk::Space},
    {Qt::Key_PageUp, vk::Prior},
    {Qt::Key_PageDown, vk::Next},
    {Qt::Key_End, vk::End},
    {Qt::Key_Home, vk::Home},
    {Qt::Key_Left, vk::Left},
    {Qt::Key_Up, vk::Up},
    {Qt::Key_Right, vk::Right},
    {Qt::Key_Down, vk::Down},
    {Qt::Key_Select, vk::Select},
    {Qt::Key_Printer, vk::Print},
    {Qt::Key_Execute, vk::Execute},
    {Qt::Key_Print, vk::Snapshot},
    {Qt::Key_SysReq, vk::Snapshot},
    {Qt::Key_Insert, vk::Insert},
    {Qt::Key_Delete, vk::Delete},
    {Qt::Key_Help, vk::Help},
    {Qt::Key_Super_L, vk::LWin},
    {Qt::Key_Super_R, vk::RWin},
    {Qt::Key_Meta, vk::LWin},
    {Qt::Key_Menu, vk::Apps},
    {Qt::Key_NumLock, vk::NumLock},
    {Qt::Key_ScrollLock, vk::Scroll},
    {Qt::Key_Play, vk::Play},
    {Qt::Key_Zoom, vk::Zoom},
    // Shifted digits of the US layout report the character they type.
    {Qt::Key_ParenRight, '0'},
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_Semicolon, vk::Oem1},
    {Qt::Key_Colon, vk::Oem1},
    {Qt::Key_Equal, vk::OemPlus},
    {Qt::Key_Plus, vk::OemPlus},
    {Qt::Key_Comma, vk::OemComma},
    {Qt::Key_Less, vk::OemComma},
    {Qt::Key_Minus, vk::OemMinus},
    {Qt::Key_Underscore, vk::OemMinus},
    {Qt::Key_Period, vk::OemPeriod},
    {Qt::Key_Greater, vk::OemPeriod},
    {Qt::Key_Slash, vk::Oem2},
    {Qt::Key_Question, vk::Oem2},
    {Qt::Key_QuoteLeft, vk::Oem3},
    {Qt::Key_AsciiTilde, vk::Oem3},
    {Qt::Key_BracketLeft, vk::Oem4},
    {Qt::Key_BraceLeft, vk::Oem4},
    {Qt::Key_Backslash, vk::Oem5},
    {Qt::Key_Bar, vk::Oem5},
    {Qt::Key_BracketRight, vk::Oem6},
    {Qt::Key_BraceRight, vk::Oem6},
    {Qt::Key_Apostrophe, vk::Oem7},
    {Qt::Key_QuoteDbl, vk::Oem7},
};

// The keypad's own keys; its navigation keys (NumLock off) keep their
// ordinary codes, as they do on Windows.
constexpr KeyPair kKeypadKeys[] = {
    {Qt::Key_Asterisk, vk::Multiply}, {Qt::Key_Plus, vk::Add},       {Qt::Key_Comma, vk::Separator},
    {Qt::Key_Minus, vk::Subtract},    {Qt::Key_Period, vk::Decimal}, {Qt::Key_Slash, vk::Divide},
    {Qt::Key_Enter, vk::Return},
};

// Returns the code of the first pair whose Qt key matches, else 0; callers treat 0 as a miss, so a
// pair mapping to 0 would act as absent.
uint16_t Lookup(const KeyPair* begin, const KeyPair* end, int key) {
    for (const KeyPair* p = begin; p != end; ++p)
        if (p->qt == key) return p->code;
    return 0;
}

}  // namespace

uint16_t VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Qt's digit and letter keys equal their ASCII codes, which are also the virtual-key codes, so
    // they pass through unchanged. Keypad digits shift into the numpad range instead: Key_9 with
    // the keypad flag gives 0x60 + 9 = 0x69.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<uint16_t>(keypad ? vk::Numpad0 + (key - Qt::Key_0) : key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>(key);
    // F-keys are contiguous in both numberings: Key_F12 is 11 past Key_F1, giving 0x70 + 11 =
    // 0x7B.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<uint16_t>(vk::F1 + (key - Qt::Key_F1));
    // Checked before the named keys because some Qt keys differ on the keypad: Key_Plus is OemPlus
    // in kNamedKeys but Add here. Keypad keys missing from kKeypadKeys, such as Home with NumLock
    // off, fall through to their ordinary codes.
    if (keypad) {
        if (uint16_t code = Lookup(std::begin(kKeypadKeys), std::end(kKeypadKeys), key))
            return code;
    }
    if (uint16_t code = Lookup(std::begin(kNamedKeys), std::end(kNamedKeys), key)) return code;
    // A key Qt cannot name (another layout's letter, say): what it typed.
    if (!text.isEmpty()) {
        // Only the first character counts. A lower-case letter is upper-cased, so "q" gives 'Q'.
        // Capitals and digits pass through, and any other character leaves the key without a code.
        const char16_t c = text.at(0).unicode();
        if (c >= u'a' && c <= u'z') return static_cast<uint16_t>(c - u'a' + u'A');
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return static_cast<uint16_t>(c);
    }
    // Reached for keys with no table entry and no letter or digit text, such as Key_VolumeUp or an
    // unknown key with empty text.
    return 0;
}

uint16_t VirtualKeyFromEvent(const QKeyEvent& event) {
    return VirtualKeyFromQt(event.key(), event.modifiers(), event.text());
}

// Keypad, Meta and any other flags add no bit, so the result is always within 0..7.
uint8_t KeyModifierBits(Qt::KeyboardModifiers modifiers) {
    uint8_t bits = 0;
    if (modifiers.testFlag(Qt::AltModifier)) bits |= 1;
    if (modifiers.testFlag(Qt::ControlModifier)) bits |= 2;
    if (modifiers.testFlag(Qt::ShiftModifier)) bits |= 4;
    return bits;
}

}  // namespace platform
