// Any text as a patch script, run on a small valid image through the file
// editor; the cache it leaves is undone to the end.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "evo1/file_editor.h"
#include "evo1/scripts.h"
#include "platform/scripted_ui.h"
#include "tests/support/pe_builder.h"

namespace {

// The test image (one code section at RVA 1000) with a data section behind it.
std::vector<uint8_t> SmallImage() {
    evotest::PeBuilder pe = evotest::PeBuilder::SmallExe();
    pe.sections.push_back(evotest::PeBuilder::FilledSection(".data", 0x2000, 0x400, 0xC0000040));
    return pe.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ScriptedUi ui;
    evo1::FileEditor editor(ui, ui);
    if (!editor.OpenBytes("small.exe", SmallImage())) __builtin_trap();
    evo1::ScriptHost host;
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    evo1::RunScript(script, editor, ui, host);
    while (editor.ChangeCount() > 0) editor.UndoButtonClick();
    if (!editor.Cache().empty()) __builtin_trap();  // undo must consume every record
    return 0;
}
