// Bookmarks through the in-memory store: key names, saving and replacing,
// the group and bookmark walks, the menu built from them, and the manager.
#include "evo2/editor/bookmarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using evo2::Bookmark;
using evo2::BookmarkEntry;

// The expected key is the bookmarks root plus the file name with its drive colon, backslashes and
// dot each turned into '_'.
const std::string kApp = "D:\\Tools\\app.exe";
const std::string kAppKey = "\\Software\\EVO\\Bookmarks\\D__Tools_app_exe";

// Going by these cases, letters and digits are kept and any other byte before the last becomes
// '_', including each byte of a multi-byte character. The last byte is always kept as it stands:
// '>', '.' and 0xA9 all survive at the end. Empty and one-character names are unchanged.
TEST(SanitizeKeyName, ReplacesAllButTheLastCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"D:\\Tools\\app.exe", "D__Tools_app_exe"},
        {"<Internal>", "_Internal>"},
        {"/home/u/a b.dll", "_home_u_a_b_dll"},
        {"app.exe.", "app_exe."},
        {"caf\xC3\xA9.exe\xA9", "caf___exe\xA9"},
        {"x", "x"},
        {"", ""},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(evo2::SanitizeKeyName(name), key) << name;
}

// A bookmark is a value named by its address text that holds the label. Saving the same address in
// the same group overwrites that value instead of adding a second one.
TEST(SaveBookmark, StoresTheNameUnderFileAndGroupAndReplacesBySameAddress) {
    platform::MemoryKeyValueStore store;
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "Default", "00401000", "L_00401000"));
    EXPECT_EQ(store.ReadString(kAppKey + "\\Default", "00401000"), "L_00401000");
    // Same address and group: the name is replaced.
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "Default", "00401000", "main"));
    EXPECT_EQ(store.ValueNames(kAppKey + "\\Default"), std::vector<std::string>{"00401000"});
    EXPECT_EQ(store.ReadString(kAppKey + "\\Default", "00401000"), "main");
    // Another group lists the address too.
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "Calls", "00401000", "entry"));
    EXPECT_EQ(store.SubKeys(kAppKey), (std::vector<std::string>{"Calls", "Default"}));
    // No group: straight under the file's key.
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "", "00402000", "loose"));
    EXPECT_EQ(store.ReadString(kAppKey, "00402000"), "loose");
    // An image built in memory.
    ASSERT_TRUE(evo2::SaveBookmark(store, "<Internal>", "Default", "00401000", "x"));
    EXPECT_TRUE(store.KeyExists("\\Software\\EVO\\Bookmarks\\_Internal>\\Default"));
}

// The file's key is created even when the call is only for reading. With an empty file name, the
// root path comes back and the group is not appended.
TEST(OpenBookmarkKey, CreatesTheKeysAlsoForReading) {
    platform::MemoryKeyValueStore store;
    EXPECT_EQ(evo2::OpenBookmarkKey(store, kApp, ""), kAppKey);
    EXPECT_TRUE(store.KeyExists(kAppKey));
    EXPECT_EQ(evo2::OpenBookmarkKey(store, "", "Default"), "\\Software\\EVO\\Bookmarks");
}

// Refuses every change.
class ReadOnlyStore : public platform::MemoryKeyValueStore {
  public:
    bool CreateKey(std::string_view) override { return false; }
    bool WriteString(std::string_view, std::string_view, std::string_view) override {
        return false;
    }
};

// The walk's first call returning "" is what ends a group walk, so a refused save leaves the walk
// empty.
TEST(SaveBookmark, FailsWhenTheStoreRefuses) {
    ReadOnlyStore store;
    EXPECT_FALSE(evo2::SaveBookmark(store, kApp, "Default", "00401000", "x"));
    evo2::BookmarkReader reader(store);
    EXPECT_EQ(reader.NextBookmarkGroup(kApp, true), "");
}

// Everything the walks give, "group: ADDRESS=label" per bookmark.
std::vector<std::string> Walk(platform::KeyValueStore& store, const std::string& file) {
    std::vector<std::string> seen;
    evo2::BookmarkReader groups(store), marks(store);
    for (std::string g = groups.NextBookmarkGroup(file, true); !g.empty();
         g = groups.NextBookmarkGroup(file, false)) {
        seen.push_back(g + ":");
        for (const Bookmark* b = marks.NextBookmark(file, g, true); b;
             b = marks.NextBookmark(file, g, false)) {
            char address[16];
            std::snprintf(address, sizeof address, "%X", b->Address);
            seen.push_back(" " + b->AddressText + "=" + b->Label + " @" + address);
        }
    }
    return seen;
}

