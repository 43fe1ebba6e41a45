// Every command of evo2 is an action code (action_codes.h). This unit holds
// the one table of codes and names, the key-binding table, key names, the
// key-down decision and the registry that the editor and the window fill
// with one operation per code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evo2/config/action_codes.h"

namespace evo2 {

struct ActionInfo {
    uint16_t code;
    std::string_view name;
};

// The 48 actions: FUNC_ codes in code order, then the EF_ codes.
std::span<const ActionInfo> Actions();

// The code of a FUNC_ or EF_ name (exact, case-sensitive), 0 when unknown.
uint16_t ActionId(std::string_view name);
// The name of a code, "" when the code is not an action.
std::string_view ActionName(uint16_t code);

// Key-table modifier bits.
enum KeyModifier : uint8_t { ModAlt = 1, ModCtrl = 2, ModShift = 4 };

// The key-binding table: a 32-bit key (modifiers, display mode, key code)
// to an action code, at most one action per key.
class TCustomKeys {
  public:
    // modifiers << 24 | display mode << 16 | key code. Mode 0 is any mode,
    // 1 assembler, 2 hexadecimal.
    static constexpr uint32_t MakeKey(uint8_t modifiers, uint8_t mode, uint16_t key) {
        return static_cast<uint32_t>(modifiers) << 24 | static_cast<uint32_t>(mode) << 16 | key;
    }

    // Binds the key unless it is bound already: the first binding wins, a
    // later one is dropped (false).
    bool AddKey(uint8_t modifiers, uint8_t mode, uint16_t key, uint16_t action);
    // The action of exactly this key, 0 when unbound.
    uint16_t FindKey(uint8_t modifiers, uint8_t mode, uint16_t key) const;
    void Clear() { keys_.clear(); }

    size_t Count() const { return keys_.size(); }
    const std::map<uint32_t, uint16_t>& Bindings() const { return keys_; }
    // Every key bound to `action`, in key order (for shortcut texts in menus).
    std::vector<uint32_t> KeysOf(uint16_t action) const;

  private:
    std::map<uint32_t, uint16_t> keys_;
};

// The Win32 virtual-key code of a VK_ name (exact, case-sensitive), 0 for
// any other text.
uint16_t VirtualKeyCode(std::string_view name);

// A key as people write it: "Ctrl+Shift+F1", "Alt+Left", "PgDn", "G";
// a mode-specific key gets " (asm)" or " (hex)".
std::string KeyText(uint32_t key);

// The editor's key-down decision: the binding for the current display mode,
// else the one for any mode; while the edited line does not assemble
// (asmOk 0) only the cursor moves and the edit functions pass. Returns the
// action to run (then refresh), 0 for none. The key is handled either way.
uint16_t KeyDownAction(const TCustomKeys& keys, uint8_t modifiers, uint8_t displayMode,
                       uint16_t key, uint8_t asmOk);

// One operation per action code, registered by the window; DoAction runs it.
// Codes with bit 8 set go to the edit-function sink (TEditor::TypeKey)
// whether or not they are named; code 0, codes above 44 and codes nobody
// registered do nothing.
class ActionRegistry {
  public:
    using Operation = std::function<void()>;
    using EditSink = std::function<void(uint16_t code)>;

    // Registers the operation of a FUNC_ code (1..44). False, and nothing
    // changes, for any other code or a code already registered.
    bool Register(uint16_t code, Operation operation);
    void SetEditSink(EditSink sink) { editSink_ = std::move(sink); }

    // Runs the code's operation; true when something ran.
    bool DoAction(uint16_t code) const;
    bool IsRegistered(uint16_t code) const;
    // The FUNC_ codes still without an operation (a complete window has none).
    std::vector<uint16_t> Unregistered() const;

  private:
    Operation operations_[kLastFunc + 1];
    EditSink editSink_;
};

}  // namespace evo2
