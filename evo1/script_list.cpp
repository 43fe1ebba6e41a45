/*
 * Keeps a per-user list of scripts in a key-value store: one string value per script under kKey,
 * named by the script's full path and holding its comment. Load reads every value back into rows
 * and splits off the file name. Add and Remove first call OpenKeys, which creates kRoot and then
 * kKey, so they also work on a first run. Every failure shows a message box and comes back as an
 * empty list or false.
 */
#include "evo1/script_list.h"

namespace evo1 {

using platform::MessageIcon;

ScriptList::ScriptList(platform::KeyValueStore& registry, platform::Messages& messages)
    : registry_(registry), messages_(messages) {}

std::vector<ScriptRow> ScriptList::Load() const {
    std::vector<ScriptRow> rows;
    if (!registry_.Ok()) {
        messages_.Show(MessageIcon::None, "Registry error occured");
        return rows;
    }
    // A store that doesn't have the keys yet gives an empty list rather than an error.
    if (!registry_.KeyExists(kRoot) || !registry_.KeyExists(kKey)) return rows;
    for (const auto& name : registry_.ValueNames(kKey)) {
        // Both separators count, so "C:\\tools/a.evs" gives "a.evs"; a name with neither separator
        // is its own file name.
        size_t cut = name.find_last_of("/\\");
        ScriptRow row{name, cut == std::string::npos ? name : name.substr(cut + 1), {}};
        // A value that can't be read as a string still gets a row, with "- Unknown -" as its
        // description.
        row.description = registry_.ReadString(kKey, name).value_or("- Unknown -");
        rows.push_back(std::move(row));
    }
    return rows;
}

bool ScriptList::OpenKeys() {
    // The parent is created first because kKey lies under kRoot.
    if (!registry_.CreateKey(kRoot)) {
        messages_.Show(MessageIcon::None, "Could not open my registry key");
        return false;
    }
    if (!registry_.CreateKey(kKey)) {
        messages_.Show(MessageIcon::None, "Could not open my 'Scripts' registry key");
        return false;
    }
    return true;
}

bool ScriptList::Add(const std::string& path, const std::string& comment) {
    if (!OpenKeys()) return false;
    if (!registry_.WriteString(kKey, path, comment)) {
        messages_.Show(MessageIcon::None, "Unable to write to registry !");
        return false;
    }
    return true;
}

bool ScriptList::Remove(const std::string& path) {
    if (!OpenKeys()) return false;
    // A value removed meanwhile by someone else is no failure: it is gone.
    if (!registry_.ReadString(kKey, path)) return true;
    if (!registry_.DeleteValue(kKey, path)) {
        messages_.Show(MessageIcon::None, "Unable to write to registry !");
        return false;
    }
    return true;
}

}  // namespace evo1
