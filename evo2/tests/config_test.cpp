/*
 * Checks how TConfig reads the XML configuration: its error messages, the menus, toolbars and
 * image lists it builds, colours, hotkeys, defaults and unreadable images. Each test loads a
 * document into a TConfig with a RecordingBuilder, whose Trace lists every object built in order
 * with its numbered handle, and a ScriptedUi that collects the messages shown. The tests on the
 * shipped evo.cfg also parse the same file with the XML reader on its own. Those tests then check
 * the names it uses, that no key clashes, that every action has a menu entry and that its bitmaps
 * have the right size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "evo2/config/config_file.h"
#include "evo2/tests/recording_builder.h"
#include "evo2/xml/reader.h"
#include "platform/scripted_ui.h"

namespace evo2 {
namespace {

using testing::RecordingBuilder;

// Keeps a configuration together with the builder and ui it reported to, so a test can look at all
// three after a load.
struct Loaded {
    TConfig config;
    RecordingBuilder builder;
    platform::ScriptedUi ui;
    ConfigStatus status = ConfigStatus::Missing;
};

std::unique_ptr<Loaded> Load(const std::string& text) {
    auto loaded = std::make_unique<Loaded>();
    // Parses the text directly instead of a file, and keeps the returned status.
    loaded->status = loaded->config.LoadConfigurationText(text, "", loaded->builder, loaded->ui);
    return loaded;
}

// A configuration with `body` inside <configuration>.
std::string Cfg(const std::string& body) {
    return "<evo><configuration>" + body + "</configuration></evo>";
}

TEST(Config, EachFaultShowsItsMessage) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"<configuration/>", "Configuration read error: Bad root: configuration"},
        {"<evox/>", "Configuration read error: Unknown tag name: evox"},
        {"<evo><menus/></evo>", "Configuration read error: Unexpected: menus"},
        {"<evo>\n<evo/>\n</evo>", "Configuration read error: Unexpected: evo"},
        {Cfg("<menus><mainmenu><menuitem caption='x'/></mainmenu></menus>"),
         "Configuration read error: Unexpected: menuitem"},
        {Cfg("<menus><mainmenu><menu caption='F'><menuitm/></menu></mainmenu></menus>"),
         "Configuration read error: Unknown tag name: menuitm"},
        {Cfg("<keys><button/></keys>"), "Configuration read error: Unexpected: button"},
        {Cfg("<toolbars><button/></toolbars>"), "Configuration read error: Unexpected: button"},
        {Cfg("<imagelist><hotkey/></imagelist>"), "Configuration read error: Unexpected: hotkey"},
        {Cfg("<menus><menu/></menus>"), "Configuration read error: Unexpected: menu"},
        {Cfg("<Keys/>"), "Configuration read error: Unknown tag name: Keys"},
        {"<evo>\n<configuration>\n<menus>",
         "Configuration read error: Unexpected end of document at line 3"},
        {"<evo><configuration></evo>",
         "Configuration read error: The end tag has not the same name as the start tag at line "
         "1"},
        {"", "Configuration read error: The document has no root (element) at line 1"},
        {"<evo>\n\n<x a='\x80'/></evo>", "Configuration read error: Unlegal character at line 3"},
    };
    for (const auto& c : cases) {
        auto loaded = Load(c.text);
        EXPECT_EQ(loaded->status, ConfigStatus::Faulty) << c.text;
        ASSERT_EQ(loaded->ui.shown.size(), 1u) << c.text;
        EXPECT_EQ(loaded->ui.shown[0].icon, platform::MessageIcon::Error);
        EXPECT_EQ(loaded->ui.shown[0].text, c.message) << c.text;
    }
}

// Loading stops at the first fault, and nothing built before it is undone. Objects up to "Undo"
// remain, while "Cut" after <bogus/> is never made. The menu bar is placed as #3, but the toolbar,
// though built, is never shown. The F3 hotkey (0x72) is already bound.
TEST(Config, WhatWasBuiltBeforeAFaultStays) {
    auto loaded = Load(Cfg(
        "<toolbars><maintoolbar><button hint='Open' onclick='FUNC_OPEN_FILE'/></maintoolbar>"
        "</toolbars>"
        "<keys><hotkey vkey='VK_F3' action='FUNC_FIND'/></keys>"
        "<menus><mainmenu>"
        "<menu caption='&amp;File'><menuitem caption='&amp;Open' onclick='FUNC_OPEN_FILE'/></menu>"
        "<menu caption='Edit'><menuitem caption='Undo' onclick='FUNC_UNDO_ACTION'/><bogus/>"
        "<menuitem caption='Cut' onclick='FUNC_CUT'/></menu>"
        "</mainmenu></menus>"));
    EXPECT_EQ(loaded->status, ConfigStatus::Faulty);
    EXPECT_EQ(loaded->ui.LastText(), "Configuration read error: Unknown tag name: bogus");
    EXPECT_EQ(loaded->builder.Trace(),
              "toolbar #1 height=-1 images=#0\n"
              "button #2 on #1 before #0 \"Open\" hint action=FUNC_OPEN_FILE\n"
              "mainmenu #3 bar images=#0\n"
              "top #4 in #3 \"&File\"\n"
              "item #5 in #4 \"&Open\" action=FUNC_OPEN_FILE\n"
              "top #6 in #3 \"Edit\"\n"
              "item #7 in #6 \"Undo\" action=FUNC_UNDO_ACTION\n");
    // The menu bar stays; the toolbar is built but not placed after a fault.
    EXPECT_EQ(loaded->builder.menuBar, 3u);
    EXPECT_EQ(loaded->config.MainMenu, 3u);
    EXPECT_EQ(loaded->builder.shownToolbar, 0u);
    EXPECT_EQ(loaded->config.ToolBar, 1u);
    EXPECT_EQ(loaded->config.Keys.FindKey(0, 0, 0x72), FUNC_FIND);
}

// Each button is placed before the previous one, so the bar reads right to left: last, "", "|",
// second, first. A hint of '-' gives a divider. An unknown action or a non-numeric image drops
// that attribute, and an empty hint does not set "hint". The second <toolbars> adds its button to
// toolbar #2 and makes no toolbar of its own. "show" is issued once, at the end.
TEST(Config, ToolbarShowsButtonsInReverseOrder) {
    auto loaded = Load(
        Cfg("<imagelist><image filename='a.bmp'/></imagelist>"
            "<toolbars><maintoolbar flat='yes' height='30'>"
            "<button hint='first' onclick='FUNC_OPEN_FILE' image='0'/>"
            "<button hint='second' onclick='FUNC_NO_SUCH' disabled='yes' image='x'/>"
            "<button hint='-' onclick='FUNC_COPY'/>"
            "<button hint='' onclick='FUNC_FIND'/>"
            "</maintoolbar></toolbars>"
            "<toolbars><maintoolbar flat='no' height='10'><button hint='last' onclick='FUNC_CUT'/>"
            "</maintoolbar></toolbars>"));
    ASSERT_EQ(loaded->status, ConfigStatus::Loaded) << loaded->ui.LastText();
    const RecordingBuilder& b = loaded->builder;
    EXPECT_EQ(b.Trace(),
              "imagelist #1\n"
              "image #1 a.bmp\n"
              "toolbar #2 flat height=30 images=#1\n"
              "button #3 on #2 before #0 \"first\" hint action=FUNC_OPEN_FILE image=0\n"
              "button #4 on #2 before #3 \"second\" hint disabled\n"
              "divider #5 on #2 before #4\n"
              "button #6 on #2 before #5 \"\" action=FUNC_FIND\n"
              "button #7 on #2 before #6 \"last\" hint action=FUNC_CUT\n"
              "show #2\n");
    EXPECT_EQ(b.Texts(2), (std::vector<std::string>{"last", "", "|", "second", "first"}));
    EXPECT_EQ(loaded->config.ToolBar, 2u);
}

// Values with a 0x or 0X prefix are read as hex and others as decimal. Leading digits are used
// ("12abc" gives 12) and surrounding spaces are skipped. Text with no digits gives 0, while "-1"
// and values too large give 0xFFFFFFFF. Red sits in the low byte, so 255 is 0x0000FF.
TEST(Config, Colours) {
    const struct {
        const char* value;
        uint32_t color;
    } cases[] = {
        {"0x00FF00", 0x00FF00},  // green
        {"255", 0x0000FF},       // red
        {"", 0x000000},          // stays black
        {"0XfF", 0xFF},
        {"0x", 0x000000},
        {"junk", 0x000000},
        {"12abc", 12},
        {" 7 ", 7},
        {"-1", 0xFFFFFFFF},
        {"0x1FFFFFFFF", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        auto loaded = Load(Cfg(std::string("<editorcolors background='") + c.value + "'/>"));
        EXPECT_EQ(loaded->config.BackgroundColor, c.color) << c.value;
    }
    auto all =
        Load(Cfg("<editorcolors background='1' address='2' hex='3' asm='4' jumpref='5' cursor='6' "
                 "marked='7'><infopanel visible='no'/></editorcolors>"));
    ASSERT_EQ(all->status, ConfigStatus::Loaded);
    const TConfig& c = all->config;
    EXPECT_EQ((std::vector<uint32_t>{c.BackgroundColor, c.AddressColor, c.HexColor, c.AsmColor,
                                     c.JumpRefColor, c.CursorColor, c.MarkedColor}),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    // visible is case-sensitive, so 'No' is not 'no' and the panel stays visible.
    EXPECT_FALSE(c.InfoPanelVisible);  // children of editorcolors stand in configuration
    EXPECT_TRUE(Load(Cfg("<infopanel visible='No'/>"))->config.InfoPanelVisible);
}

// A path that does not exist and a path to a directory both give Missing. Neither calls the
// builder or shows a message, so every field keeps the defaults below.
TEST(Config, MissingFileGivesTheDefaults) {
    TConfig config;
    RecordingBuilder builder;
    platform::ScriptedUi ui;
    const auto dir = std::filesystem::temp_directory_path();
    EXPECT_EQ(config.LoadConfiguration((dir / "no-such-evo.cfg").string(), builder, ui),
              ConfigStatus::Missing);
    EXPECT_EQ(config.LoadConfiguration(dir.string(), builder, ui), ConfigStatus::Missing);
    EXPECT_TRUE(builder.trace.empty());
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(config.MainMenu, 0u);
    EXPECT_EQ(config.ToolBar, 0u);
    EXPECT_EQ(config.BookmarksItem, 0u);
    EXPECT_EQ(config.EditorMenu, 0u);
    EXPECT_EQ(config.Images, 0u);
    EXPECT_EQ(config.Keys.Count(), 0u);
    EXPECT_EQ(config.BackgroundColor, 0x000000u);
    EXPECT_EQ(config.AddressColor, 0x0000FFu);
    EXPECT_EQ(config.HexColor, 0xFF0000u);
    EXPECT_EQ(config.AsmColor, 0x00FFFFu);
    EXPECT_EQ(config.JumpRefColor, 0xFFFF00u);
    EXPECT_EQ(config.CursorColor, 0xFFFFFFu);
    EXPECT_EQ(config.MarkedColor, 0xFFFFFFu);
    EXPECT_TRUE(config.InfoPanelVisible);
}

// Modifier and dispmode words are found as lower-case substrings. This is why 'altshiftctrl' sets
// all three modifiers, while 'Ctrl' and 'ASM' leave the binding in mode 0 with no modifiers. akey
// binds its character code exactly, so 'g' is 0x67 and plain 'G' stays free. When vkey and akey
// are both given, akey's first character is used and F2 stays free. VK_Q is unknown, so its key is
// 0. FUNC_NOPE takes F5 with action 0 and drops the FUNC_PASTE binding.
TEST(Config, HotKeys) {
    auto loaded =
        Load(Cfg("<keys>"
                 "<hotkey vkey='VK_F1' modifier='ctrl' action='FUNC_FIND'/>"
                 "<hotkey vkey='VK_F1' modifier='ctrl' action='FUNC_COPY'/>"  // dropped
                 "<hotkey vkey='VK_F1' modifier='ctrl' dispmode='hex' action='FUNC_COPY'/>"
                 "<hotkey akey='g' action='FUNC_GOTO_ADDRESS'/>"
                 "<hotkey akey='G' modifier='ctrl' action='FUNC_GOTO_ADDRESS'/>"
                 "<hotkey vkey='VK_F2' akey='Xyz' action='FUNC_CUT'/>"  // akey wins
                 "<hotkey vkey='VK_LEFT' modifier='altshiftctrl' dispmode='asm' action='FUNC_CUT'/>"
                 "<hotkey vkey='VK_UP' modifier='Ctrl' dispmode='ASM' action='FUNC_PREVIOUS_LINE'/>"
                 "<hotkey vkey='VK_Q' action='FUNC_APP_EXIT'/>"  // unknown name: key 0
                 "<hotkey vkey='VK_F5' action='FUNC_NOPE'/>"  // unknown action still takes the key
                 "<hotkey vkey='VK_F5' action='FUNC_PASTE'/>"
                 "</keys>"));
    ASSERT_EQ(loaded->status, ConfigStatus::Loaded);
    const TCustomKeys& keys = loaded->config.Keys;
    EXPECT_EQ(keys.FindKey(ModCtrl, 0, 0x70), FUNC_FIND);
    EXPECT_EQ(keys.FindKey(ModCtrl, 2, 0x70), FUNC_COPY);
    EXPECT_EQ(keys.FindKey(0, 0, 'g'), FUNC_GOTO_ADDRESS);
    EXPECT_EQ(keys.FindKey(0, 0, 'G'), 0);
    EXPECT_EQ(keys.FindKey(ModCtrl, 0, 'G'), FUNC_GOTO_ADDRESS);
    EXPECT_EQ(keys.FindKey(0, 0, 'X'), FUNC_CUT);
    EXPECT_EQ(keys.FindKey(0, 0, 0x71), 0);
    EXPECT_EQ(keys.FindKey(ModAlt | ModShift | ModCtrl, 1, 0x25), FUNC_CUT);
    EXPECT_EQ(keys.FindKey(0, 0, 0x26), FUNC_PREVIOUS_LINE);  // case-sensitive words
    EXPECT_EQ(keys.FindKey(0, 0, 0), FUNC_APP_EXIT);
    EXPECT_EQ(keys.FindKey(0, 0, 0x74), 0);
    // The nine keys are Ctrl+F1, Ctrl+F1 in hex mode, g, Ctrl+G, X, the three-modifier Left in asm
    // mode, Up, key 0 and F5.
    EXPECT_EQ(keys.Count(), 9u);
}

// A caption of '-' gives a separator. A caption of '#BM#' gives a "Bookmarks" entry whose own
// children are added to the enclosing menu, as #7 in #3 shows. A <menu> nested inside a menu
// becomes a submenu that keeps its shaded flag and image. An unknown action leaves the item
// without one. Image index 7 is kept even though the list holds a single image.
TEST(Config, Menus) {
    auto loaded = Load(
        Cfg("<imagelist><image filename='/icons/a.bmp'/></imagelist>"
            "<menus><mainmenu>"
            "<menu caption='&amp;Search' disabled='yes' shaded='yes' image='0'>"
            "<menuitem caption='Find' onclick='FUNC_FIND' image='0' disabled='yes'/>"
            "<menuitem caption='-' onclick='FUNC_CUT'/>"
            "<menuitem caption='#BM#' onclick='FUNC_CUT'><menuitem caption='After' "
            "onclick='FUNC_COPY'/></menuitem>"
            "<menu caption='More' shaded='yes' image='7'><menuitem caption='Hex' "
            "onclick='FUNC_MODE_CHANGE_HEX'/><menuitem caption='Nothing' onclick='FUNC_X'/></menu>"
            "</menu></mainmenu>"
            "<editormenu><menuitem caption='EVO' shaded='yes'/><menu caption='#BM#'>"
            "<menuitem caption='Copy' onclick='FUNC_COPY'/></menu></editormenu>"
            "<mainmenu><menu caption='Second'/></mainmenu>"
            "</menus>"));
    ASSERT_EQ(loaded->status, ConfigStatus::Loaded) << loaded->ui.LastText();
    EXPECT_EQ(loaded->builder.Trace(),
              "imagelist #1\n"
              "image #1 /icons/a.bmp\n"
              "mainmenu #2 bar images=#1\n"
              "top #3 in #2 \"&Search\" disabled\n"  // top-level: caption and disabled only
              "item #4 in #3 \"Find\" disabled action=FUNC_FIND image=0\n"
              "separator #5 in #3\n"
              "bookmarks #6 in #3 \"Bookmarks\"\n"
              "item #7 in #3 \"After\" action=FUNC_COPY\n"
              "submenu #8 in #3 \"More\" shaded image=7\n"
              "item #9 in #8 \"Hex\" action=FUNC_MODE_CHANGE_HEX\n"
              "item #10 in #8 \"Nothing\"\n"
              "editormenu #11 images=#1\n"
              "item #12 in #11 \"EVO\" shaded\n"
              "bookmarks #13 in #11 \"Bookmarks\"\n"
              "item #14 in #11 \"Copy\" action=FUNC_COPY\n"
              "mainmenu #15 images=#1\n"
              "top #16 in #15 \"Second\"\n");
    const TConfig& c = loaded->config;
    EXPECT_EQ(c.MainMenu, 15u);  // the last one made; the first stays the menu bar
    EXPECT_EQ(loaded->builder.menuBar, 2u);
    EXPECT_EQ(c.EditorMenu, 11u);
    EXPECT_EQ(c.BookmarksItem, 13u);
    // BookmarksItem is #13, the editor menu's bookmarks entry, and not #6 from the main menu.
    EXPECT_EQ(c.Images, 1u);
}

// Elements are built in the order they appear in the document, so anything before <imagelist> gets
// images=#0. The toolbar is still shown last, after the image list.
TEST(Config, ImageListMustComeFirst) {
    auto loaded =
        Load(Cfg("<menus><mainmenu/><editormenu/></menus><toolbars><maintoolbar/></toolbars>"
                 "<imagelist/>"));
    EXPECT_EQ(loaded->builder.Trace(),
              "mainmenu #1 bar images=#0\n"
              "editormenu #2 images=#0\n"
              "toolbar #3 height=-1 images=#0\n"
              "imagelist #4\n"
              "show #3\n");
}

TEST(Config, LongValuesAreCut) {
    const std::string longCaption(300, 'c');
    auto loaded = Load(
        Cfg("<menus><editormenu><menuitem caption='" + longCaption + "'/></editormenu></menus>"));
    // Handle 1 is the editor menu and handle 2 is its item. The caption keeps its first 255
    // characters.
    EXPECT_EQ(loaded->builder.objects.at(2).item.caption, longCaption.substr(0, 255));
}

// The first unreadable image ends the load with ImageFailed, so neither later.bmp nor the menu is
// built. No message is shown. Image file names are resolved against the configuration file's
// directory.
TEST(Config, UnreadableImageEndsTheLoad) {
    const auto dir = std::filesystem::temp_directory_path() / "evo2_config_test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "evo.cfg";
    std::ofstream(file) << Cfg(
        "<imagelist><image filename='missing.bmp'/><image filename='later.bmp'/></imagelist>"
        "<menus><mainmenu/></menus>");
    TConfig config;
    RecordingBuilder builder;
    builder.checkImageFiles = true;
    platform::ScriptedUi ui;
    EXPECT_EQ(config.LoadConfiguration(file.string(), builder, ui), ConfigStatus::ImageFailed);
    EXPECT_EQ(config.FailedImage(), (dir / "missing.bmp").string());  // beside the file
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(builder.Trace(), "imagelist #1\nimage #1 " + (dir / "missing.bmp").string() + "\n");
    std::filesystem::remove_all(dir);
}

// ---- the shipped configuration

class ShippedConfig : public ::testing::Test {
  protected:
    // The same file is read twice: once as raw XML for checks on names, and once through TConfig
    // with image files checked.
    void SetUp() override {
        const std::string path = std::string(EVO2_DATA_DIR) + "/evo.cfg";
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        XML::Parser parser;
        doc = parser.Parse(text.data(), text.size());
        builder.checkImageFiles = true;
        status = config.LoadConfiguration(path, builder, ui);
    }

    // Lists elements in depth-first order, each parent before its children.
    void Collect(const XML::Element& e, std::vector<const XML::Element*>& out) const {
        out.push_back(&e);
        for (const XML::Element* child : e.ChildElements()) Collect(*child, out);
    }
    std::vector<const XML::Element*> All() const {
        std::vector<const XML::Element*> all;
        Collect(*doc->Root(), all);
        return all;
    }

    std::string text;
    std::unique_ptr<XML::Document> doc;
    TConfig config;
    RecordingBuilder builder;
    platform::ScriptedUi ui;
    ConfigStatus status = ConfigStatus::Missing;
};

TEST_F(ShippedConfig, LoadsWithoutAMessage) {
    EXPECT_EQ(status, ConfigStatus::Loaded) << ui.LastText() << config.FailedImage();
    EXPECT_TRUE(ui.shown.empty()) << ui.LastText();
    EXPECT_NE(builder.menuBar, 0u);
    EXPECT_NE(config.EditorMenu, 0u);
    EXPECT_NE(config.BookmarksItem, 0u);
    EXPECT_NE(builder.shownToolbar, 0u);
    // The colours are the built-in ones, written out.
    const _EVOCONFIG defaults;
    EXPECT_EQ(config.BackgroundColor, defaults.BackgroundColor);
    EXPECT_EQ(config.AddressColor, defaults.AddressColor);
    EXPECT_EQ(config.HexColor, defaults.HexColor);
    EXPECT_EQ(config.AsmColor, defaults.AsmColor);
    EXPECT_EQ(config.JumpRefColor, defaults.JumpRefColor);
    EXPECT_EQ(config.CursorColor, defaults.CursorColor);
    EXPECT_EQ(config.MarkedColor, defaults.MarkedColor);
}

// Every onclick or action must name a known action. Each hotkey must have exactly one of vkey and
// akey, since the two "empty" results must differ. An akey must be a single character and not a
// lower-case letter, because a lower-case letter binds its own code (for example 'g' is Numpad7).
TEST_F(ShippedConfig, EveryNameIsKnown) {
    for (const XML::Element* e : All()) {
        for (const char* attribute : {"onclick", "action"}) {
            const std::string name = e->AttributeValue(attribute);
            if (!name.empty()) {
                EXPECT_NE(ActionId(name), 0) << name;
            }
        }
        if (e->Name() == "hotkey") {
            const std::string vkey = e->AttributeValue("vkey"), akey = e->AttributeValue("akey");
            EXPECT_NE(vkey.empty(), akey.empty()) << "one key per hotkey";
            if (!vkey.empty()) {
                EXPECT_NE(VirtualKeyCode(vkey), 0) << vkey;
            }
            if (!akey.empty()) {
                EXPECT_EQ(akey.size(), 1u) << akey;
                // Letters bind their keys only in upper case.
                EXPECT_FALSE(akey[0] >= 'a' && akey[0] <= 'z') << akey;
            }
            EXPECT_NE(e->AttributeValue("action"), "") << "a hotkey without an action";
        }
    }
}

// A general binding (mode 0) is counted in both mode 1 and mode 2, so it clashes with a specific
// binding for the same key. For example, a general Ctrl+F1 and a hex-mode Ctrl+F1 both give
// MakeKey(2, 2, 0x70).
TEST_F(ShippedConfig, NoKeyIsBoundTwiceInOneMode) {
    std::map<uint32_t, std::string> seen;
    for (const XML::Element* e : All()) {
        if (e->Name() != "hotkey") continue;
        // The same reading as the loader: the shipped file must not rely on
        // first-binding-wins.
        const std::string action = e->AttributeValue("action");
        const std::string akey = e->AttributeValue("akey");
        const uint16_t key = akey.empty() ? VirtualKeyCode(e->AttributeValue("vkey"))
                                          : static_cast<unsigned char>(akey[0]);
        const std::string modifier = e->AttributeValue("modifier");
        const uint8_t modifiers = (modifier.find("ctrl") != std::string::npos ? ModCtrl : 0) |
                                  (modifier.find("shift") != std::string::npos ? ModShift : 0) |
                                  (modifier.find("alt") != std::string::npos ? ModAlt : 0);
        const std::string mode = e->AttributeValue("dispmode");
        const uint8_t m = mode == "asm" ? 1 : mode == "hex" ? 2 : 0;
        for (uint8_t effective : {uint8_t(1), uint8_t(2)}) {
            if (m != 0 && m != effective) continue;
            const uint32_t k = TCustomKeys::MakeKey(modifiers, effective, key);
            // A mode-specific binding and a general one for the same key
            // would leave one of them dead in that mode.
            auto [it, added] = seen.emplace(k, action);
            EXPECT_TRUE(added) << KeyText(k) << ": " << it->second << " and " << action;
        }
    }
    EXPECT_EQ(config.Keys.Count(), config.Keys.Bindings().size());
}

// Walks every entry reachable from the menu bar. A bookmarks entry counts as reaching FUNC_BM_SET
// and FUNC_BM_MANAGE.
TEST_F(ShippedConfig, EveryActionIsReachableFromTheMenuBar) {
    std::vector<const RecordingBuilder::Object*> entries;
    builder.Walk(builder.menuBar, entries);
    std::set<uint16_t> reached;
    for (const auto* entry : entries) {
        if (entry->kind == "item") reached.insert(entry->item.action);
        // The bookmark menu brings its "Set" and "Manage" entries.
        if (entry->kind == "bookmarks") reached.insert({FUNC_BM_SET, FUNC_BM_MANAGE});
    }
    for (const ActionInfo& a : Actions()) {
        // A placeholder for commands that do not exist yet: no entry of its own.
        if (a.code == FUNC_NOT_IMPLEMENTED) continue;
        EXPECT_TRUE(reached.count(a.code)) << a.name << " has no menu entry";
    }
}

TEST_F(ShippedConfig, ImagesAreSmallBitmaps) {
    ASSERT_FALSE(builder.imageFiles.empty());
    for (const std::string& path : builder.imageFiles) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 54 bytes is the 14-byte file header plus the 40-byte info header, which holds the width
        // at offset 18 and the height at offset 22.
        ASSERT_GE(bytes.size(), 54u) << path;
        EXPECT_EQ(bytes.substr(0, 2), "BM") << path;
        // Reads four little-endian bytes. The top byte is widened to uint32_t before the 24-bit
        // shift so the shift does not land in an int's sign bit.
        auto le32 = [&](size_t at) {
            return static_cast<int32_t>(
                static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                static_cast<uint8_t>(bytes[at + 2]) << 16 |
                static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
        };
        EXPECT_EQ(le32(18), 16) << path;
        // The height is compared after abs because a negative height marks rows stored top-down.
        EXPECT_EQ(std::abs(le32(22)), 16) << path;
    }
    // Every image index points into the list.
    for (const auto& [handle, object] : builder.objects) {
        // An index that is not set can be negative and still passes this check; only indexes at or
        // past the list's end fail.
        EXPECT_LT(object.item.image, static_cast<int>(builder.imageFiles.size()));
        EXPECT_LT(object.button.image, static_cast<int>(builder.imageFiles.size()));
    }
}

}  // namespace
}  // namespace evo2
