// Messages and Dialogs answered from queues, recording what was shown. Used
// by tests, fuzz targets and headless tools.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace platform {

class ScriptedUi : public Messages, public Dialogs {
  public:
    struct Shown {
        MessageIcon icon;
        std::string text;
        bool operator==(const Shown&) const = default;
    };

    std::vector<Shown> shown;                       // every message box, in order
    std::vector<std::string> asked;                 // every yes/no question
    std::deque<std::optional<bool>> yesNo;          // answers (nullopt: cancel); empty: No
    std::deque<std::optional<std::string>> files;   // open/save answers; empty: cancel
    std::deque<std::optional<std::string>> inputs;  // input box answers; empty: cancel
    std::vector<std::string> titles;                // titles of the choosers and input boxes asked
    std::vector<std::string> proposed;              // the names save choosers proposed

    void Show(MessageIcon icon, const std::string& text) override { shown.push_back({icon, text}); }
    bool AskYesNo(const std::string& text) override {
        asked.push_back(text);
        return Pop(yesNo, std::optional<bool>(false)).value_or(false);
    }
    std::optional<bool> AskYesNoCancel(const std::string& text) override {
        asked.push_back(text);
        return Pop(yesNo, std::optional<bool>(false));
    }
    std::optional<std::string> OpenFile(const std::string& title, const std::string&) override {
        titles.push_back(title);
        return Pop(files, std::optional<std::string>());
    }
    std::optional<std::string> SaveFile(const std::string& title, const std::string&,
                                        const std::string& proposal) override {
        titles.push_back(title);
        proposed.push_back(proposal);
        return Pop(files, std::optional<std::string>());
    }
    std::optional<std::string> InputText(const std::string& title, const std::string&,
                                         const std::string&) override {
        titles.push_back(title);
        return Pop(inputs, std::optional<std::string>());
    }

    // Text of the last message box, "" when none was shown.
    std::string LastText() const { return shown.empty() ? std::string() : shown.back().text; }

  private:
    template <typename T>
    static T Pop(std::deque<T>& queue, T fallback) {
        if (queue.empty()) return fallback;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

}  // namespace platform
