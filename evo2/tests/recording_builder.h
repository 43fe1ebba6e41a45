// A ConfigBuilder that makes nothing but a readable trace of its calls and
// a model of what a toolkit would hold: menu trees and toolbar order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "evo2/config/config_file.h"

namespace evo2::testing {

// Each override makes a handle through Make, links it under its parent in objects and adds one
// line to trace; tests read the result through Trace, Texts and Walk.
class RecordingBuilder : public ConfigBuilder {
  public:
    // One per handle; only the fields that fit kind are filled.
    struct Object {
        std::string kind;  // mainmenu, editormenu, top, submenu, item, separator, bookmarks,
                           // toolbar, button, divider, imagelist
        MenuItemSpec item;
        ButtonSpec button;
        // Image list handle given to a menu or toolbar, 0 for none.
        UiHandle images = 0;
        // An image list gets a 0 per added image, so its size counts the images.
        std::vector<UiHandle> children;  // menu entries, or buttons in display order
    };

    // One line per builder call, in call order.
    std::vector<std::string> trace;
    // Keyed by handle; handles start at 1, so 0 means no object.
    std::map<UiHandle, Object> objects;
    // Set by the last main menu made as a bar.
    UiHandle menuBar = 0;
    UiHandle shownToolbar = 0;
    std::vector<std::string> imageFiles;
    bool checkImageFiles = false;  // AddImage fails for a file that does not exist

    UiHandle NewMainMenu(bool isMenuBar, UiHandle images) override {
        UiHandle h = Make("mainmenu");
        objects[h].images = images;
        if (isMenuBar) menuBar = h;
        Log("mainmenu " + Id(h) + (isMenuBar ? " bar" : "") + " images=" + Id(images));
        return h;
    }
    UiHandle NewEditorMenu(UiHandle images) override {
        UiHandle h = Make("editormenu");
        objects[h].images = images;
        Log("editormenu " + Id(h) + " images=" + Id(images));
        return h;
    }
    UiHandle AddTopMenu(UiHandle mainMenu, const MenuItemSpec& item) override {
        return Entry("top", mainMenu, item);
    }
    UiHandle AddSubmenu(UiHandle menu, const MenuItemSpec& item) override {
        return Entry("submenu", menu, item);
    }
    UiHandle AddMenuItem(UiHandle menu, const MenuItemSpec& item) override {
        return Entry("item", menu, item);
    }
    UiHandle AddSeparator(UiHandle menu) override { return Entry("separator", menu, {}); }
    UiHandle AddBookmarksItem(UiHandle menu) override {
        MenuItemSpec item;
        item.caption = "Bookmarks";
        return Entry("bookmarks", menu, item);
    }
    UiHandle NewToolbar(bool flat, int height, UiHandle images) override {
        UiHandle h = Make("toolbar");
        objects[h].images = images;
        Log("toolbar " + Id(h) + (flat ? " flat" : "") + " height=" + std::to_string(height) +
            " images=" + Id(images));
        return h;
    }
    // The new button goes before `before` in the toolbar's display order.
    UiHandle AddButton(UiHandle toolbar, const ButtonSpec& button, UiHandle before) override {
        UiHandle h = Place("button", toolbar, before);
        objects[h].button = button;
        Log("button " + Id(h) + " on " + Id(toolbar) + " before " + Id(before) + " \"" +
            button.hint + "\"" + (button.showHint ? " hint" : "") +
            (button.disabled ? " disabled" : "") + Action(button.action) + Image(button.image));
        return h;
    }
    UiHandle AddDivider(UiHandle toolbar, UiHandle before) override {
        UiHandle h = Place("divider", toolbar, before);
        Log("divider " + Id(h) + " on " + Id(toolbar) + " before " + Id(before));
        return h;
    }
    void ShowToolbar(UiHandle toolbar) override {
        shownToolbar = toolbar;
        Log("show " + Id(toolbar));
    }
    UiHandle NewImageList() override {
        UiHandle h = Make("imagelist");
        Log("imagelist " + Id(h));
        return h;
    }
    bool AddImage(UiHandle list, const std::string& path) override {
        Log("image " + Id(list) + " " + path);
        // The call is traced even when it fails; a refused file is neither recorded nor counted.
        if (checkImageFiles && !std::filesystem::is_regular_file(path)) return false;
        imageFiles.push_back(path);
        objects[list].children.push_back(0);
        return true;
    }

    std::string Trace() const {
        std::string all;
        for (const auto& line : trace) all += line + "\n";
        return all;
    }
    // Captions of a menu's entries, or hints of a toolbar's buttons ("|" for
    // a divider), in display order.
    std::vector<std::string> Texts(UiHandle parent) const {
        std::vector<std::string> texts;
        for (UiHandle child : objects.at(parent).children) {
            const Object& o = objects.at(child);
            texts.push_back(o.kind == "divider"     ? "|"
                            : o.kind == "button"    ? o.button.hint
                            : o.kind == "separator" ? "-"
                                                    : o.item.caption);
        }
        return texts;
    }
    // Every entry under a menu, depth first.
    void Walk(UiHandle menu, std::vector<const Object*>& out) const {
        // Recurses into every child, so submenu entries follow their submenu directly.
        for (UiHandle child : objects.at(menu).children) {
            out.push_back(&objects.at(child));
            Walk(child, out);
        }
    }

  private:
    UiHandle Make(const std::string& kind) {
        // Each Make adds exactly one entry, so handles run 1, 2, 3 as long as every entry comes
        // from Make.
        UiHandle h = objects.size() + 1;
        objects[h].kind = kind;
        return h;
    }
    UiHandle Entry(const std::string& kind, UiHandle menu, const MenuItemSpec& item) {
        UiHandle h = Make(kind);
        objects[h].item = item;
        // at throws when the parent menu was never made, so a bad handle cannot create an empty
        // parent.
        objects.at(menu).children.push_back(h);
        std::string line = kind + " " + Id(h) + " in " + Id(menu);
        // Separators carry no caption in the trace.
        if (kind != "separator") line += " \"" + item.caption + "\"";
        if (item.disabled) line += " disabled";
        if (item.shaded) line += " shaded";
        Log(line + Action(item.action) + Image(item.image));
        return h;
    }
    UiHandle Place(const std::string& kind, UiHandle toolbar, UiHandle before) {
        UiHandle h = Make(kind);
        auto& order = objects.at(toolbar).children;
        // When `before` is not among the toolbar's children, such as 0, find returns end and the
        // item is appended.
        order.insert(std::find(order.begin(), order.end(), before), h);
        return h;
    }
    static std::string Id(UiHandle h) {
        std::string id = "#";  // appended, not concatenated: GCC 12 warns on the temporary
        // Handles print as "#N", e.g. "#3".
        id += std::to_string(h);
        return id;
    }
    static std::string Action(uint16_t action) {
        // Action 0 means none and adds nothing to the line.
        return action ? " action=" + std::string(ActionName(action)) : "";
    }
    static std::string Image(int image) {
        std::string text;
        // A negative image index means no image.
        if (image >= 0) {
            text = " image=";
            text += std::to_string(image);
        }
        return text;
    }
    void Log(std::string line) { trace.push_back(std::move(line)); }
};

}  // namespace evo2::testing
