/*
 * Builds, reads and rewrites the desktop entry that offers "Open in EVO" for chosen file types.
 * ShellEntryText writes the entry with an Exec line from ShellExecValue, and ShellEntryTypes reads
 * back the MimeType list of an entry already there. ApplyShellRegistration joins the two: it reads
 * the current types, drops those of unchecked extensions, adds those of checked ones, then writes
 * the file, removes it or leaves it alone.
 */
#include "evo2/tools/shell_entry.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <sstream>

#include "base/files.h"

namespace evo2 {

namespace {

constexpr const char* kEntryName = "evo2-open-in-evo.desktop";

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A value of the key file format: backslash and control characters escaped.
std::string EscapedValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string ShellEntryPath(const std::string& dataHome) {
    return dataHome + "/applications/" + kEntryName;
}

// Example: program /a$b gives "/a\$b" %f, and EscapedValue then doubles the backslash in the
// stored value.
std::string ShellExecValue(const std::string& program) {
    // Inside double quotes the Exec syntax reserves " ` $ and \, and a
    // literal % is doubled everywhere.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    quoted += "\" %f";
    return EscapedValue(quoted);
}

std::string ShellEntryText(const std::string& program, const std::vector<std::string>& types) {
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Open in EVO\n"
        "Comment=Read and patch the 32-bit x86 code of this file\n"
        "Exec=" +
        ShellExecValue(program) +
        "\n"
        // Offered for the file types only, not as a program of its own.
        "NoDisplay=true\n"
        "Terminal=false\n"
        "MimeType=";
    // Each type is followed by ";", so a list of two types gives two semicolons and no types give
    // an empty value.
    for (const std::string& type : types) text += type + ";";
    return text + "\n";
}

std::vector<std::string> ShellEntryTypes(const std::string& text) {
    std::vector<std::string> types;
    std::istringstream lines(text);
    bool inEntry = false;
    for (std::string line; std::getline(lines, line);) {
        // A group header switches the reading on only for [Desktop Entry], so MimeType lines of
        // other groups are ignored.
        if (!line.empty() && line.front() == '[') inEntry = line == "[Desktop Entry]";
        if (!inEntry || line.rfind("MimeType=", 0) != 0) continue;
        // Skips the nine characters of "MimeType="; empty items and repeats are dropped while the
        // first order is kept.
        std::istringstream list(line.substr(9));
        for (std::string type; std::getline(list, type, ';');)
            if (!type.empty() && !Contains(types, type)) types.push_back(type);
    }
    return types;
}

ShellApplyResult ApplyShellRegistration(const std::string& dataHome, const std::string& program,
                                        const std::array<bool, kShellExtensions.size()>& checked,
                                        const MimeTypesOf& typesOf) {
    const std::string path = ShellEntryPath(dataHome);
    std::vector<std::string> wanted, dropped;
    // A type can land in both lists when a checked and an unchecked extension share it.
    for (size_t i = 0; i < kShellExtensions.size(); ++i)
        for (const std::string& type : typesOf(kShellExtensions[i]))
            (checked[i] ? wanted : dropped).push_back(type);

    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) return {false, false};
    std::vector<std::string> types;
    if (exists) {
        // Reads at most 1 MiB of the entry; a read failure stops here before anything is written.
        base::ReadResult read = base::ReadRegularFile(path, 1 << 20);
        if (!read.ok()) return {false, false};
        types = ShellEntryTypes(std::string(read.bytes.begin(), read.bytes.end()));
    }
    // A type leaves only when an unchecked extension names it and no checked one does; types from
    // the file that no extension names stay.
    std::erase_if(types, [&](const std::string& type) {
        return Contains(dropped, type) && !Contains(wanted, type);
    });
    for (const std::string& type : wanted)
        if (!Contains(types, type)) types.push_back(type);

    if (types.empty()) {
        // No types and no file: nothing changes, which counts as success.
        if (!exists) return {true, false};
        if (!std::filesystem::remove(path, error) || error) return {false, false};
        return {true, true};
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error) return {false, false};
    const std::string text = ShellEntryText(program, types);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // The file is written atomically with mode 0644, so a failed write leaves any earlier entry as
    // it was.
    if (!base::AtomicWrite(path, std::span(bytes, text.size()), 0644)) return {false, false};
    return {true, true};
}

}  // namespace evo2
