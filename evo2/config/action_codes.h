// Every command of evo2 is an action code: FUNC_ codes 1..44 run by the
// operation registered for them (by the editor, or by the window when it
// opens a dialog or a file), EF_ codes 257..260 (bit 8 set) handed to
// TEditor::TypeKey.
#pragma once

#include <cstdint>

namespace evo2 {

enum ActionCode : uint16_t {
    NO_ACTION = 0,
    FUNC_GOTO_ADDRESS = 1,
    FUNC_PREVIOUS_PAGE,
    FUNC_NEXT_PAGE,
    FUNC_NEXT_LINE,
    FUNC_PREVIOUS_LINE,
    FUNC_NEXT_BYTE,
    FUNC_PREVIOUS_BYTE,
    FUNC_CURSOR_LEFT,
    FUNC_CURSOR_RIGHT,
    FUNC_GOTO_OEP,  // 10
    FUNC_GOTO_SSTART,
    FUNC_GOTO_SEND,
    FUNC_PUSH_ADDRESS,
    FUNC_POP_ADDRESS,
    FUNC_DATA_TYPE,
    FUNC_START_SELECTION,
    FUNC_END_SELECTION,
    FUNC_ABORT_SELECTION,
    FUNC_UNDO_ACTION,
    FUNC_CUT,  // 20
    FUNC_COPY,
    FUNC_PASTE,
    FUNC_TEST_RUN_FILE,
    FUNC_SAVE_FILE,
    FUNC_OPEN_FILE,
    FUNC_NEW_FILE,
    FUNC_FIND,
    FUNC_EXPORT_SELECTION,
    FUNC_PE_SNIFF,
    FUNC_APP_EXIT,  // 30
    FUNC_MODE_CHANGE_ASSEMBLER,
    FUNC_MODE_CHANGE_HEX,
    FUNC_ABOUT,
    FUNC_INFO_WINDOW_HEX_ASCII,
    FUNC_INFO_WINDOW_HEX,
    FUNC_INFO_WINDOW_ASCII,
    FUNC_INFO_WINDOW_STRING,
    FUNC_REGSHELLEXT,
    FUNC_NOT_IMPLEMENTED,
    FUNC_NEXTASMLINE,  // 40
    FUNC_COPYPASTE,
    FUNC_VIEW_ASCII_STRINGS,
    FUNC_BM_SET,
    FUNC_BM_MANAGE,  // 44
};

// Edit functions the key bindings deliver to TypeKey.
enum EditFunction : uint16_t {
    EF_DEL_CHAR_BACK = 257,
    EF_DEL_CHAR_FWD = 258,
    EF_DEL_TO_END = 259,
    EF_TOGGLE_INSERT = 260,
};

constexpr uint16_t kLastFunc = FUNC_BM_MANAGE;
constexpr uint16_t kEditFunctionBit = 0x100;

inline bool IsEditFunction(uint16_t code) {
    return (code & kEditFunctionBit) != 0;
}

}  // namespace evo2
