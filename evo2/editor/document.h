// The one per-document record of the editor: what the view shows, the
// cursor, the line under edit and the block marks. The editor and the logic
// beside it write it; widgets only read it. Bytes of the image are written
// through WriteImage alone, which hands a record of each write on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "pe/pe_image.h"

namespace evo2 {

constexpr int kRowSlots = 127;  // at most kMaxVisibleRows are used
constexpr int kMaxVisibleRows = 126;
constexpr int kRowTextSize = 256;  // zero-terminated, colour codes included
constexpr int kInfoLine1 = 128;    // ShowRow targets besides the list rows
constexpr int kInfoLine3 = 130;

// The columns of a row, in characters on screen (colour codes take none).
// Assembler mode: address, "- ", 16 bytes as two digits, the instruction.
// Hex mode: address, "- ", 16 bytes as two digits and a space, the characters.
constexpr int kColHex = 11;         // the first digit, in both modes
constexpr int kColAsmHexLast = 42;  // the last digit in assembler mode
constexpr int kColAsm = 44;         // the instruction text
constexpr int kColCursorLast = 92;  // the cursor's last column in assembler mode
constexpr int kColAsmLast = 94;     // the last column of the instruction text
constexpr int kColHexLast = 57;     // the last digit in hex mode
constexpr int kColAscii = 60;       // the characters in hex mode
constexpr int kColAsciiLast = 75;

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

// Why bytes of the image changed.
enum class ChangeKind : uint8_t {
    HexTyping,   // a hexadecimal digit or a character typed over a byte
    Assembly,    // a line re-assembled as it is typed
    EditRevert,  // a line that did not assemble, put back
    Undo,        // an assembler edit taken back
    Cut,         // the marked block overwritten with NOPs
    Paste,       // a block clipboard text written
    NewImage,    // the whole image replaced by one built in memory
};

// One write into the image, as it happened.
struct ImageChange {
    ChangeKind kind = ChangeKind::HexTyping;
    uint32_t va = 0;              // the first byte written; the new image base for NewImage
    uint32_t offset = 0;          // its file offset; 0 for NewImage
    std::vector<uint8_t> before;  // the bytes there before; empty for NewImage
    std::vector<uint8_t> after;   // the bytes written; empty for NewImage
};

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
    uint8_t CursorColumn = kColHex;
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
    // Told of every change of the image after it happened (the change
    // list and undo hang here); may be empty.
    std::function<void(const ImageChange&)> OnImageChange;

    // Data-directory entry 1 (imports) of the copied headers.
    const PE::ImageDataDirectory& ImportDirectory() const {
        return NtHeaders.OptionalHeader.DataDirectory[1];
    }
    PE::CPortableExecutable& Pe() { return *Image; }
    const PE::CPortableExecutable& Pe() const { return *Image; }
};

// The one path by which bytes enter the image: writes `bytes` at `va` when
// the image holds raw data for every one of them, marks the document
// changed and reports the write to OnImageChange. False, and nothing
// written, when they do not fit or there are none.
bool WriteImage(Tdocinfo& doc, ChangeKind kind, uint32_t va, std::span<const uint8_t> bytes);

// Puts an image built in memory in place of the document's, under
// `fileName`, reported as a NewImage change. Returns the old image.
std::unique_ptr<PE::CPortableExecutable> ReplaceImage(
    Tdocinfo& doc, std::unique_ptr<PE::CPortableExecutable> image, std::string_view fileName);

}  // namespace evo2
