// The menus, toolbar and image lists evo.cfg describes, made as Qt objects
// for the main window. A click on an entry with an action runs `onAction`.
#pragma once

#include <QMenu>
#include <QToolBar>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "evo2/config/config_file.h"
#include "platform/key_value_store.h"

class QMainWindow;

namespace evo2 {

class QtConfigBuilder : public ConfigBuilder {
  public:
    QtConfigBuilder(QMainWindow& window, std::function<void(uint16_t)> onAction);
    ~QtConfigBuilder() override;

    QMenu* EditorMenu() const { return editorMenu_; }
    QToolBar* ToolBar() const { return toolBar_; }
    // Menu entries show the first key bound to their action.
    void ShowShortcuts(const TCustomKeys& keys);
    // Refills the configured bookmarks item (`item`, 0 when there is none)
    // with the marks of `fileName`; an entry shows its address through
    // `onBookmark`.
    void FillBookmarkMenu(UiHandle item, platform::KeyValueStore& store, std::string_view fileName,
                          std::function<void(uint32_t)> onBookmark);

    UiHandle NewMainMenu(bool isMenuBar, UiHandle images) override;
    UiHandle NewEditorMenu(UiHandle images) override;
    UiHandle AddTopMenu(UiHandle mainMenu, const MenuItemSpec& item) override;
    UiHandle AddSubmenu(UiHandle menu, const MenuItemSpec& item) override;
    UiHandle AddMenuItem(UiHandle menu, const MenuItemSpec& item) override;
    UiHandle AddSeparator(UiHandle menu) override;
    UiHandle AddBookmarksItem(UiHandle menu) override;
    UiHandle NewToolbar(bool flat, int height, UiHandle images) override;
    UiHandle AddButton(UiHandle toolbar, const ButtonSpec& button, UiHandle before) override;
    UiHandle AddDivider(UiHandle toolbar, UiHandle before) override;
    void ShowToolbar(UiHandle toolbar) override;
    UiHandle NewImageList() override;
    bool AddImage(UiHandle imageList, const std::string& path) override;

    struct ImageList;  // the icons of one configured image list

  private:
    QMenu* NewMenu(QWidget* parent, UiHandle images);

    QMainWindow& window_;
    std::function<void(uint16_t)> onAction_;
    std::vector<std::unique_ptr<ImageList>> imageLists_;
    QMenu* editorMenu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
};

}  // namespace evo2
