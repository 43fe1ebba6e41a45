// The configuration file evo.cfg: menus, toolbar, image list, editor menu,
// key bindings, colours. TConfig walks the XML tree with a small state
// machine, has the window's toolkit objects made through a ConfigBuilder
// (so no widget is created here) and keeps the results in _EVOCONFIG.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "evo2/config/actions.h"
#include "evo2/xml/elements.h"
#include "platform/messages.h"

namespace evo2 {

// An object the builder made (menu, item, toolbar, button, image list);
// 0 means none. The builder alone knows what it stands for.
using UiHandle = std::uintptr_t;

// A menu entry as the file describes it.
struct MenuItemSpec {
    std::string caption;  // "&" marks the access key
    bool disabled = false;
    bool shaded = false;  // painted as a banner (ShadeMenuItem)
    int image = -1;       // index into the image list, -1 for none
    uint16_t action = 0;  // 0: no click handler
};

// A toolbar button as the file describes it.
struct ButtonSpec {
    std::string hint;
    bool showHint = false;  // a non-empty hint is shown
    bool disabled = false;
    int image = -1;
    uint16_t action = 0;  // 0: no click handler
};

// Makes the toolkit objects, called in the order the file builds them. The
// Qt window implements it; tests record the calls. A click on anything made
// with a non-zero action runs the window's DoAction(action).
class ConfigBuilder {
  public:
    virtual ~ConfigBuilder() = default;

    // A main menu; the first one made is the window's menu bar (isMenuBar),
    // later ones are built but not shown. `images` is the image list made so
    // far, 0 when none.
    virtual UiHandle NewMainMenu(bool isMenuBar, UiHandle images) = 0;
    // The editor's right-button menu (owner-drawn: DrawMenuItem paints it).
    virtual UiHandle NewEditorMenu(UiHandle images) = 0;
    // A top-level entry of a main menu: caption and disabled only. Returns
    // the entry, whose submenu receives the entries inside it.
    virtual UiHandle AddTopMenu(UiHandle mainMenu, const MenuItemSpec& item) = 0;
    // A submenu entry appended to `menu`; returns it (entries go into it).
    virtual UiHandle AddSubmenu(UiHandle menu, const MenuItemSpec& item) = 0;
    // A command entry appended to `menu`.
    virtual UiHandle AddMenuItem(UiHandle menu, const MenuItemSpec& item) = 0;
    // A separator (a command entry whose caption is "-") appended to `menu`.
    virtual UiHandle AddSeparator(UiHandle menu) = 0;
    // The entry "Bookmarks" appended to `menu`; the bookmark menu builder
    // fills it later through the window's BookmarkMenuHooks.
    virtual UiHandle AddBookmarksItem(UiHandle menu) = 0;

    // The toolbar, owned by the window; height -1 keeps the toolkit's.
    virtual UiHandle NewToolbar(bool flat, int height, UiHandle images) = 0;
    // A button or divider placed before `before` (the button placed last,
    // 0 while the toolbar is empty): the buttons show in the reverse order
    // of the file, as the original toolbar placed them.
    virtual UiHandle AddButton(UiHandle toolbar, const ButtonSpec& button, UiHandle before) = 0;
    virtual UiHandle AddDivider(UiHandle toolbar, UiHandle before) = 0;
    // Called once, after a file without errors: the window puts the toolbar
    // at its top.
    virtual void ShowToolbar(UiHandle toolbar) = 0;

    // A new list of 16 x 16-pixel images.
    virtual UiHandle NewImageList() = 0;
    // Appends the bitmap file at `path`; its top-left pixel's colour is the
    // transparent one. False when the file cannot be loaded.
    virtual bool AddImage(UiHandle imageList, const std::string& path) = 0;
};

// Colours are Windows colour references, 0x00BBGGRR.
struct _EVOCONFIG {
    UiHandle MainMenu = 0;
    UiHandle ToolBar = 0;
    UiHandle BookmarksItem = 0;
    uint32_t BackgroundColor = 0x000000;  // black
    uint32_t AddressColor = 0x0000FF;     // red
    uint32_t HexColor = 0xFF0000;         // blue
    uint32_t AsmColor = 0x00FFFF;         // yellow
    uint32_t JumpRefColor = 0xFFFF00;     // aqua
    uint32_t CursorColor = 0xFFFFFF;      // white
    uint32_t MarkedColor = 0xFFFFFF;      // white
    bool InfoPanelVisible = true;
    UiHandle Images = 0;
    UiHandle EditorMenu = 0;
    TCustomKeys Keys;
};

// A fault in the file's structure; its text goes into the message box.
class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ConfigStatus {
    Loaded,       // read without an error
    Missing,      // no readable file: the defaults, nothing built, no message
    Faulty,       // a message was shown; what was built before the fault stays
    ImageFailed,  // a bitmap could not be loaded (FailedImage); no message shown
};

enum ConfigTag : int {
    TAG_UNKNOWN = 0,
    TAG_EVO,
    TAG_CONFIGURATION,
    TAG_MENUS,
    TAG_MAINMENU,
    TAG_MENU,
    TAG_MENUITEM,
    TAG_TOOLBARS,
    TAG_MAINTOOLBAR,
    TAG_BUTTON,
    TAG_EDITORCOLORS,
    TAG_KEYS,
    TAG_HOTKEY,
    TAG_EDITORMENU,
    TAG_INFOPANEL,
    TAG_IMAGELIST,
    TAG_IMAGE,
};

// Where BuildElement stands in the file.
enum ConfigState : int {
    STATE_DOCUMENT = 0,
    STATE_EVO = 1,
    STATE_CONFIGURATION = 2,
    STATE_MENUS = 3,
    STATE_MAINMENU = 4,
    STATE_MENU = 5,  // in a menu or the editor menu
    STATE_TOOLBARS = 6,
    STATE_MAINTOOLBAR = 7,
    STATE_KEYS = 8,
    STATE_IMAGELIST = 9,
};

class TConfig : public _EVOCONFIG {
  public:
    // Reads the whole file and builds from it. A file that cannot be read
    // leaves the defaults without a message. A fault shows one error message
    // ("Configuration read error: ...") and keeps what was built before it.
    // Relative image paths are taken from the file's folder (the program's).
    ConfigStatus LoadConfiguration(const std::string& fileName, ConfigBuilder& builder,
                                   platform::Messages& messages);
    // The same for a text already in memory; `folder` is where relative
    // image paths are taken from ("" for the working directory).
    ConfigStatus LoadConfigurationText(std::string_view text, const std::string& folder,
                                       ConfigBuilder& builder, platform::Messages& messages);

    // Builds one element and its children; throws ConfigError.
    void BuildElement(const XML::Element& element, UiHandle menu, int state,
                      ConfigBuilder& builder);

    // The bitmap that could not be loaded (ConfigStatus::ImageFailed).
    const std::string& FailedImage() const { return failedImage_; }

  private:
    struct ImageFailure {};

    void BuildMenuEntry(const XML::Element& element, int tag, UiHandle& menu,
                        ConfigBuilder& builder);
    void BuildButton(const XML::Element& element, ConfigBuilder& builder);
    void BuildHotkey(const XML::Element& element);

    std::string folder_;
    std::string failedImage_;
    UiHandle lastButton_ = 0;
};

// The tag number of an element name (exact, case-sensitive), 0 when unknown.
int TagId(std::string_view name);

// Stores the attribute's colour in `color` when it holds one: "0x"/"0X" and
// hexadecimal digits, or a decimal number; otherwise the colour stays.
void ReadColor(const XML::Element& element, std::string_view attribute, uint32_t& color);

}  // namespace evo2
