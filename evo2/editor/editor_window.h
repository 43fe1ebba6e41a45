// What the editor needs from its main window. The Qt window implements it;
// tests, benchmarks and the command-line listing use RecordingWindow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"

namespace evo2 {

struct ScrollBarState {
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t position = 0;
    int64_t largeStep = 1;
};

class EditorWindow {
  public:
    virtual ~EditorWindow() = default;

    // The row list.
    virtual int RowCount() const = 0;
    virtual const std::string& RowText(int row) const = 0;
    // Replaces row `row`; a row past the end is appended (with empty rows
    // before it when needed).
    virtual void SetRowText(int row, std::string_view text) = 0;
    // Selects `row` and deselects every other row.
    virtual void SelectOnlyRow(int row) = 0;
    virtual void SetRowsEnabled(bool enabled) = 0;
    // Pixel extent of a text in the row list's font.
    virtual int TextWidth(std::string_view text) const = 0;
    virtual int TextHeight(std::string_view text) const = 0;

    // Information lines 1 and 3 (above and below the rows).
    virtual void SetInfoLine(int line, std::string_view text) = 0;
    // Status-bar panels 0..5.
    virtual void SetStatusPanel(int panel, std::string_view text) = 0;

    virtual ScrollBarState ScrollBar() const = 0;
    virtual void SetScrollBar(const ScrollBarState& state) = 0;

    virtual std::string Caption() const = 0;
    virtual void SetCaption(std::string_view caption) = 0;

    // The bookmarks menu lists the marks of the file now open.
    virtual void RebuildBookmarkMenu(std::string_view fileName) = 0;

    // Message boxes with one OK button.
    virtual platform::Messages& Messages() = 0;
};

// A window that keeps what it is told: rows, lines, panels, scroll bar,
// caption and messages. Headless users read the results from it.
class RecordingWindow : public EditorWindow, private platform::Messages {
  public:
    struct Message {
        platform::MessageIcon icon;
        std::string text;
    };

    int RowCount() const override { return static_cast<int>(rows.size()); }
    const std::string& RowText(int row) const override { return rows.at(row); }
    void SetRowText(int row, std::string_view text) override {
        if (row >= RowCount()) rows.resize(row + 1);
        rows[row] = text;
        ++rowWrites;
    }
    void SelectOnlyRow(int row) override { selectedRow = row; }
    void SetRowsEnabled(bool enabled) override { rowsEnabled = enabled; }
    // A fixed-pitch font of charWidth × lineHeight pixels.
    int TextWidth(std::string_view text) const override {
        return static_cast<int>(text.size()) * charWidth;
    }
    int TextHeight(std::string_view) const override { return lineHeight; }

    void SetInfoLine(int line, std::string_view text) override {
        (line == 1 ? infoLine1 : infoLine3) = text;
    }
    void SetStatusPanel(int panel, std::string_view text) override {
        if (panel >= 0 && panel < 6) panels[panel] = text;
    }
    ScrollBarState ScrollBar() const override { return scroll; }
    void SetScrollBar(const ScrollBarState& state) override { scroll = state; }
    std::string Caption() const override { return caption; }
    void SetCaption(std::string_view text) override { caption = text; }
    void RebuildBookmarkMenu(std::string_view fileName) override { bookmarkFile = fileName; }
    platform::Messages& Messages() override { return *this; }

    std::vector<std::string> rows;
    int selectedRow = -1;
    bool rowsEnabled = true;
    int charWidth = 8;
    int lineHeight = 13;
    std::string infoLine1, infoLine3;
    std::string panels[6];
    ScrollBarState scroll;
    std::string caption = "EVO 2.0";
    std::string bookmarkFile;
    std::vector<Message> messages;
    long rowWrites = 0;

  private:
    void Show(platform::MessageIcon icon, const std::string& text) override {
        messages.push_back({icon, text});
    }
    bool AskYesNo(const std::string& text) override {
        messages.push_back({platform::MessageIcon::None, text});
        return false;
    }
};

}  // namespace evo2
