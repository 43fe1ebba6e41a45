// Questions the logic asks the user. The GUI answers them with dialogs, tests
// and the command-line tool with scripted answers, so no logic ever blocks on
// a window. Header-only: logic that uses it needs no toolkit.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class MessageIcon { None, Error, Warning, Information };

// Modal message boxes with one OK button, and the yes/no confirmation.
class Messages {
  public:
    virtual ~Messages() = default;
    virtual void Show(MessageIcon icon, const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // Yes, No, or nullopt when the user cancels (Cancel, Escape, the box's
    // close button): for questions where only an explicit No may discard work.
    virtual std::optional<bool> AskYesNoCancel(const std::string& text) { return AskYesNo(text); }
};

// File choosers and the one-line input box. `filter` uses the
// "Label|*.ext|Label|*.ext" form; nullopt means the user cancelled.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual std::optional<std::string> OpenFile(const std::string& title,
                                                const std::string& filter) = 0;
    virtual std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                                const std::string& initialPath) = 0;
    virtual std::optional<std::string> InputText(const std::string& title,
                                                 const std::string& prompt,
                                                 const std::string& initial) = 0;
};

}  // namespace platform
