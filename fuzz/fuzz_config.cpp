// Any text as evo.cfg, built through the recording builder: one message or
// none, what was built before a fault kept and referenced correctly.
#include <cstdint>
#include <string_view>

#include "evo2/config/config_file.h"
#include "evo2/tests/recording_builder.h"
#include "platform/scripted_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    evo2::TConfig config;
    evo2::testing::RecordingBuilder builder;
    platform::ScriptedUi ui;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    switch (config.LoadConfigurationText(text, "", builder, ui)) {
        case evo2::ConfigStatus::Loaded:
            if (!ui.shown.empty()) __builtin_trap();
            if (config.ToolBar && builder.shownToolbar != config.ToolBar) __builtin_trap();
            break;
        case evo2::ConfigStatus::Faulty:
            if (ui.shown.size() != 1 || ui.shown[0].icon != platform::MessageIcon::Error ||
                ui.shown[0].text.rfind("Configuration read error: ", 0) != 0)
                __builtin_trap();
            if (builder.shownToolbar) __builtin_trap();  // placed only after a clean read
            break;
        default:
            __builtin_trap();  // the recording builder loads every image; text is never missing
    }
    // Whatever the record holds was made by the builder, of the right kind.
    const struct {
        evo2::UiHandle handle;
        const char* kind;
    } held[] = {
        {config.MainMenu, "mainmenu"},       {config.ToolBar, "toolbar"},
        {config.BookmarksItem, "bookmarks"}, {config.Images, "imagelist"},
        {config.EditorMenu, "editormenu"},
    };
    for (const auto& h : held) {
        if (h.handle == 0) continue;
        auto it = builder.objects.find(h.handle);
        if (it == builder.objects.end() || it->second.kind != h.kind) __builtin_trap();
    }
    if (config.MainMenu && !builder.menuBar) __builtin_trap();
    for (const auto& [key, action] : config.Keys.Bindings())
        if (action != 0 && evo2::ActionName(action).empty()) __builtin_trap();
    return 0;
}
