// A per-user tree of keys holding named string values, as the registry's
// current-user root keeps them. Key paths are written as in the registry
// ("\Software\EVO\Scripts"); empty parts are ignored, so "\" is the root.
// The desktop store is platform::Registry; MemoryKeyValueStore serves tests
// and headless use.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class KeyValueStore {
  public:
    virtual ~KeyValueStore() = default;

    // Key names compare without regard to ASCII case and keep the spelling
    // they were created with; value names compare exactly (they are often
    // file paths, which differ by case here).
    virtual bool KeyExists(std::string_view path) const = 0;
    virtual bool CreateKey(std::string_view path) = 0;  // with missing parents
    virtual bool DeleteKey(std::string_view path) = 0;  // with its subkeys and values; not the root

    // Case-insensitive alphabetical order, ties broken by the bytes
    // (SortKeyNames). Empty for a missing key.
    virtual std::vector<std::string> SubKeys(std::string_view path) const = 0;
    virtual std::vector<std::string> ValueNames(std::string_view path) const = 0;

    virtual std::optional<std::string> ReadString(std::string_view path,
                                                  std::string_view name) const = 0;
    // The key must exist. False when it does not or the store cannot be written.
    virtual bool WriteString(std::string_view path, std::string_view name,
                             std::string_view data) = 0;
    virtual bool DeleteValue(std::string_view path, std::string_view name) = 0;

    // False when the store exists but cannot be read.
    virtual bool Ok() const = 0;
};

// The non-empty parts of a key path.
std::vector<std::string> SplitKeyPath(std::string_view path);
// A key name as it compares: ASCII letters in lower case, other bytes kept.
std::string FoldKeyName(std::string_view name);
// The enumeration order of both key and value names.
void SortKeyNames(std::vector<std::string>& names);

class MemoryKeyValueStore : public KeyValueStore {
  public:
    MemoryKeyValueStore();
    ~MemoryKeyValueStore() override;

    bool KeyExists(std::string_view path) const override;
    bool CreateKey(std::string_view path) override;
    bool DeleteKey(std::string_view path) override;
    std::vector<std::string> SubKeys(std::string_view path) const override;
    std::vector<std::string> ValueNames(std::string_view path) const override;
    std::optional<std::string> ReadString(std::string_view path,
                                          std::string_view name) const override;
    bool WriteString(std::string_view path, std::string_view name, std::string_view data) override;
    bool DeleteValue(std::string_view path, std::string_view name) override;
    bool Ok() const override { return true; }

  private:
    struct Key {
        std::string spelling;
        std::map<std::string, Key, std::less<>> subkeys;  // by folded name
        std::map<std::string, std::string, std::less<>> values;
    };
    const Key* Find(std::string_view path) const;
    Key* Find(std::string_view path);

    Key root_;
};

}  // namespace platform
