// Win32 virtual-key codes, the key numbers evo.cfg and the key table use.
// Header-only and toolkit-free, so the configuration logic can name keys
// without linking Qt; virtual_keys.h maps Qt key events onto them.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::vk {

// An unnamed enum with uint16_t as its base, so the names convert to uint16_t without casts. This
// lets the key tables mix them freely with character literals such as 'A'.
enum : uint16_t {
    Cancel = 0x03,
    Back = 0x08,
    Tab = 0x09,
    Clear = 0x0C,
    Return = 0x0D,
    Shift = 0x10,
    Control = 0x11,
    Menu = 0x12,  // Alt
    Pause = 0x13,
    Capital = 0x14,
    Escape = 0x1B,
    Space = 0x20,
    Prior = 0x21,  // Page Up
    Next = 0x22,   // Page Down
    End = 0x23,
    Home = 0x24,
    Left = 0x25,
    Up = 0x26,
    Right = 0x27,
    Down = 0x28,
    Select = 0x29,
    Print = 0x2A,
    Execute = 0x2B,
    Snapshot = 0x2C,
    Insert = 0x2D,
    Delete = 0x2E,
    Help = 0x2F,
    // '0'..'9' = 0x30..0x39 and 'A'..'Z' = 0x41..0x5A have no names.
    LWin = 0x5B,
    RWin = 0x5C,
    Apps = 0x5D,
    // The numpad digits are consecutive, so VirtualKeyFromQt adds the digit to Numpad0 rather than
    // naming each one, and kKeyNames spells them out as raw numbers.
    Numpad0 = 0x60,  // .. Numpad9 = 0x69
    Multiply = 0x6A,
    Add = 0x6B,
    Separator = 0x6C,
    Subtract = 0x6D,
    Decimal = 0x6E,
    Divide = 0x6F,
    // F1..F24 are consecutive, so a key's code is F1 plus its number minus one, e.g. F10 = 0x70 +
    // 9 = 0x79.
    F1 = 0x70,  // .. F24 = 0x87
    NumLock = 0x90,
    Scroll = 0x91,
    // The comments on these codes give the characters the key types unshifted and shifted on the
    // US layout; kNamedKeys maps both Qt keys of each pair here.
    Oem1 = 0xBA,  // ;:
    OemPlus = 0xBB,
    OemComma = 0xBC,
    OemMinus = 0xBD,
    OemPeriod = 0xBE,
    Oem2 = 0xBF,  // /?
    Oem3 = 0xC0,  // `~
    Oem4 = 0xDB,  // [{
    Oem5 = 0xDC,  // \|
    Oem6 = 0xDD,  // ]}
    Oem7 = 0xDE,  // '"
    // Of the codes from here on, Play and Zoom are also produced from Qt keys by kNamedKeys; the
    // rest are reachable here only by name through kKeyNames.
    ProcessKey = 0xE5,
    Attn = 0xF6,
    CrSel = 0xF7,
    ExSel = 0xF8,
    ErEof = 0xF9,
    Play = 0xFA,
    Zoom = 0xFB,
    Pa1 = 0xFD,
    OemClear = 0xFE,
};

// One spelling the configuration accepts and the code it stands for. string_view over literals
// keeps the table constexpr with no allocation. Shift, Control, Menu, Capital and the Oem codes
// have enum values but no entry in kKeyNames.
struct KeyName {
    std::string_view name;
    uint16_t code;
};

// Every key name the configuration accepts, with its code.
inline constexpr KeyName kKeyNames[] = {
    {"VK_CANCEL", Cancel},
    {"VK_BACK", Back},
    {"VK_TAB", Tab},
    {"VK_CLEAR", Clear},
    {"VK_RETURN", Return},
    {"VK_PAUSE", Pause},
    {"VK_ESCAPE", Escape},
    {"VK_SPACE", Space},
    {"VK_PRIOR", Prior},
    {"VK_NEXT", Next},
    {"VK_END", End},
    {"VK_HOME", Home},
    {"VK_LEFT", Left},
    {"VK_UP", Up},
    {"VK_RIGHT", Right},
    {"VK_DOWN", Down},
    {"VK_SELECT", Select},
    {"VK_PRINT", Print},
    {"VK_EXECUTE", Execute},
    {"VK_SNAPSHOT", Snapshot},
    {"VK_INSERT", Insert},
    {"VK_DELETE", Delete},
    {"VK_HELP", Help},
    {"VK_LWIN", LWin},
    {"VK_RWIN", RWin},
    {"VK_APPS", Apps},
    {"VK_NUMPAD0", 0x60},
    {"VK_NUMPAD1", 0x61},
    {"VK_NUMPAD2", 0x62},
    {"VK_NUMPAD3", 0x63},
    {"VK_NUMPAD4", 0x64},
    {"VK_NUMPAD5", 0x65},
    {"VK_NUMPAD6", 0x66},
    {"VK_NUMPAD7", 0x67},
    {"VK_NUMPAD8", 0x68},
    {"VK_NUMPAD9", 0x69},
    {"VK_MULTIPLY", Multiply},
    {"VK_ADD", Add},
    {"VK_SEPARATOR", Separator},
    {"VK_SUBTRACT", Subtract},
    {"VK_DECIMAL", Decimal},
    {"VK_DIVIDE", Divide},
    {"VK_F1", 0x70},
    {"VK_F2", 0x71},
    {"VK_F3", 0x72},
    {"VK_F4", 0x73},
    {"VK_F5", 0x74},
    {"VK_F6", 0x75},
    {"VK_F7", 0x76},
    {"VK_F8", 0x77},
    {"VK_F9", 0x78},
    {"VK_F10", 0x79},
    {"VK_F11", 0x7A},
    {"VK_F12", 0x7B},
    {"VK_F13", 0x7C},
    {"VK_F14", 0x7D},
    {"VK_F15", 0x7E},
    {"VK_F16", 0x7F},
    {"VK_F17", 0x80},
    {"VK_F18", 0x81},
    {"VK_F19", 0x82},
    {"VK_F20", 0x83},
    {"VK_F21", 0x84},
    {"VK_F22", 0x85},
    {"VK_F23", 0x86},
    {"VK_F24", 0x87},
    {"VK_NUMLOCK", NumLock},
    {"VK_SCROLL", Scroll},
    {"VK_PROCESSKEY", ProcessKey},
    {"VK_ATTN", Attn},
    {"VK_CRSEL", CrSel},
    {"VK_EXSEL", ExSel},
    {"VK_EREOF", ErEof},
    {"VK_PLAY", Play},
    {"VK_ZOOM", Zoom},
    {"VK_PA1", Pa1},
    {"VK_OEM_CLEAR", OemClear},
};

}  // namespace platform::vk
