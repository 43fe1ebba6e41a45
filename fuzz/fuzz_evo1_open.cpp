// Any bytes as a file for the patcher: open and validate, then everything a
// user can look at: listings from the entry and every section in all three
// info modes, an assembly and its undo, strings, imports and the header.
#include <cstdint>
#include <vector>

#include "evo1/common.h"
#include "evo1/file_editor.h"
#include "evo1/views.h"
#include "platform/scripted_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ScriptedUi ui;
    evo1::FileEditor editor(ui, ui);
    if (!editor.OpenBytes("fuzz.exe", std::vector<uint8_t>(data, data + size))) return 0;
    const evo1::PeFile& file = editor.File();

    std::vector<uint32_t> addresses;
    if (auto entry = file.EntryVa()) addresses.push_back(*entry);
    for (const auto& section : file.Sections())
        addresses.push_back(section.virtualAddress + file.ImageBase());
    if (addresses.size() > 16) addresses.resize(16);
    for (uint32_t va : addresses) {
        editor.controls.va = evo1::Prefixed(va);
        editor.VaBoxExit();
        for (int i = 0; i < 3; ++i) editor.ListView1ColumnClick(editor.controls.infoTag);
        editor.controls.assemble = "nop";
        editor.Edit6Enter();
        editor.UndoButtonClick();
    }
    editor.controls.rva = evo1::Prefixed(0);
    editor.RvaBoxExit();

    evo1::ScanStrings(file, 3, "", evo1::kVirtAddr);
    evo1::ScanStrings(file, 5, "a", evo1::kFilePos);
    evo1::BuildImportTree(&file, {});
    evo1::BuildImportTree(&file, {false, false, true});
    evo1::HeaderFields(file);
    return 0;
}
