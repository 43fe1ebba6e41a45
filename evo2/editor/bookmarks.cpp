/*
 * Keeps bookmarks in a key-value store under a per-file key made from the file name, with one
 * subkey per group whose values map address text to a name. OpenBookmarkKey creates the path on
 * the way down. Saving uses it, and so does BookmarkReader, whose step-by-step walks feed
 * BuildBookmarkMenu. BookmarkManager builds the same paths without creating keys and serves the
 * manager dialog.
 */
#include "evo2/editor/bookmarks.h"

#include <algorithm>

#include "base/hex.h"
#include "evo2/config/action_codes.h"

namespace evo2 {

namespace {

bool IsAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string Join(std::string_view path, std::string_view name) {
    std::string joined(path);
    joined += '\\';
    joined += name;
    return joined;
}

// Names to take from the back, so the first comes first.
std::vector<std::string> Pending(std::vector<std::string> names) {
    std::reverse(names.begin(), names.end());
    return names;
}

}  // namespace

std::string SanitizeKeyName(std::string_view fileName) {
    std::string key(fileName);
    // The loop stops before the last character, which is kept as it is: "x.y!" gives "x_y!".
    for (size_t i = 0; i + 1 < key.size(); ++i)
        if (!IsAlnum(key[i])) key[i] = '_';
    return key;
}

std::optional<std::string> OpenBookmarkKey(platform::KeyValueStore& store,
                                           std::string_view fileName, std::string_view group) {
    std::string path = kBookmarksKey;
    if (!store.CreateKey(path)) return std::nullopt;
    const std::string key = SanitizeKeyName(fileName);
    // An empty file key yields the bookmarks root itself, and no group is appended.
    if (key.empty()) return path;
    path = Join(path, key);
    if (!store.CreateKey(path)) return std::nullopt;
    if (group.empty()) return path;
    path = Join(path, group);
    if (!store.CreateKey(path)) return std::nullopt;
    return path;
}

bool SaveBookmark(platform::KeyValueStore& store, std::string_view fileName, std::string_view group,
                  std::string_view addressText, std::string_view name) {
    std::optional<std::string> key = OpenBookmarkKey(store, fileName, group);
    return key && store.WriteString(*key, addressText, name);
}

std::optional<uint32_t> ParseBookmarkAddress(std::string_view text) {
    // More than eight digits cannot fit 32 bits.
    if (text.size() > 8) return std::nullopt;
    return base::ParseHexDigits(text);
}

std::string BookmarkReader::NextBookmarkGroup(std::string_view fileName, bool first) {
    if (first) {
        groups_.clear();
        // An empty group makes the key the file's own key, whose subkeys are the groups.
        if (std::optional<std::string> key = OpenBookmarkKey(store_, fileName, {}))
            groups_ = Pending(store_.SubKeys(*key));
    }
    if (groups_.empty()) return {};
    std::string group = std::move(groups_.back());
    groups_.pop_back();
    return group;
}

const Bookmark* BookmarkReader::NextBookmark(std::string_view fileName, std::string_view group,
                                             bool first) {
    std::optional<std::string> key;
    if (first) {
        names_.clear();
        key = OpenBookmarkKey(store_, fileName, group);
        if (key) names_ = Pending(store_.ValueNames(*key));
    } else if (!names_.empty()) {
        key = OpenBookmarkKey(store_, fileName, group);
    }
    if (!key || names_.empty()) {
        names_.clear();
        return nullptr;
    }
    bookmark_.AddressText = std::move(names_.back());
    names_.pop_back();
    std::optional<std::string> label = store_.ReadString(*key, bookmark_.AddressText);
    std::optional<uint32_t> address = ParseBookmarkAddress(bookmark_.AddressText);
    // A value that cannot be read or a name that is not hex clears the pending names, ending the
    // group early.
    if (!label || !address) {
        names_.clear();
        return nullptr;
    }
    bookmark_.Label = std::move(*label);
    bookmark_.Address = *address;
    return &bookmark_;
}

void BuildBookmarkMenu(platform::KeyValueStore& store, BookmarkMenuHooks& hooks,
                       std::string_view fileName) {
    if (!hooks.HasMenu()) return;
    hooks.Clear();
    hooks.AddAction("Set", FUNC_BM_SET);
    hooks.AddAction("Manage", FUNC_BM_MANAGE);
    hooks.AddSeparator();
    BookmarkReader reader(store);
    for (std::string group = reader.NextBookmarkGroup(fileName, true); !group.empty();
         group = reader.NextBookmarkGroup(fileName, false)) {
        // The first bookmark is fetched before AddGroup, so a group with no readable bookmark gets
        // no submenu.
        const Bookmark* b = reader.NextBookmark(fileName, group, true);
        if (!b) continue;
        hooks.AddGroup(group);
        for (; b; b = reader.NextBookmark(fileName, group, false))
            hooks.AddBookmark(b->AddressText + " : " + b->Label, b->Address);
    }
}

// Creates no keys, unlike OpenBookmarkKey.
std::string BookmarkManager::GroupPath(std::string_view group) const {
    std::string path = Join(kBookmarksKey, SanitizeKeyName(fileName_));
    return group.empty() ? path : Join(path, group);
}

std::vector<BookmarkEntry> BookmarkManager::Entries() const {
    std::vector<BookmarkEntry> entries;
    // An empty file key would point the paths at the root itself, so nothing is listed.
    if (SanitizeKeyName(fileName_).empty()) return entries;
    for (const std::string& group : store_.SubKeys(GroupPath({}))) {
        const std::string path = GroupPath(group);
        for (const std::string& name : store_.ValueNames(path))
            entries.push_back({group, name, store_.ReadString(path, name).value_or(std::string()),
                               ParseBookmarkAddress(name)});
    }
    return entries;
}

bool BookmarkManager::Rename(const BookmarkEntry& entry, std::string_view name) {
    // Overwrites the value under the same address text.
    return store_.WriteString(GroupPath(entry.group), entry.addressText, name);
}

bool BookmarkManager::Delete(const BookmarkEntry& entry) {
    const std::string path = GroupPath(entry.group);
    if (!store_.DeleteValue(path, entry.addressText)) return false;
    // The key is deleted only when it has neither values nor subkeys left. For an empty group the
    // path is the file's key, which is cleaned up in the same way.
    if (store_.ValueNames(path).empty() && store_.SubKeys(path).empty())
        return store_.DeleteKey(path);
    return true;
}

}  // namespace evo2
