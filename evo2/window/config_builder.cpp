/*
 * Builds the configured menus, toolbar and image lists as Qt objects owned by the main window, and
 * gives each one back as an opaque UiHandle. A handle is the address of the object's QObject part,
 * so every Add call turns it back with ObjectOf and checks the real type with qobject_cast. Each
 * menu, menu bar and toolbar carries its image list's handle in the "evoImages" property, and
 * every submenu made under it takes that property too. Image lists live in imageLists_, so their
 * handles stay valid for the builder's lifetime. Clicks on items with an action code go to
 * onAction_.
 */
#include "evo2/window/config_builder.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>
#include <QVariant>

#include "evo2/editor/bookmarks.h"
#include "evo2/window/menu_painters.h"

namespace evo2 {

namespace {

constexpr const char* kImagesProperty = "evoImages";
constexpr const char* kActionProperty = "evoAction";

// Casting to QObject* first makes the handle the QObject subobject's address even for multiply
// inherited types, which is the address ObjectOf's reinterpret_cast expects back.
template <typename T>
UiHandle Handle(T* object) {
    return reinterpret_cast<UiHandle>(static_cast<QObject*>(object));
}

QObject* ObjectOf(UiHandle handle) {
    return reinterpret_cast<QObject*>(handle);
}

// The bookmarks menu item of the configuration, filled by BuildBookmarkMenu.
class BookmarkMenu : public BookmarkMenuHooks {
  public:
    // The callbacks are copied into each entry's connection, so entries keep working after this
    // short-lived object is gone. Connections use owner as their context and end with it.
    BookmarkMenu(QObject& owner, QMenu* menu, std::function<QMenu*(QMenu*)> newMenu,
                 std::function<void(uint16_t)> onAction, std::function<void(uint32_t)> onBookmark)
        : owner_(owner),
          menu_(menu),
          newMenu_(std::move(newMenu)),
          onAction_(std::move(onAction)),
          onBookmark_(std::move(onBookmark)) {}

    bool HasMenu() const override { return menu_ != nullptr; }
    void Clear() override { menu_->clear(); }
    void AddAction(const std::string& caption, uint16_t action) override {
        QAction* item = menu_->addAction(QString::fromStdString(caption));
        QObject::connect(item, &QAction::triggered, &owner_,
                         [onAction = onAction_, action] { onAction(action); });
    }
    void AddSeparator() override { menu_->addSeparator(); }
    void AddGroup(const std::string& caption) override {
        // Bookmarks that follow go into the group opened most recently.
        group_ = newMenu_(menu_);
        group_->setTitle(QString::fromStdString(caption));
        menu_->addMenu(group_);
    }
    void AddBookmark(const std::string& caption, uint32_t address) override {
        QAction* item = group_->addAction(QString::fromStdString(caption));
        QObject::connect(item, &QAction::triggered, &owner_,
                         [onBookmark = onBookmark_, address] { onBookmark(address); });
    }

