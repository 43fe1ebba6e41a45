/*
 * Maps action codes to names and back, binds keys to actions, turns packed keys into readable text
 * and sends codes to their operations. The constant table kActions is the only source of names,
 * and a compile-time check forces its order, so ActionName and ActionId simply scan it.
 * TCustomKeys stores bindings in an ordered map keyed by the packed 32-bit value from MakeKey.
 * KeyDownAction asks that map for the current display mode first, then for mode 0. ActionRegistry
 * holds one operation per FUNC_ code plus one sink for every code with bit 8 set, and DoAction
 * runs only what was registered before it.
 */
#include "evo2/config/actions.h"

#include <algorithm>
#include <iterator>

#include "platform/vk_codes.h"

namespace evo2 {

namespace {

// Order matters: TableIsInCodeOrder requires entry i to hold code i+1 for the first 44 entries and
// EF_ codes counting up from 257 after them, so a new code must be appended in code order and the
// count in the static_assert raised with it.
constexpr ActionInfo kActions[] = {
    {FUNC_GOTO_ADDRESS, "FUNC_GOTO_ADDRESS"},
    {FUNC_PREVIOUS_PAGE, "FUNC_PREVIOUS_PAGE"},
    {FUNC_NEXT_PAGE, "FUNC_NEXT_PAGE"},
    {FUNC_NEXT_LINE, "FUNC_NEXT_LINE"},
    {FUNC_PREVIOUS_LINE, "FUNC_PREVIOUS_LINE"},
    {FUNC_NEXT_BYTE, "FUNC_NEXT_BYTE"},
    {FUNC_PREVIOUS_BYTE, "FUNC_PREVIOUS_BYTE"},
    {FUNC_CURSOR_LEFT, "FUNC_CURSOR_LEFT"},
    {FUNC_CURSOR_RIGHT, "FUNC_CURSOR_RIGHT"},
    {FUNC_GOTO_OEP, "FUNC_GOTO_OEP"},
    {FUNC_GOTO_SSTART, "FUNC_GOTO_SSTART"},
    {FUNC_GOTO_SEND, "FUNC_GOTO_SEND"},
    {FUNC_PUSH_ADDRESS, "FUNC_PUSH_ADDRESS"},
    {FUNC_POP_ADDRESS, "FUNC_POP_ADDRESS"},
    {FUNC_DATA_TYPE, "FUNC_DATA_TYPE"},
    {FUNC_START_SELECTION, "FUNC_START_SELECTION"},
    {FUNC_END_SELECTION, "FUNC_END_SELECTION"},
    {FUNC_ABORT_SELECTION, "FUNC_ABORT_SELECTION"},
    {FUNC_UNDO_ACTION, "FUNC_UNDO_ACTION"},
    {FUNC_CUT, "FUNC_CUT"},
    {FUNC_COPY, "FUNC_COPY"},
    {FUNC_PASTE, "FUNC_PASTE"},
    {FUNC_TEST_RUN_FILE, "FUNC_TEST_RUN_FILE"},
    {FUNC_SAVE_FILE, "FUNC_SAVE_FILE"},
    {FUNC_OPEN_FILE, "FUNC_OPEN_FILE"},
    {FUNC_NEW_FILE, "FUNC_NEW_FILE"},
    {FUNC_FIND, "FUNC_FIND"},
    {FUNC_EXPORT_SELECTION, "FUNC_EXPORT_SELECTION"},
    {FUNC_PE_SNIFF, "FUNC_PE_SNIFF"},
    {FUNC_APP_EXIT, "FUNC_APP_EXIT"},
    {FUNC_MODE_CHANGE_ASSEMBLER, "FUNC_MODE_CHANGE_ASSEMBLER"},
    {FUNC_MODE_CHANGE_HEX, "FUNC_MODE_CHANGE_HEX"},
    {FUNC_ABOUT, "FUNC_ABOUT"},
    {FUNC_INFO_WINDOW_HEX_ASCII, "FUNC_INFO_WINDOW_HEX_ASCII"},
    {FUNC_INFO_WINDOW_HEX, "FUNC_INFO_WINDOW_HEX"},
    {FUNC_INFO_WINDOW_ASCII, "FUNC_INFO_WINDOW_ASCII"},
    {FUNC_INFO_WINDOW_STRING, "FUNC_INFO_WINDOW_STRING"},
    {FUNC_REGSHELLEXT, "FUNC_REGSHELLEXT"},
    {FUNC_NOT_IMPLEMENTED, "FUNC_NOT_IMPLEMENTED"},
    {FUNC_NEXTASMLINE, "FUNC_NEXTASMLINE"},
    {FUNC_COPYPASTE, "FUNC_COPYPASTE"},
    {FUNC_VIEW_ASCII_STRINGS, "FUNC_VIEW_ASCII_STRINGS"},
    {FUNC_BM_SET, "FUNC_BM_SET"},
    {FUNC_BM_MANAGE, "FUNC_BM_MANAGE"},
    {EF_DEL_CHAR_BACK, "EF_DEL_CHAR_BACK"},
    {EF_DEL_CHAR_FWD, "EF_DEL_CHAR_FWD"},
    {EF_DEL_TO_END, "EF_DEL_TO_END"},
    {EF_TOGGLE_INSERT, "EF_TOGGLE_INSERT"},
};

// Runs at compile time and checks both the number sequence and the name prefix: entry 9 must be
// code 10 named FUNC_..., and entry 44 must be code 257 (EF_DEL_CHAR_BACK + 0) named EF_....
constexpr bool TableIsInCodeOrder() {
    for (size_t i = 0; i < kLastFunc; ++i)
        if (kActions[i].code != i + 1 || kActions[i].name.substr(0, 5) != "FUNC_") return false;
    for (size_t i = kLastFunc; i < std::size(kActions); ++i)
        if (kActions[i].code != EF_DEL_CHAR_BACK + (i - kLastFunc) ||
            kActions[i].name.substr(0, 3) != "EF_")
            return false;
    return true;
}
// 48 is 44 FUNC_ codes plus 4 EF_ codes; a wrong count or order stops the build.
static_assert(std::size(kActions) == 48 && TableIsInCodeOrder());

}  // namespace

// The span views the static table, so it stays valid for the whole program run.
std::span<const ActionInfo> Actions() {
    return kActions;
}

uint16_t ActionId(std::string_view name) {
    // The first letter picks the range: "E" the edit functions, "F" the rest.
    if (name.empty() || (name[0] != 'E' && name[0] != 'F')) return 0;
    // Linear search over the 48 entries; the first-letter test above only skips the scan for names
    // that cannot match.
    for (const ActionInfo& action : kActions)
        if (action.name == name) return action.code;
    return 0;
}

std::string_view ActionName(uint16_t code) {
    // Codes 0, 45..256 and anything above 260 are not in the table, so they give an empty view.
    for (const ActionInfo& action : kActions)
        if (action.code == code) return action.name;
    return {};
}

bool TCustomKeys::AddKey(uint8_t modifiers, uint8_t mode, uint16_t key, uint16_t action) {
    // std::map::emplace never overwrites: when the packed key exists, the old action stays and
    // .second is false.
    return keys_.emplace(MakeKey(modifiers, mode, key), action).second;
}

uint16_t TCustomKeys::FindKey(uint8_t modifiers, uint8_t mode, uint16_t key) const {
    // Exact match only, so a key bound for mode 0 is not found when asked with mode 1;
    // KeyDownAction does that fallback itself.
    auto it = keys_.find(MakeKey(modifiers, mode, key));
    return it == keys_.end() ? 0 : it->second;
}

std::vector<uint32_t> TCustomKeys::KeysOf(uint16_t action) const {
    std::vector<uint32_t> found;
    // Scans every binding; results come out in ascending packed-key order, which sorts by modifier
    // byte first, then mode, then key code.
    for (const auto& [key, bound] : keys_)
        if (bound == action) found.push_back(key);
    return found;
}

uint16_t VirtualKeyCode(std::string_view name) {
    // Linear scan of the platform key-name table; the first entry with an equal name wins.
    for (const platform::vk::KeyName& key : platform::vk::kKeyNames)
        if (key.name == name) return key.code;
    return 0;
}

std::string KeyText(uint32_t key) {
    // Unpacks a MakeKey value; the text is built in a fixed order: Ctrl+, Shift+, Alt+, then the
    // key, then the mode suffix. Example: modifiers 6 (ModCtrl|ModShift), mode 0 and the F1 code
    // give "Ctrl+Shift+F1".
    const uint8_t modifiers = key >> 24;
    const uint8_t mode = (key >> 16) & 0xFF;
    const uint16_t code = key & 0xFFFF;
    std::string text;
    if (modifiers & ModCtrl) text += "Ctrl+";
    if (modifiers & ModShift) text += "Shift+";
    if (modifiers & ModAlt) text += "Alt+";
    struct Short {
        uint16_t code;
        const char* text;
    };
    // Short names are tried before every other rule, so these keys never reach the generic VK_
    // name conversion below.
    static constexpr Short kShort[] = {
        {platform::vk::Back, "Backspace"}, {platform::vk::Return, "Enter"},
        {platform::vk::Escape, "Esc"},     {platform::vk::Prior, "PgUp"},
        {platform::vk::Next, "PgDn"},      {platform::vk::Insert, "Ins"},
        {platform::vk::Delete, "Del"},
    };
    const auto shortName = std::find_if(std::begin(kShort), std::end(kShort),
                                        [&](const Short& s) { return s.code == code; });
    if (shortName != std::end(kShort)) {
        text += shortName->text;
    } else if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) {
        // In Win32 virtual-key codes, digits and capital letters are their own character codes, so
        // the code is written as is.
        text += static_cast<char>(code);
    } else if (code >= platform::vk::F1 && code <= platform::vk::F1 + 23) {
        // F1 through F24: the offset from F1 plus one, e.g. F1 + 11 gives "F12".
        text += 'F';
        text += std::to_string(code - platform::vk::F1 + 1);
    } else {
        const auto named =
            std::find_if(std::begin(platform::vk::kKeyNames), std::end(platform::vk::kKeyNames),
                         [&](const platform::vk::KeyName& k) { return k.code == code; });
        if (named != std::end(platform::vk::kKeyNames)) {
            // VK_PAUSE -> Pause
            std::string_view rest = named->name.substr(3);
            // Drops the first three characters of the table name, keeps the next one as it is,
            // lower-cases the rest with c | 0x20 and turns underscores into spaces.
            text += rest.substr(0, 1);
            for (char c : rest.substr(1)) text += c == '_' ? ' ' : static_cast<char>(c | 0x20);
        } else if (code >= 0x20 && code < 0x7F) {
            // Any other printable ASCII code shows as its character; anything else shows as '#'
            // and the decimal code, e.g. code 7 gives "#7".
            text += static_cast<char>(code);
        } else {
            text += '#';
            text += std::to_string(code);
        }
    }
    // Mode 0 (any mode) and modes above 2 add no suffix.
    if (mode == 1) text += " (asm)";
    if (mode == 2) text += " (hex)";
    return text;
}

