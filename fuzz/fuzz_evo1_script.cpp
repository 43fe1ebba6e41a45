// Any text as a patch script, run on a small valid image through the file
// editor; the cache it leaves is undone to the end.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "evo1/file_editor.h"
#include "evo1/scripts.h"
#include "platform/scripted_ui.h"

namespace {

// One code section at RVA 1000 (raw 200..400) and one data section.
std::vector<uint8_t> SmallImage() {
    std::vector<uint8_t> image(0x600, 0x90);
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::fill(image.begin(), image.begin() + 0x200, 0);
    put(0, 0x5A4D, 2), put(0x3C, 0x40, 4), put(0x40, 0x4550, 4);
    put(0x44, 0x14C, 2), put(0x46, 2, 2), put(0x54, 224, 2), put(0x56, 0x0102, 2);
    put(0x58, 0x10B, 2), put(0x58 + 16, 0x1000, 4), put(0x58 + 28, 0x400000, 4);
    const uint32_t sections[2][5] = {{0x1000, 0x200, 0x200, 0x200, 0x60000020},
                                     {0x2000, 0x200, 0x400, 0x200, 0xC0000040}};
    for (int i = 0; i < 2; ++i) {
        size_t header = 0x138 + 40 * i;
        image[header] = '.';
        image[header + 1] = static_cast<uint8_t>('a' + i);
        put(header + 8, sections[i][1], 4), put(header + 12, sections[i][0], 4);
        put(header + 16, sections[i][3], 4), put(header + 20, sections[i][2], 4);
        put(header + 36, sections[i][4], 4);
    }
    return image;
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
