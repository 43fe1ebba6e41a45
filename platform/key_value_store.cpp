/*
 * Keeps a tree of keys in memory, addressed by backslash-separated paths; key names match
 * case-insensitively on ASCII letters, and each key keeps the spelling it was first created with.
 * Values hang off existing keys and match by their exact name. Listings come out folded-sorted.
 */
#include "platform/key_value_store.h"

#include <algorithm>
#include <utility>

namespace platform {

// Empty parts are dropped, so "a\\\\b\\" gives {"a", "b"} and an empty path gives no parts, which
// Find treats as the root.
std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Only ASCII A–Z are folded; any other byte, UTF-8 included, stays as it is.
std::string FoldKeyName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

void SortKeyNames(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string fa = FoldKeyName(a), fb = FoldKeyName(b);
        // Equal folded names fall back to a raw comparison to keep the order strict: "A" sorts
        // before "a", and "a" before "B".
        return fa != fb ? fa < fb : a < b;
    });
}

MemoryKeyValueStore::MemoryKeyValueStore() = default;
MemoryKeyValueStore::~MemoryKeyValueStore() = default;

const MemoryKeyValueStore::Key* MemoryKeyValueStore::Find(std::string_view path) const {
    const Key* key = &root_;
    for (const auto& part : SplitKeyPath(path)) {
        auto child = key->subkeys.find(FoldKeyName(part));
        if (child == key->subkeys.end()) return nullptr;
        key = &child->second;
    }
    return key;
}

MemoryKeyValueStore::Key* MemoryKeyValueStore::Find(std::string_view path) {
    // The non-const lookup reuses the const one; casting away const is sound because *this is not
    // const here.
    return const_cast<Key*>(std::as_const(*this).Find(path));
}

bool MemoryKeyValueStore::KeyExists(std::string_view path) const {
    return Find(path) != nullptr;
}

bool MemoryKeyValueStore::CreateKey(std::string_view path) {
    Key* key = &root_;
    for (const auto& part : SplitKeyPath(path)) {
        // try_emplace leaves an existing key alone, so its first spelling stays; missing parents
        // along the path are created, and the method always reports success.
        auto [child, added] = key->subkeys.try_emplace(FoldKeyName(part));
        if (added) child->second.spelling = part;
        key = &child->second;
    }
    return true;
}

bool MemoryKeyValueStore::DeleteKey(std::string_view path) {
    std::vector<std::string> parts = SplitKeyPath(path);
    // An empty path names the root, which cannot be deleted; erasing a key removes its whole
    // subtree.
    if (parts.empty()) return false;
    std::string last = FoldKeyName(parts.back());
    parts.pop_back();
    Key* parent = &root_;
    for (const auto& part : parts) {
        auto child = parent->subkeys.find(FoldKeyName(part));
        if (child == parent->subkeys.end()) return false;
        parent = &child->second;
    }
    return parent->subkeys.erase(last) == 1;
}

std::vector<std::string> MemoryKeyValueStore::SubKeys(std::string_view path) const {
    std::vector<std::string> names;
    if (const Key* key = Find(path))
        for (const auto& [folded, child] : key->subkeys) names.push_back(child.spelling);
    SortKeyNames(names);
    return names;
}

std::vector<std::string> MemoryKeyValueStore::ValueNames(std::string_view path) const {
    std::vector<std::string> names;
    if (const Key* key = Find(path))
        for (const auto& [name, data] : key->values) names.push_back(name);
    SortKeyNames(names);
    return names;
}

std::optional<std::string> MemoryKeyValueStore::ReadString(std::string_view path,
                                                           std::string_view name) const {
    const Key* key = Find(path);
    if (!key) return std::nullopt;
    auto value = key->values.find(name);
    if (value == key->values.end()) return std::nullopt;
    return value->second;
}

bool MemoryKeyValueStore::WriteString(std::string_view path, std::string_view name,
                                      std::string_view data) {
    // Writing needs an existing key and does not create one; value names are stored unfolded, so
    // "A" and "a" are two values.
    Key* key = Find(path);
    if (!key) return false;
    key->values.insert_or_assign(std::string(name), std::string(data));
    return true;
}

bool MemoryKeyValueStore::DeleteValue(std::string_view path, std::string_view name) {
    Key* key = Find(path);
    if (!key) return false;
    auto value = key->values.find(name);
    if (value == key->values.end()) return false;
    key->values.erase(value);
    return true;
}

}  // namespace platform
