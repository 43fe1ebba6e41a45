// The desktop's key/value store standing in for the registry's current-user
// root. Everything lives in one INI file: EVO_CONFIG_DIR/registry.ini when
// that variable is set, else $XDG_CONFIG_HOME/EVO/registry.ini.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_value_store.h"

namespace platform {

class Registry : public KeyValueStore {
  public:
    Registry();  // the per-user file
    explicit Registry(const QString& iniFile);
    ~Registry() override;

    static QString DefaultFile();

    bool KeyExists(std::string_view path) const override;
    bool CreateKey(std::string_view path) override;
    bool DeleteKey(std::string_view path) override;
    std::vector<std::string> SubKeys(std::string_view path) const override;
    std::vector<std::string> ValueNames(std::string_view path) const override;
    std::optional<std::string> ReadString(std::string_view path,
                                          std::string_view name) const override;
    // False also when the file cannot be written.
    bool WriteString(std::string_view path, std::string_view name, std::string_view data) override;
    bool DeleteValue(std::string_view path, std::string_view name) override;
    // False when the file exists but cannot be read or parsed.
    bool Ok() const override;

  private:
    bool Commit();

    std::unique_ptr<QSettings> settings_;
};

}  // namespace platform