uint16_t KeyDownAction(const TCustomKeys& keys, uint8_t modifiers, uint8_t displayMode,
                       uint16_t key, uint8_t asmOk) {
    // Returns 0 both when nothing is bound and when a bound action is blocked. Only asmOk exactly
    // 1 lets every action through. With asmOk 0, a key bound to FUNC_NEXT_LINE gives 0, while
    // FUNC_CURSOR_LEFT or EF_DEL_CHAR_BACK still gives its code.
    uint16_t action = keys.FindKey(modifiers, displayMode, key);
    // Fallback to the any-mode binding, so a mode-specific binding shadows a general one with the
    // same modifiers and key.
    if (action == 0) action = keys.FindKey(modifiers, 0, key);
    if (action == 0) return 0;
    // A line that does not assemble keeps the cursor on it: only moves along
    // the line and the edit functions go on.
    if (asmOk == 1 || action == FUNC_CURSOR_LEFT || action == FUNC_CURSOR_RIGHT ||
        IsEditFunction(action))
        return action;
    return 0;
}

bool ActionRegistry::Register(uint16_t code, Operation operation) {
    // operations_ has kLastFunc + 1 slots indexed directly by code, with slot 0 unused. These
    // checks keep the index within 1..44 and refuse an empty std::function or a second
    // registration of a code.
    if (code == 0 || code > kLastFunc || operations_[code] || !operation) return false;
    operations_[code] = std::move(operation);
    return true;
}

bool ActionRegistry::DoAction(uint16_t code) const {
    // Edit functions are tested first, so any code with bit 8 set, even an unnamed one such as
    // 261, goes to the sink and never indexes operations_.
    if (IsEditFunction(code)) {
        if (!editSink_) return false;
        editSink_(code);
        return true;
    }
    // The range check comes before indexing because codes above 44 lie outside operations_.
    if (code == 0 || code > kLastFunc || !operations_[code]) return false;
    operations_[code]();
    return true;
}

bool ActionRegistry::IsRegistered(uint16_t code) const {
    // Follows the same routing as DoAction, so this is true exactly when DoAction would run
    // something.
    if (IsEditFunction(code)) return static_cast<bool>(editSink_);
    return code != 0 && code <= kLastFunc && operations_[code];
}

std::vector<uint16_t> ActionRegistry::Unregistered() const {
    // Codes come out in ascending order; the edit sink is not part of this check.
    std::vector<uint16_t> missing;
    for (uint16_t code = 1; code <= kLastFunc; ++code)
        if (!operations_[code]) missing.push_back(code);
    return missing;
}

}  // namespace evo2
