/*
 * Reads the XML configuration and turns it into toolkit objects through a ConfigBuilder, and into
 * the colour, info-panel and key-binding fields of TConfig. LoadConfiguration reads the file into
 * memory and hands it to LoadConfigurationText. That function resets the per-load state, parses
 * the text and walks the tree from the root with BuildElement. BuildElement checks each tag
 * against a state machine, builds the element, then recurses into the children with the next state
 * and the menu their entries go into. Faults are thrown and caught once at the top: parse and
 * structure errors show a message, and a failed image ends the walk silently.
 */
#include "evo2/config/config_file.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "evo2/xml/reader.h"

namespace evo2 {

namespace {

// Every attribute read goes through Value, so longer values are cut to 255 characters before any
// comparison or number conversion.
constexpr size_t kMaxValue = 255;  // attribute values are used up to this length

std::string Value(const XML::Element& element, std::string_view name) {
    std::string value = element.AttributeValue(name);
    // Example: a 300-character caption keeps only its first 255 characters.
    if (value.size() > kMaxValue) value.resize(kMaxValue);
    return value;
}

bool IsYes(const XML::Element& element, std::string_view name) {
    // Exact, case-sensitive match, so "Yes" or "yes " count as no.
    return Value(element, name) == "yes";
}

// A whole decimal number that fits an int.
std::optional<int> ReadDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // errno must be cleared first because strtoll sets it only on overflow; a stale ERANGE from an
    // earlier call would reject a valid number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Rejects text with no digits, trailing characters, or values outside a 32-bit int: "12" gives
    // 12, while "12px" and "3000000000" give nothing.
    if (end == text.c_str() || *end != 0 || errno == ERANGE || value < INT32_MIN ||
        value > INT32_MAX)
        return std::nullopt;
    // strtoll skips leading white space, so " 5" passes the checks above; this test rejects it.
    if (!(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+'))
        return std::nullopt;  // no leading white space
    return static_cast<int>(value);
}

int ImageIndex(const XML::Element& element) {
    const std::optional<int> index = ReadDecimal(Value(element, "image"));
    // A missing, malformed or negative image attribute becomes -1, meaning no image.
    return index && *index >= 0 ? *index : -1;
}

}  // namespace

int TagId(std::string_view name) {
    static constexpr std::string_view kTags[] = {
        "evo",        "configuration", "menus",     "mainmenu",     "menu", "menuitem",
        "toolbars",   "maintoolbar",   "button",    "editorcolors", "keys", "hotkey",
        "editormenu", "infopanel",     "imagelist", "image",
    };
    // The tag number is the 1-based position in kTags, so the array order must match ConfigTag:
    // "evo" gives 1 (TAG_EVO) and "image" gives 16 (TAG_IMAGE).
    for (size_t i = 0; i < std::size(kTags); ++i)
        if (kTags[i] == name) return static_cast<int>(i + 1);
    return TAG_UNKNOWN;
}

void ReadColor(const XML::Element& element, std::string_view attribute, uint32_t& color) {
    // Leaves color as it is when no digits are read, e.g. an empty value or a bare "0x".
    // "0x00FF00" is read as hexadecimal and "255" as decimal 255. Unlike ReadDecimal, trailing
    // text is ignored, so "12abc" stores 12. A negative decimal wraps through the unsigned
    // conversion: "-1" stores 0xFFFFFFFF.
    const std::string value = Value(element, attribute);
    const char* text = value.c_str();
    const bool hex = value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    if (hex) text += 2;
    char* end = nullptr;
    // As "%x" and "%d" read them: leading space and a sign allowed, the
    // number ends at the first character that is not a digit.
    const unsigned long long number =
        hex ? std::strtoull(text, &end, 16)
            : static_cast<unsigned long long>(std::strtoll(text, &end, 10));
    if (end != text) color = static_cast<uint32_t>(number);
}

ConfigStatus TConfig::LoadConfiguration(const std::string& fileName, ConfigBuilder& builder,
                                        platform::Messages& messages) {
    std::error_code ec;
    // The error_code overload does not throw, so a missing path, a directory and an inaccessible
    // file all give Missing without a message.
    if (!std::filesystem::is_regular_file(fileName, ec)) return ConfigStatus::Missing;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return ConfigStatus::Missing;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() after reading to the end catches a read that failed partway through.
    if (in.bad()) return ConfigStatus::Missing;
    // The file's parent folder becomes the base for relative image paths. A bare file name has an
    // empty parent, so its images resolve against the working directory.
    return LoadConfigurationText(text, std::filesystem::path(fileName).parent_path().string(),
                                 builder, messages);
}

ConfigStatus TConfig::LoadConfigurationText(std::string_view text, const std::string& folder,
                                            ConfigBuilder& builder, platform::Messages& messages) {
    // Only the per-load state is reset; the _EVOCONFIG fields are not. A second load therefore
    // adds to what the first built: the first main menu stays the menu bar, an existing toolbar is
    // reused and earlier key bindings keep winning.
    folder_ = folder;
    failedImage_.clear();
    lastButton_ = 0;
    try {
        XML::Parser parser;
        const std::unique_ptr<XML::Document> doc = parser.Parse(text.data(), text.size());
        // The walk starts in STATE_DOCUMENT with no menu; whatever it built before an exception
        // stays built.
        BuildElement(*doc->Root(), 0, STATE_DOCUMENT, builder);
    } catch (const XML::ParsingException& e) {
        messages.Show(platform::MessageIcon::Error,
                      "Configuration read error: " + std::string(XML::ErrorText(e.code)) +
                          " at line " + std::to_string(e.line));
        return ConfigStatus::Faulty;
    } catch (const ConfigError& e) {
        messages.Show(platform::MessageIcon::Error,
                      "Configuration read error: " + std::string(e.what()));
        return ConfigStatus::Faulty;
    } catch (const ImageFailure&) {
        // ImageFailure carries no text; the caller reads FailedImage to learn which bitmap failed.
        return ConfigStatus::ImageFailed;
    }
    // Only a clean load reaches this line; Faulty and ImageFailed return earlier and never call
    // ShowToolbar.
    if (ToolBar) builder.ShowToolbar(ToolBar);
    return ConfigStatus::Loaded;
}

void TConfig::BuildElement(const XML::Element& element, UiHandle menu, int state,
                           ConfigBuilder& builder) {
    const std::string& name = element.Name();
    const int tag = TagId(name);
    // An unknown name is fatal anywhere in the tree, even under a parent whose children would
    // otherwise be refused only by the state check.
    if (tag == TAG_UNKNOWN) throw ConfigError("Unknown tag name: " + name);

    // next stays -1 when the tag is known but not allowed in the current state; e.g. a <button>
    // directly inside <menus> throws "Unexpected: button".
    int next = -1;
    switch (state) {
        case STATE_DOCUMENT:
            if (tag != TAG_EVO) throw ConfigError("Bad root: " + name);
            next = STATE_EVO;
            break;
        case STATE_EVO:
            if (tag == TAG_CONFIGURATION) next = STATE_CONFIGURATION;
            break;
        case STATE_CONFIGURATION:
            if (tag == TAG_MENUS) next = STATE_MENUS;
            if (tag == TAG_TOOLBARS) next = STATE_TOOLBARS;
            if (tag == TAG_KEYS) next = STATE_KEYS;
            if (tag == TAG_IMAGELIST) next = STATE_IMAGELIST;
            // Their children read as if they stood in <configuration>.
            if (tag == TAG_EDITORCOLORS || tag == TAG_INFOPANEL) next = STATE_CONFIGURATION;
            break;
        case STATE_MENUS:
            if (tag == TAG_MAINMENU) next = STATE_MAINMENU;
            // The editor menu's children are read in STATE_MENU, the same as the entries of a
            // main-menu entry.
            if (tag == TAG_EDITORMENU) next = STATE_MENU;
            break;
        case STATE_MAINMENU:
            if (tag == TAG_MENU) next = STATE_MENU;
            break;
        case STATE_MENU:
            // Inside a menu, menus nest to any depth and nothing besides menu and menuitem is
            // accepted.
            if (tag == TAG_MENU || tag == TAG_MENUITEM) next = STATE_MENU;
            break;
        case STATE_TOOLBARS:
            if (tag == TAG_MAINTOOLBAR) next = STATE_MAINTOOLBAR;
            break;
        case STATE_MAINTOOLBAR:
            if (tag == TAG_BUTTON) next = STATE_MAINTOOLBAR;
            break;
        case STATE_KEYS:
            if (tag == TAG_HOTKEY) next = STATE_KEYS;
            break;
        case STATE_IMAGELIST:
            if (tag == TAG_IMAGE) next = STATE_IMAGELIST;
            break;
    }
    if (next < 0) throw ConfigError("Unexpected: " + name);

    // Building runs only after the state check has passed, so nothing is built for an element in
    // the wrong place.
    switch (tag) {
        case TAG_MAINMENU:
            // Menus take the image list only when it exists already.
            menu = builder.NewMainMenu(MainMenu == 0, Images);
            // MainMenu ends up holding the last main menu built, while isMenuBar is true only for
            // the first.
            MainMenu = menu;
            break;
        case TAG_EDITORMENU:
            menu = builder.NewEditorMenu(Images);
            EditorMenu = menu;
            break;
        case TAG_MENU:
        case TAG_MENUITEM:
            // A menu or menuitem directly under <mainmenu> becomes a top entry with only caption
            // and disabled; image, shaded and onclick are not read there. Reassigning menu sends
            // its children into that entry.
            if (state == STATE_MAINMENU) {
                MenuItemSpec item;
                item.caption = Value(element, "caption");
                item.disabled = IsYes(element, "disabled");
                menu = builder.AddTopMenu(menu, item);
            } else {
                BuildMenuEntry(element, tag, menu, builder);
            }
            break;
        case TAG_MAINTOOLBAR:
            // Only the first <maintoolbar> makes a toolbar; later ones add their buttons to it. A
            // missing, malformed or negative height becomes -1, and an image list read later is
            // not passed to the toolbar.
            if (ToolBar == 0) {
                const std::optional<int> height = ReadDecimal(Value(element, "height"));
                ToolBar = builder.NewToolbar(IsYes(element, "flat"),
                                             height && *height >= 0 ? *height : -1, Images);
            }
            break;
        case TAG_BUTTON:
            BuildButton(element, builder);
            break;
        case TAG_EDITORCOLORS:
            // A colour whose attribute is absent or has no digits keeps its current value.
            ReadColor(element, "background", BackgroundColor);
            ReadColor(element, "address", AddressColor);
            ReadColor(element, "hex", HexColor);
            ReadColor(element, "asm", AsmColor);
            ReadColor(element, "jumpref", JumpRefColor);
            ReadColor(element, "cursor", CursorColor);
            ReadColor(element, "marked", MarkedColor);
            break;
        case TAG_HOTKEY:
            BuildHotkey(element);
            break;
        case TAG_INFOPANEL:
            // Only the exact text "no" hides the panel; no value here sets it back to visible.
            if (Value(element, "visible") == "no") InfoPanelVisible = false;
            break;
        case TAG_IMAGELIST:
            // Each <imagelist> replaces the handle, so menus and toolbars made afterwards, and the
            // images that follow, use the newest list.
            Images = builder.NewImageList();
            break;
        case TAG_IMAGE: {
            std::filesystem::path path = Value(element, "filename");
            // A relative path is joined to the configuration file's folder; an absolute path, or
            // any path when the folder is empty, is used as written.
            if (path.is_relative() && !folder_.empty())
                path = std::filesystem::path(folder_) / path;
            if (!builder.AddImage(Images, path.string())) {
                failedImage_ = path.string();
                // A failed bitmap stops the whole walk: the exception unwinds through every
                // BuildElement level up to LoadConfigurationText.
                throw ImageFailure{};
            }
            break;
        }
        default:
            break;
    }

    // Children get this element's next state and the menu handle, which the switch may have
    // replaced with the entry just made.
    for (const XML::Element* child : element.ChildElements())
        BuildElement(*child, menu, next, builder);
}

// A menu or menuitem inside a menu or the editor menu.
void TConfig::BuildMenuEntry(const XML::Element& element, int tag, UiHandle& menu,
                             ConfigBuilder& builder) {
    // menu is a reference, so a submenu made here replaces it and BuildElement sends this
    // element's children into that submenu.
    MenuItemSpec item;
    item.caption = Value(element, "caption");
    if (item.caption == "#BM#") {
        // The bookmark menu; its children go into the menu that holds it.
        BookmarksItem = builder.AddBookmarksItem(menu);
        // Returns before any other attribute is read, so disabled, image and onclick on this entry
        // have no effect.
        return;
    }
    item.disabled = IsYes(element, "disabled");
    item.shaded = IsYes(element, "shaded");
    item.image = ImageIndex(element);
    // A <menu> always becomes a submenu, even with caption "-"; only a <menuitem> whose caption is
    // exactly "-" becomes a separator.
    if (tag == TAG_MENU) {
        menu = builder.AddSubmenu(menu, item);
    } else if (item.caption == "-") {
        builder.AddSeparator(menu);
    } else {
        // An unknown or missing onclick name gives action 0, an item with no click handler.
        item.action = ActionId(Value(element, "onclick"));
        builder.AddMenuItem(menu, item);
    }
}

void TConfig::BuildButton(const XML::Element& element, ConfigBuilder& builder) {
    ButtonSpec button;
    button.hint = Value(element, "hint");
    if (button.hint == "-") {
        // Dividers take part in the same chain as buttons: the new divider becomes lastButton_,
        // and the next button is placed before it.
        lastButton_ = builder.AddDivider(ToolBar, lastButton_);
        return;
    }
    // An empty hint turns hint display off for this button.
    button.showHint = !button.hint.empty();
    button.disabled = IsYes(element, "disabled");
    button.image = ImageIndex(element);
    button.action = ActionId(Value(element, "onclick"));
    // Each button is placed before the one placed just before it. lastButton_ carries that handle
    // across calls and is reset to 0 at the start of each load.
    lastButton_ = builder.AddButton(ToolBar, button, lastButton_);
}

void TConfig::BuildHotkey(const XML::Element& element) {
    uint16_t key = 0;
    const std::string vkey = Value(element, "vkey");
    const std::string akey = Value(element, "akey");
    if (!vkey.empty()) key = VirtualKeyCode(vkey);
    // akey is read after vkey, so it wins when both are given. Only its first byte counts, as is:
    // akey "g" binds code 103, not the 71 of "G". An unknown vkey name leaves key 0.
    if (!akey.empty()) key = static_cast<unsigned char>(akey[0]);
    const std::string action = Value(element, "action");
    const std::string modifier = Value(element, "modifier");
    uint8_t modifiers = 0;
    // Substring tests, each adding its bit at most once: "ctrl+shift" or "shiftctrl" both give 2 +
    // 4 = 6.
    if (modifier.find("ctrl") != std::string::npos) modifiers += ModCtrl;
    if (modifier.find("shift") != std::string::npos) modifiers += ModShift;
    if (modifier.find("alt") != std::string::npos) modifiers += ModAlt;
    const std::string mode = Value(element, "dispmode");
    // Any dispmode other than exactly "asm" or "hex", including none, binds the key for every mode
    // (0).
    const uint8_t displayMode = mode == "asm" ? 1 : mode == "hex" ? 2 : 0;
    // The first binding of a key wins; later ones are dropped without a word.
    Keys.AddKey(modifiers, displayMode, key, action.empty() ? 0 : ActionId(action));
}

}  // namespace evo2
