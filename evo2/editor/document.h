// The one per-document record of the editor: what the view shows, the
// cursor, the line under edit and the block marks. The main window, the
// editor and the dialogs read and write it directly.
#pragma once

#include <cstdint>
#include <memory>

#include "pe/pe_image.h"

namespace evo2 {

constexpr int kRowSlots = 127;  // at most kMaxVisibleRows are used
constexpr int kMaxVisibleRows = 126;
constexpr int kRowTextSize = 256;  // zero-terminated, colour codes included
constexpr int kInfoLine1 = 128;    // ShowRow targets besides the list rows
constexpr int kInfoLine3 = 130;

// Colour codes inside row texts; the row painter switches colours at them.
enum ColourCode : char {
    ColourAddress = 1,
    ColourHex = 2,
    ColourAsm = 3,
    ColourJumpRef = 4,
    ColourCursor = 5,      // background
    ColourBackground = 6,  // background
    ColourMarked = 7,
};

enum DisplayModes : uint8_t { AssemblerMode = 1, HexMode = 2 };

enum RowFlagBits : uint8_t { RowNotDecodable = 1, RowHasReference = 2 };

struct Tdocinfo {
    explicit Tdocinfo(std::unique_ptr<PE::CPortableExecutable> image) : Image(std::move(image)) {}

    uint32_t TopAddress = 0;
    uint8_t RowFlags[kRowSlots] = {};
    uint32_t RowTarget[kRowSlots] = {};
    uint8_t RowLength[kRowSlots] = {};
    uint32_t RowAddress[kRowSlots] = {};
    uint32_t ImageStart = 0;
    uint32_t ImageEnd = 0;
    uint32_t SectionStart = 0;
    uint32_t SectionEnd = 0;
    uint32_t PageEnd = 0;
    uint32_t SecondRowAddress = 0;
    uint8_t InfoType = 0;
    uint8_t CursorRow = 0;
    // The only owner of the image: the new-file builder replaces it here, and
    // everyone else reaches the image through this field.
    std::unique_ptr<PE::CPortableExecutable> Image;
    PE::ImageNtHeaders32 NtHeaders{};
    uint8_t CursorColumn = 11;
    char AsmMessage[128] = "";
    uint8_t DisplayMode = AssemblerMode;
    char FileName[256] = "<Internal>";
    char EditText[99] = "";
    uint8_t SavedBytes[16] = {};
    uint8_t SavedCount = 0;
    int8_t EditRow = -1;
    uint8_t AsmOk = 1;
    uint8_t InsertMode = 1;
    uint8_t OldLength = 0;
    uint8_t UndoLength = 0;
    uint32_t DragAnchor = 0;
    uint32_t BlockStart = 0;
    uint32_t BlockEnd = 0;
    uint8_t VisibleRows = 35;
    char RowText[kRowSlots][kRowTextSize] = {};
    // The image differs from the file it came from: a byte was written by
    // typing, undo, paste, or the image was built in memory.
    bool Modified = false;

    // Data-directory entry 1 (imports) of the copied headers.
    const PE::ImageDataDirectory& ImportDirectory() const {
        return NtHeaders.OptionalHeader.DataDirectory[1];
    }
    PE::CPortableExecutable& Pe() { return *Image; }
    const PE::CPortableExecutable& Pe() const { return *Image; }
};

}  // namespace evo2
