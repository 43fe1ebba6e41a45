// Per-user key/value store standing in for the registry's current-user root.
// Key paths are written as in the registry ("\Software\EVO\Scripts"); values
// are strings. Everything lives in one INI file: EVO_CONFIG_DIR/registry.ini
// when that variable is set, else $XDG_CONFIG_HOME/EVO/registry.ini.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Registry {
  public:
    Registry();  // the per-user file
    explicit Registry(const QString& iniFile);
    ~Registry();

    static QString DefaultFile();

    // Key names compare without regard to ASCII case and keep the spelling
    // they were created with; value names compare exactly (they are often
    // file paths, which differ by case here).
    bool KeyExists(std::string_view path) const;
    bool CreateKey(std::string_view path);  // with missing parents
    bool DeleteKey(std::string_view path);  // with its subkeys and values

    // Case-insensitive alphabetical order, ties broken by the bytes.
    std::vector<std::string> SubKeys(std::string_view path) const;
    std::vector<std::string> ValueNames(std::string_view path) const;

    std::optional<std::string> ReadString(std::string_view path, std::string_view name) const;
    // The key must exist. False when it does not or the file cannot be written.
    bool WriteString(std::string_view path, std::string_view name, std::string_view data);
    bool DeleteValue(std::string_view path, std::string_view name);

    // False when the file exists but cannot be read or parsed.
    bool Ok() const;

  private:
    bool Commit();

    std::unique_ptr<QSettings> settings_;
};

}  // namespace platform
