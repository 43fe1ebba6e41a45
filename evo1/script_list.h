// The per-user list of script files: one string value per script under
// "\Software\EVO\Scripts", named by the full path, holding the comment.
#pragma once

#include <string>
#include <vector>

#include "platform/key_value_store.h"
#include "platform/messages.h"

namespace evo1 {

struct ScriptRow {
    std::string path;
    std::string fileName;  // the part after the last path separator
    std::string description;
    bool operator==(const ScriptRow&) const = default;
};

class ScriptList {
  public:
    static constexpr const char* kRoot = "\\Software\\EVO";
    static constexpr const char* kKey = "\\Software\\EVO\\Scripts";

    ScriptList(platform::KeyValueStore& registry, platform::Messages& messages);

    std::vector<ScriptRow> Load() const;
    bool Add(const std::string& path, const std::string& comment);
    bool Remove(const std::string& path);

  private:
    bool OpenKeys();

    platform::KeyValueStore& registry_;
    platform::Messages& messages_;
};

}  // namespace evo1
