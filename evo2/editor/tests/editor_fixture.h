// An editor over a recording window, with a sample program or a small image.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "evo2/editor/editor.h"

namespace evo2test {

// Row text with colour codes written as {1}..{7}, so expectations stay readable.
inline std::string Visible(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c >= 1 && c <= 7) {
            out += '{';
            out += static_cast<char>('0' + c);
            out += '}';
        } else {
            out += c;
        }
    }
    return out;
}

// Row text without colour codes and trailing blanks.
inline std::string Plain(std::string_view text) {
    std::string out;
    for (char c : text)
        if (static_cast<uint8_t>(c) >= 32) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct EditorHarness {
    EditorHarness() : doc(std::make_unique<PE::CPortableExecutable>()), editor(doc, window) {}

    void Open(const std::string& program) {
        editor.LoadFile(std::string(EVO_FIXTURE_DIR) + "/" + program);
    }
    std::string Row(int i) const { return Plain(doc.RowText[i]); }
    std::string Dump() const {
        std::string out = "info1: " + window.infoLine1 + "\n";
        for (int i = 0; i < doc.VisibleRows; ++i) out += Visible(doc.RowText[i]) + "\n";
        return out + "info3: " + window.infoLine3 + "\n";
    }

    evo2::RecordingWindow window;
    evo2::Tdocinfo doc;
    evo2::TEditor editor;
};

}  // namespace evo2test