  private:
    QObject& owner_;
    QMenu* menu_;
    std::function<QMenu*(QMenu*)> newMenu_;
    std::function<void(uint16_t)> onAction_;
    std::function<void(uint32_t)> onBookmark_;
    QMenu* group_ = nullptr;
};

}  // namespace

// A negative or too large index gives an empty QIcon, so an item with image -1 simply shows no
// icon.
struct QtConfigBuilder::ImageList {
    std::vector<QIcon> icons;
    QIcon Icon(int index) const {
        return index >= 0 && static_cast<size_t>(index) < icons.size() ? icons[index] : QIcon();
    }
};

QtConfigBuilder::QtConfigBuilder(QMainWindow& window, std::function<void(uint16_t)> onAction)
    : window_(window), onAction_(std::move(onAction)) {}

QtConfigBuilder::~QtConfigBuilder() = default;

// A QAction with no evoAction property reads as code 0 and gets no shortcut. The tab check keeps a
// second call from appending the key text twice. Only items from AddMenuItem with a nonzero action
// carry the property, so toolbar buttons and bookmark entries never show a key.
void QtConfigBuilder::ShowShortcuts(const TCustomKeys& keys) {
    for (QAction* action : window_.findChildren<QAction*>()) {
        const uint16_t code = action->property(kActionProperty).toUInt();
        const std::vector<uint32_t> bound = code ? keys.KeysOf(code) : std::vector<uint32_t>{};
        if (!bound.empty() && !action->text().contains(QChar('\t')))
            action->setText(action->text() + QChar('\t') +
                            QString::fromStdString(KeyText(bound.front())));
    }
}

void QtConfigBuilder::FillBookmarkMenu(UiHandle item, platform::KeyValueStore& store,
                                       std::string_view fileName,
                                       std::function<void(uint32_t)> onBookmark) {
    // A zero handle or a non-menu object gives a null menu, which the hooks report through
    // HasMenu.
    QMenu* menu = item ? qobject_cast<QMenu*>(ObjectOf(item)) : nullptr;
    BookmarkMenu hooks(
        window_, menu,
        [this](QMenu* parent) {
            // Group submenus inherit the image list of the menu they are created under.
            return NewMenu(parent, parent->property(kImagesProperty).value<quintptr>());
        },
        onAction_, std::move(onBookmark));
    BuildBookmarkMenu(store, hooks, fileName);
}

QMenu* QtConfigBuilder::NewMenu(QWidget* parent, UiHandle images) {
    auto* menu = new QMenu(parent);
    menu->setStyle(MenuStyle::Instance());
    // The handle is stored as a plain integer; ImagesOf reads it back, and 0 means no image list.
    menu->setProperty(kImagesProperty, QVariant::fromValue<quintptr>(images));
    return menu;
}

namespace {

// Returns null when the object has no image list, and callers then set no icon.
QtConfigBuilder::ImageList* ImagesOf(QObject* object) {
    return reinterpret_cast<QtConfigBuilder::ImageList*>(
        object->property(kImagesProperty).value<quintptr>());
}

}  // namespace

UiHandle QtConfigBuilder::NewMainMenu(bool isMenuBar, UiHandle images) {
    // The bar is a child of the window even when it is not used as the menu bar. A hidden bar
    // keeps its menus and actions in the window's object tree, so ShowShortcuts still finds them.
    auto* bar = new QMenuBar(&window_);
    bar->setProperty(kImagesProperty, QVariant::fromValue<quintptr>(images));
    if (isMenuBar)
        window_.setMenuBar(bar);
    else
        bar->hide();
    return Handle(bar);
}

UiHandle QtConfigBuilder::NewEditorMenu(UiHandle images) {
    // The menu is kept so EditorMenu can return it; a second call replaces the stored pointer.
    editorMenu_ = NewMenu(&window_, images);
    return Handle(editorMenu_);
}

UiHandle QtConfigBuilder::AddTopMenu(UiHandle mainMenu, const MenuItemSpec& item) {
    return AddSubmenu(mainMenu, item);
}

UiHandle QtConfigBuilder::AddSubmenu(UiHandle menu, const MenuItemSpec& item) {
    QObject* holder = ObjectOf(menu);
    if (!holder) return 0;
    const UiHandle images = holder->property(kImagesProperty).value<quintptr>();
    // The submenu is parented to the window and then attached to the holder. It is attached only
    // when the holder is a menu bar or a menu.
    QMenu* sub = NewMenu(&window_, images);
    sub->setTitle(QString::fromStdString(item.caption));
    sub->setEnabled(!item.disabled);
    if (const ImageList* list = ImagesOf(holder)) sub->setIcon(list->Icon(item.image));
    if (auto* bar = qobject_cast<QMenuBar*>(holder))
        bar->addMenu(sub);
    else if (auto* parent = qobject_cast<QMenu*>(holder))
        parent->addMenu(sub);
    return Handle(sub);
}

UiHandle QtConfigBuilder::AddMenuItem(UiHandle menu, const MenuItemSpec& item) {
    auto* parent = qobject_cast<QMenu*>(ObjectOf(menu));
    if (!parent) return 0;
    const QString caption = QString::fromStdString(item.caption);
    // A shaded entry is a banner: it gets no icon, enabled state or action.
    if (item.shaded) {
        auto* banner = new ShadedMenuAction(caption, parent);
        parent->addAction(banner);
        return Handle(banner);
    }
    QAction* action = parent->addAction(caption);
    if (const ImageList* list = ImagesOf(parent)) action->setIcon(list->Icon(item.image));
    action->setEnabled(!item.disabled);
    if (item.action != 0) {
        const uint16_t code = item.action;
        action->setProperty(kActionProperty, code);
        // The window is the connection's context, so the lambda's captured this is not called
        // after the window is destroyed.
        QObject::connect(action, &QAction::triggered, &window_, [this, code] { onAction_(code); });
    }
    return Handle(action);
}

UiHandle QtConfigBuilder::AddSeparator(UiHandle menu) {
    auto* parent = qobject_cast<QMenu*>(ObjectOf(menu));
    return parent ? Handle(parent->addSeparator()) : 0;
}

UiHandle QtConfigBuilder::AddBookmarksItem(UiHandle menu) {
    auto* parent = qobject_cast<QMenu*>(ObjectOf(menu));
    if (!parent) return 0;
    QMenu* bookmarks = NewMenu(&window_, parent->property(kImagesProperty).value<quintptr>());
    bookmarks->setTitle(QStringLiteral("Bookmarks"));
    parent->addMenu(bookmarks);
    return Handle(bookmarks);
}

UiHandle QtConfigBuilder::NewToolbar(bool, int height, UiHandle images) {
    // The toolbar stays hidden and off the window's toolbar areas until ShowToolbar; a height of 0
    // or less leaves the default minimum.
    auto* bar = new QToolBar(QStringLiteral("Toolbar"), &window_);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    if (height > 0) bar->setMinimumHeight(height);
    bar->setProperty(kImagesProperty, QVariant::fromValue<quintptr>(images));
    bar->hide();
    return Handle(bar);
}

UiHandle QtConfigBuilder::AddButton(UiHandle toolbar, const ButtonSpec& button, UiHandle before) {
    auto* bar = qobject_cast<QToolBar*>(ObjectOf(toolbar));
    if (!bar) return 0;
    auto* action = new QAction(QString::fromStdString(button.hint), bar);
    if (const ImageList* list = ImagesOf(bar)) action->setIcon(list->Icon(button.image));
    // The hint is always the action text; the tooltip is left empty unless showHint is set.
    action->setToolTip(button.showHint ? QString::fromStdString(button.hint) : QString());
    action->setEnabled(!button.disabled);
    if (button.action != 0) {
        const uint16_t code = button.action;
        QObject::connect(action, &QAction::triggered, &window_, [this, code] { onAction_(code); });
    }
    // A zero or non-action before handle gives nullptr, and insertAction then appends at the end.
    bar->insertAction(qobject_cast<QAction*>(ObjectOf(before)), action);
    return Handle(action);
}

UiHandle QtConfigBuilder::AddDivider(UiHandle toolbar, UiHandle before) {
    auto* bar = qobject_cast<QToolBar*>(ObjectOf(toolbar));
    if (!bar) return 0;
    return Handle(bar->insertSeparator(qobject_cast<QAction*>(ObjectOf(before))));
}

void QtConfigBuilder::ShowToolbar(UiHandle toolbar) {
    auto* bar = qobject_cast<QToolBar*>(ObjectOf(toolbar));
    if (!bar) return;
    // ToolBar() returns the toolbar shown most recently.
    toolBar_ = bar;
    window_.addToolBar(Qt::TopToolBarArea, bar);
    bar->show();
}

UiHandle QtConfigBuilder::NewImageList() {
    imageLists_.push_back(std::make_unique<ImageList>());
    // Each list sits behind a unique_ptr, so its address, which is the handle, stays the same as
    // the vector grows.
    return reinterpret_cast<UiHandle>(imageLists_.back().get());
}

bool QtConfigBuilder::AddImage(UiHandle imageList, const std::string& path) {
    auto* list = reinterpret_cast<ImageList*>(imageList);
    QImage image(QString::fromStdString(path));
    // A path that does not load gives a null image and false, with nothing added.
    if (!list || image.isNull()) return false;
    // ARGB32 makes every pixel one QRgb, so a scan line can be read as a QRgb array below.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The top-left pixel's colour is the transparent one.
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
    }
    list->icons.push_back(QIcon(QPixmap::fromImage(image)));
    return true;
}

}  // namespace evo2
