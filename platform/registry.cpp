/*
 * Keeps the key tree in one QSettings INI file: each key is a nested group named 'K' plus its
 * folded, escaped name, holding its original spelling in the marker entry, and each value is an
 * entry named 'V' plus its escaped name. GroupOf and ValueKey map store paths onto those QSettings
 * names. Each change goes through Commit, which makes the folder and syncs, so a call's result
 * says whether the file was written.
 */
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "base/hex.h"
#include "platform/app_paths.h"

namespace platform {
namespace {

// Group and value names are escaped to letters and digits plus "_XX", so no
// byte can act as a separator or special name in the INI file. Key groups
// carry a "K" prefix, values a "V" prefix, and every key holds its spelling
// in the marker entry "M".
constexpr char kMarker[] = "M";

// Every byte but ASCII letters and digits, '_' included, becomes '_' and two hex digits, so an '_'
// in an escaped name always starts an escape.
QString Escape(std::string_view name) {
    QString out;
    out.reserve(static_cast<qsizetype>(name.size()));
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += QChar(c);
        } else {
            out += QChar('_');
            out += QChar(base::HexDigitChar(byte >> 4));
            out += QChar(base::HexDigitChar(byte));
        }
    }
    return out;
}

int HexDigit(QChar c) {
    char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Reverses Escape; a character above ASCII or a short or bad escape gives nullopt, and ValueNames
// then drops the entry.
std::optional<std::string> Unescape(QStringView text) {
    std::string out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QChar('_')) {
            if (text[i].unicode() > 0x7F) return std::nullopt;
            out += static_cast<char>(text[i].unicode());
            continue;
        }
        // '_' needs two characters after it, so "ab_2" fails.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// "\Software\EVO" becomes "Ksoftware/Kevo", '/' being QSettings' group separator; the root gives
// "".
QString GroupOf(std::string_view path) {
    QString group;
    for (const auto& part : SplitKeyPath(path)) {
        if (!group.isEmpty()) group += QChar('/');
        group += QChar('K') + Escape(FoldKeyName(part));
    }
    return group;
}

QString Join(const QString& group, const QString& key) {
    return group.isEmpty() ? key : group + QChar('/') + key;
}

// Value names are escaped but not folded, so "B" and "b" are two entries.
QString ValueKey(std::string_view path, std::string_view name) {
    return Join(GroupOf(path), QChar('V') + Escape(name));
}

}  // namespace

Registry::Registry() : Registry(DefaultFile()) {}

Registry::Registry(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

Registry::~Registry() = default;

QString Registry::DefaultFile() {
    return ConfigDir() + QStringLiteral("/registry.ini");
}

bool Registry::Ok() const {
    return settings_->status() == QSettings::NoError;
}

bool Registry::Commit() {
    // The folder must exist before sync can create the file; if it cannot be made, sync fails and
    // the status says so.
    QDir().mkpath(QFileInfo(settings_->fileName()).absolutePath());
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

bool Registry::KeyExists(std::string_view path) const {
    QString group = GroupOf(path);
    // The root always exists; another key exists only while its marker is present.
    return group.isEmpty() || settings_->contains(Join(group, kMarker));
}

bool Registry::CreateKey(std::string_view path) {
    QString group;
    for (const auto& part : SplitKeyPath(path)) {
        // Each level gets a marker only if it has none, so the first spelling stays: creating
        // "\software" after "\Software" keeps "Software".
        group = Join(group, QChar('K') + Escape(FoldKeyName(part)));
        QString marker = Join(group, kMarker);
        if (!settings_->contains(marker))
            settings_->setValue(marker, QByteArray::fromStdString(part));
    }
    return Commit();
}

bool Registry::DeleteKey(std::string_view path) {
    QString group = GroupOf(path);
    // The root is never deleted; removing the group drops all its subgroups and entries.
    if (group.isEmpty() || !KeyExists(path)) return false;
    settings_->remove(group);
    return Commit();
}

std::vector<std::string> Registry::SubKeys(std::string_view path) const {
    std::vector<std::string> names;
    if (!KeyExists(path)) return names;
    settings_->beginGroup(GroupOf(path));
    for (const QString& child : settings_->childGroups()) {
        // Names come from the markers, not the group names, since groups hold folded names.
        if (!child.startsWith(QChar('K'))) continue;
        QByteArray spelling = settings_->value(Join(child, kMarker)).toByteArray();
        if (!spelling.isEmpty()) names.push_back(spelling.toStdString());
    }
    settings_->endGroup();
    SortKeyNames(names);
    return names;
}

std::vector<std::string> Registry::ValueNames(std::string_view path) const {
    std::vector<std::string> names;
    if (!KeyExists(path)) return names;
    settings_->beginGroup(GroupOf(path));
    for (const QString& key : settings_->childKeys()) {
        // Requiring 'V' leaves out the marker "M".
        if (!key.startsWith(QChar('V'))) continue;
        if (auto name = Unescape(QStringView(key).mid(1))) names.push_back(*name);
    }
    settings_->endGroup();
    SortKeyNames(names);
    return names;
}

std::optional<std::string> Registry::ReadString(std::string_view path,
                                                std::string_view name) const {
    QVariant value = settings_->value(ValueKey(path, name));
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray().toStdString();
}

bool Registry::WriteString(std::string_view path, std::string_view name, std::string_view data) {
    if (!KeyExists(path)) return false;
    // Stored as a byte array so every byte of the data comes back as written.
    settings_->setValue(ValueKey(path, name),
                        QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    return Commit();
}

bool Registry::DeleteValue(std::string_view path, std::string_view name) {
    QString key = ValueKey(path, name);
    if (!settings_->contains(key)) return false;
    settings_->remove(key);
    return Commit();
}

}  // namespace platform