// The saves come in the order beta, Alpha, Alpha, Alpha, gamma, empty, yet the walk gives Alpha,
// beta, empty, gamma, the store's own order. Alpha's values come as 00401000, 00402XYZ, 00403000.
// The walk stops at the unparsable one, so a3 is never reached. "empty" is a group key made with
// no values and is listed with no bookmarks. Lower-case "401abc" parses to 401ABC while its text
// is kept as saved.
TEST(BookmarkReader, GroupsInStoreOrderAndABadAddressEndsItsGroup) {
    platform::MemoryKeyValueStore store;
    for (auto [group, address, name] : {std::tuple{"beta", "00401000", "b1"},
                                        {"Alpha", "00403000", "a3"},
                                        {"Alpha", "00402XYZ", "bad"},
                                        {"Alpha", "00401000", "a1"},
                                        {"gamma", "401abc", "g"},
                                        {"empty", "", ""}})
        if (*address)
            ASSERT_TRUE(evo2::SaveBookmark(store, kApp, group, address, name));
        else
            ASSERT_TRUE(evo2::OpenBookmarkKey(store, kApp, group));
    EXPECT_EQ(Walk(store, kApp),
              (std::vector<std::string>{"Alpha:", " 00401000=a1 @401000",  // 00402XYZ ends Alpha
                                        "beta:", " 00401000=b1 @401000",
                                        "empty:", "gamma:", " 401abc=g @401ABC"}));
    EXPECT_EQ(Walk(store, "other.exe"), std::vector<std::string>{});
    // Up to eight hex digits of either case are accepted. Empty text, nine digits, a 0x prefix, a
    // leading space and a non-hex digit are each rejected.
    EXPECT_EQ(evo2::ParseBookmarkAddress("FFFFFFFF"), 0xFFFFFFFFu);
    for (const char* bad : {"", "123456789", "0x401000", " 401000", "40100G"})
        EXPECT_EQ(evo2::ParseBookmarkAddress(bad), std::nullopt) << bad;
}

// Each hook call is recorded as a line of text. `items` starts as "<old>" so that a build which
// never calls Clear can be told apart.
class RecordingMenu : public evo2::BookmarkMenuHooks {
  public:
    bool HasMenu() const override { return hasMenu; }
    void Clear() override { items = {"<cleared>"}; }
    void AddAction(const std::string& caption, uint16_t action) override {
        items.push_back(caption + " #" + std::to_string(action));
    }
    void AddSeparator() override { items.push_back("-"); }
    void AddGroup(const std::string& caption) override { items.push_back("[" + caption + "]"); }
    void AddBookmark(const std::string& caption, uint32_t address) override {
        items.push_back("  " + caption + " -> " + std::to_string(address));
    }
    bool hasMenu = true;
    std::vector<std::string> items = {"<old>"};
};

// An empty store still gets Set (43), Manage (44) and a separator after the clear. Only groups
// with a parsable bookmark get a submenu, so "Bad" and "Empty" are left out, and so is the
// bookmark stored without a group. The address reaches the hook as a number: 4198400 is 0x401000.
TEST(BuildBookmarkMenu, SetManageSeparatorAndOneSubmenuPerGroupWithBookmarks) {
    platform::MemoryKeyValueStore store;
    RecordingMenu menu;
    evo2::BuildBookmarkMenu(store, menu, kApp);
    EXPECT_EQ(menu.items, (std::vector<std::string>{"<cleared>", "Set #43", "Manage #44", "-"}));

    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "Default", "00401000", "L_00401000"));
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "Default", "00401010", "loop"));
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "Bad", "nothex", "x"));
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "", "00405000", "ungrouped"));
    ASSERT_TRUE(evo2::OpenBookmarkKey(store, kApp, "Empty"));
    evo2::BuildBookmarkMenu(store, menu, kApp);
    EXPECT_EQ(menu.items,
              (std::vector<std::string>{"<cleared>", "Set #43", "Manage #44", "-", "[Default]",
                                        "  00401000 : L_00401000 -> 4198400",
                                        "  00401010 : loop -> 4198416"}));

    // Without a menu, BuildBookmarkMenu calls no hook at all, not even Clear.
    RecordingMenu none;
    none.hasMenu = false;
    evo2::BuildBookmarkMenu(store, none, kApp);
    EXPECT_EQ(none.items, std::vector<std::string>{"<old>"});
}

// Entries lists every value of this file only, including the one whose address does not parse
// (nullopt). The list is ordered by group and then by address text.
TEST(BookmarkManager, ListsEveryValueAndRenamesAndDeletesThroughTheStore) {
    platform::MemoryKeyValueStore store;
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "Default", "00401000", "L_00401000"));
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "Default", "nothex", "odd"));
    ASSERT_TRUE(evo2::SaveBookmark(store, kApp, "Calls", "00402000", "call"));
    ASSERT_TRUE(evo2::SaveBookmark(store, "other.exe", "Default", "00409000", "elsewhere"));
    evo2::BookmarkManager manager(store, kApp);
    std::vector<BookmarkEntry> entries = manager.Entries();
    ASSERT_EQ(entries, (std::vector<BookmarkEntry>{{"Calls", "00402000", "call", 0x402000},
                                                   {"Default", "00401000", "L_00401000", 0x401000},
                                                   {"Default", "nothex", "odd", std::nullopt}}));
    // Rename rewrites the label of the same value, so the address name stays 00401000.
    ASSERT_TRUE(manager.Rename(entries[1], "start"));
    EXPECT_EQ(store.ReadString(kAppKey + "\\Default", "00401000"), "start");
    // The bad one can go too; the group stays while it holds a bookmark.
    ASSERT_TRUE(manager.Delete(entries[2]));
    EXPECT_TRUE(store.KeyExists(kAppKey + "\\Default"));
    // The last bookmark of a group takes the group with it.
    ASSERT_TRUE(manager.Delete(entries[0]));
    EXPECT_FALSE(store.KeyExists(kAppKey + "\\Calls"));
    EXPECT_EQ(manager.Entries(),
              (std::vector<BookmarkEntry>{{"Default", "00401000", "start", 0x401000}}));
    // The other file's bookmark is untouched by the deletes made through this file's manager.
    EXPECT_EQ(evo2::BookmarkManager(store, "other.exe").Entries().size(), 1u);
}

}  // namespace
