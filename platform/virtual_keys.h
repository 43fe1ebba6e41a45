// Qt key events as the Win32 virtual-key codes the key table is written in.
// Letters and digits give their upper-case character codes, punctuation the
// US-layout OEM codes, the numeric keypad its own codes.
#pragma once

#include <QString>
#include <Qt>
#include <cstdint>

#include "platform/vk_codes.h"

class QKeyEvent;

namespace platform {

// The virtual-key code of `key` (a Qt::Key), 0 when the key has none. The
// keypad modifier selects the numeric-keypad codes; `text` (what the key
// typed) is the fallback for keys Qt reports as unknown.
uint16_t VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers, const QString& text = {});
uint16_t VirtualKeyFromEvent(const QKeyEvent& event);

// The key table's modifier bits: 1 Alt, 2 Ctrl, 4 Shift.
uint8_t KeyModifierBits(Qt::KeyboardModifiers modifiers);

}  // namespace platform
