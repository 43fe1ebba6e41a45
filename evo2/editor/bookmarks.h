// Bookmarks: named addresses of one executable, kept in groups under
// "\Software\EVO\Bookmarks\<file key>\<group>" of the per-user store, the
// value name being the address as typed and the data the bookmark's name.
// The bookmarks menu is rebuilt from them whenever a document is loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_value_store.h"

namespace evo2 {

constexpr const char* kBookmarksKey = "\\Software\\EVO\\Bookmarks";

// Every character but the last that is not an ASCII letter or digit becomes
// "_": D:\Tools\app.exe gives D__Tools_app_exe.
std::string SanitizeKeyName(std::string_view fileName);

// Opens (creating what is missing) the bookmarks key, the file's key below it
// (unless the file name gives an empty key) and the group below that (unless
// the group is empty). Gives the path of the innermost key; nullopt when a
// key cannot be created.
std::optional<std::string> OpenBookmarkKey(platform::KeyValueStore& store,
                                           std::string_view fileName, std::string_view group);

// Sets the value named by the address text to the name, replacing one of the
// same name. False when the store refuses.
bool SaveBookmark(platform::KeyValueStore& store, std::string_view fileName, std::string_view group,
                  std::string_view addressText, std::string_view name);

// One to eight hexadecimal digits; nullopt for anything else.
std::optional<uint32_t> ParseBookmarkAddress(std::string_view text);

struct Bookmark {
    std::string AddressText;  // the value name
    std::string Label;        // the value data
    uint32_t Address = 0;     // AddressText read as hexadecimal
};

// The walks over a file's groups and a group's bookmarks, each keeping the
// names still to come between calls, as the menu builder uses them.
class BookmarkReader {
  public:
    explicit BookmarkReader(platform::KeyValueStore& store) : store_(store) {}

    // first: reads the file's group names afresh. Empty when no more are left.
    std::string NextBookmarkGroup(std::string_view fileName, bool first);
    // first: reads the group's value names afresh. Null when no more are left
    // or at an address that is not hexadecimal, which ends the group. The
    // bookmark stays valid until the next call.
    const Bookmark* NextBookmark(std::string_view fileName, std::string_view group, bool first);

  private:
    platform::KeyValueStore& store_;
    std::vector<std::string> groups_;  // pending, in reverse order
    std::vector<std::string> names_;   // pending, in reverse order
    Bookmark bookmark_;
};

// What the bookmarks menu builder needs from the window's menu.
class BookmarkMenuHooks {
  public:
    virtual ~BookmarkMenuHooks() = default;
    // False when there is no bookmarks menu item.
    virtual bool HasMenu() const = 0;
    virtual void Clear() = 0;
    // "Set" and "Manage" with the action code as tag.
    virtual void AddAction(const std::string& caption, uint16_t action) = 0;
    virtual void AddSeparator() = 0;
    virtual void AddGroup(const std::string& caption) = 0;
    // An entry of the group added last; choosing it shows `address`.
    virtual void AddBookmark(const std::string& caption, uint32_t address) = 0;
};

// Set, Manage, a separator, and one submenu per group that has bookmarks,
// each entry captioned "ADDRESS : NAME".
void BuildBookmarkMenu(platform::KeyValueStore& store, BookmarkMenuHooks& hooks,
                       std::string_view fileName);

// The bookmark manager's view of one file: every value of every group (the
// address as stored, also when it is not hexadecimal, so it can be removed).
struct BookmarkEntry {
    std::string group;
    std::string addressText;
    std::string label;
    std::optional<uint32_t> address;
    bool operator==(const BookmarkEntry&) const = default;
};

class BookmarkManager {
  public:
    BookmarkManager(platform::KeyValueStore& store, std::string fileName)
        : store_(store), fileName_(std::move(fileName)) {}

    // Groups in store order, each group's values in store order.
    std::vector<BookmarkEntry> Entries() const;
    bool Rename(const BookmarkEntry& entry, std::string_view name);
    // Removes the value, and its group when nothing is left in it.
    bool Delete(const BookmarkEntry& entry);

  private:
    std::string GroupPath(std::string_view group) const;

    platform::KeyValueStore& store_;
    std::string fileName_;
};

}  // namespace evo2
