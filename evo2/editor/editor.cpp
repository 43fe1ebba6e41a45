/*
 * Turns the document's image into row texts for the row view, in assembler or hex mode, and
 * carries out movement, loading, saving, typing and undo on it. Refresh is the hub: it rebuilds
 * RowAddress and RowText from TopAddress and sends each changed row to the window through ShowRow,
 * and nearly every operation ends by calling it. In assembler mode a line edit begins with the
 * first typed character, which saves the bytes under the row. Each keystroke then re-assembles the
 * line and writes the result. EndLineEdit puts the saved bytes back when the last attempt failed,
 * and each successful edit leaves a TASMUndo record on undoStack_. A separate pair of parallel
 * stacks remembers places for following references and going back.
 */
#include "evo2/editor/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "base/hex.h"
#include "evo2/editor/paste.h"
#include "evo2/editor/row_text.h"

namespace evo2 {

namespace {

// Besides edit functions, only these characters may be typed into instruction text.
constexpr std::string_view kAsmCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789()+-*:[], ";
// Edit text is padded to 50 characters, the width of the instruction column in a row.
constexpr size_t kEditWidth = 50;
// 98 characters: EditText keeps one byte for the terminator.
constexpr size_t kEditMax = sizeof(Tdocinfo::EditText) - 1;

// Gives 0 to 15 for a hexadecimal digit key and -1 for any other code, including codes above 255.
int HexDigit(uint16_t code) {
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'A' && code <= 'F') return code - 'A' + 10;
    if (code >= 'a' && code <= 'f') return code - 'a' + 10;
    return -1;
}

// EditText as a string and back, always padded to the edit width.
std::string EditString(const Tdocinfo& doc) {
    return doc.EditText;
}

// Pads short text with spaces to 50 and cuts long text to 98, then copies it with its terminator.
// Example: "nop" is stored followed by 47 spaces.
void StoreEditText(Tdocinfo& doc, std::string text) {
    if (text.size() < kEditWidth) text.resize(kEditWidth, ' ');
    text.resize(std::min(text.size(), kEditMax));
    std::memcpy(doc.EditText, text.c_str(), text.size() + 1);
}

// Cuts text to the field size less one and always terminates it.
template <size_t N>
void CopyText(char (&field)[N], std::string_view text) {
    size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// Output longer than 63 characters is truncated by snprintf.
std::string Format(const char* format, uint32_t value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

TEditor::TEditor(Tdocinfo& doc, EditorWindow& window)
    : doc_(doc), window_(window), asmHelp_(std::make_unique<TAsmHelp>()) {}

TEditor::~TEditor() = default;

// --- Status -------------------------------------------------------------------

std::string TEditor::ColumnStatus(uint8_t displayMode, int c) {
    // Turns a screen column into the index of the byte or character under it. Assembler mode uses
    // two columns per byte and hex mode three. Example: column 15 in assembler mode is (15-11)/2 =
    // "Hex 2"; column 17 in hex mode is (17-11)/3 = "Hex 2".
    char text[32];
    if (displayMode == AssemblerMode && c >= kColHex && c <= kColAsmHexLast)
        std::snprintf(text, sizeof text, "Hex %d", (c - kColHex) / 2);
    else if (displayMode == AssemblerMode && c >= kColAsm && c <= kColAsmLast)
        std::snprintf(text, sizeof text, "Asm %d", c - kColAsm);
    else if (displayMode == HexMode && c >= kColHex && c <= kColHexLast)
        std::snprintf(text, sizeof text, "Hex %d", (c - kColHex) / 3);
    else if (displayMode == HexMode && c >= kColAscii && c <= kColAsciiLast)
        std::snprintf(text, sizeof text, "ASCII %d", c - kColAscii);
    else
        return "No Edit";
    return text;
}

void TEditor::UpdateStatus() {
    // A block is reported only when BlockStart is below BlockEnd. Example: 0x401000 to 0x40100F
    // reads "Block: 16 bytes".
    if (doc_.BlockStart < doc_.BlockEnd) {
        char text[96];
        std::snprintf(text, sizeof text, "Block: %u bytes (%X-%X)",
                      doc_.BlockEnd - doc_.BlockStart + 1, doc_.BlockStart, doc_.BlockEnd);
        window_.SetStatusPanel(4, text);
    } else {
        window_.SetStatusPanel(4, "No block defined.");
    }
    window_.SetStatusPanel(0, "Cursor @ " + ColumnStatus(doc_.DisplayMode, doc_.CursorColumn));
    window_.SetStatusPanel(1, doc_.InsertMode == 1 ? "Ins" : "Ovr");
}

void TEditor::ShowAsmStatus(const x86::DecodedInstruction& decoded, uint32_t length) {
    // An empty message means the last assembly succeeded.
    if (doc_.AsmMessage[0] == 0) CopyText(doc_.AsmMessage, "No ASM Error");
    window_.SetStatusPanel(2, doc_.AsmMessage);
    char text[32];
    std::snprintf(text, sizeof text, "%2d bytes ASM", static_cast<int>(length));
    window_.SetStatusPanel(3, text);
    if (decoded.relocSize != 0) {
        std::snprintf(text, sizeof text, "%2d fixups", static_cast<int>(decoded.relocSize));
        window_.SetStatusPanel(5, text);
    } else {
        window_.SetStatusPanel(5, "No fixups");
    }
}

// --- Composition ----------------------------------------------------------------

void TEditor::Refresh() {
    UpdateStatus();
    // Read before RowAddress is cleared, so that IsMarked can still extend an open block to the
    // cursor's former row.
    uint32_t cursorAddress = doc_.RowAddress[doc_.CursorRow];
    // Rows that composition does not fill keep address 0, which callers read as a row without an
    // address.
    std::fill_n(doc_.RowAddress, doc_.VisibleRows, 0u);
    if (doc_.DisplayMode == AssemblerMode)
        ComposeAssemblerRows(cursorAddress);
    else if (doc_.DisplayMode == HexMode)
        ComposeHexRows(cursorAddress);
    else
        window_.Messages().Show(platform::MessageIcon::Error,
                                "Internal Error: Unknown display type");
    for (int i = 0; i < doc_.VisibleRows; ++i) ShowRow(doc_.RowText[i], i);
}

bool TEditor::IsMarked(uint32_t address, uint32_t cursorAddress) const {
    // A block with a start but no end yet runs to the cursor. Example: start 0x401000, no end,
    // cursor on 0x401008: 0x401000 through 0x401008 are marked.
    uint32_t end = doc_.BlockEnd != 0 ? doc_.BlockEnd : cursorAddress;
    return doc_.BlockStart != 0 && doc_.BlockStart <= address && address <= end;
}

// Sets SectionStart and SectionEnd from the section holding TopAddress, using its raw size as the
// end. Without such a section it writes a placeholder into every visible row and returns false.
// Those rows keep address 0.
bool TEditor::LocateSection() {
    const PE::CSection* section = doc_.Pe().SectionOfVa(doc_.TopAddress);
    if (!section) {
        ShowRow("Not in a section", kInfoLine1);
        for (int i = 0; i < doc_.VisibleRows; ++i) {
            RowWriter row(doc_.RowText[i]);
            row.Add(ColourAddress).Hex8(doc_.TopAddress).Add(' ').Add(ColourAsm).Add("- ");
            row.Add(ColourHex).Padded("", 33).Add(ColourAsm);
            row.Add("< < Can't find address in file > >");
        }
        return false;
    }
    const PE::ImageSectionHeader& header = section->Header();
    uint32_t imageBase = doc_.Pe().ImageBase();
    doc_.SectionStart = imageBase + header.VirtualAddress;
    doc_.SectionEnd = doc_.SectionStart + header.SizeOfRawData;
    char line[160];
    // TO/RVA is TopAddress's offset inside the section.
    std::snprintf(line, sizeof line, "In section '%s' (VO=%X, VS=%X, RS=%X, TO/RVA=%X)",
                  section->Name().substr(0, 8).c_str(), header.VirtualAddress, header.VirtualSize,
                  header.SizeOfRawData, doc_.TopAddress - imageBase - header.VirtualAddress);
    ShowRow(line, kInfoLine1);
    return true;
}

// Decodes instruction after instruction from TopAddress. The offset grows only by decoded lengths,
// so an undecodable row does not advance the address. PageEnd is set at the top of each pass, so
// it ends up holding the last row's address, and NextPage makes that row the new top.
void TEditor::ComposeAssemblerRows(uint32_t cursorAddress) {
    if (!LocateSection()) return;
    uint32_t offset = 0, pageBytes = 0;
    x86::DecodedInstruction decoded;
    for (int i = 0; i < doc_.VisibleRows; ++i) {
        uint32_t a = doc_.TopAddress + offset;
        doc_.PageEnd = a;
        if (i == 1) doc_.SecondRowAddress = a;
        std::span<const uint8_t> bytes = std::as_const(doc_).Pe().BytesOfVa(a);
        // Bytes left in the section. Decoding needs at least 3, and it reads no further than both
        // the section end and the image's raw data.
        uint32_t left = a < doc_.SectionEnd ? doc_.SectionEnd - a : 0;
        uint32_t available = static_cast<uint32_t>(std::min<size_t>(left, bytes.size()));
        uint32_t length = 0;
        if (!bytes.empty() && left >= 3)
            length = x86::DecodeInstruction(bytes.data(), available, a, decoded, x86::FullText);
        RowWriter row(doc_.RowText[i]);
        if (length == 0) {
            doc_.RowLength[i] = 0;
            doc_.RowFlags[i] = RowNotDecodable;
            doc_.RowTarget[i] = 0;
            row.Add(ColourAddress).Hex8(a).Add(' ').Add(ColourAsm).Add("- ");
            row.Add(ColourHex).Padded("???", 32).Add(' ').Add(ColourAsm);
            row.Add("< < Can not disassemble > >");
            continue;
        }
        pageBytes += length;
        // The cursor row also feeds the status panels and, when no edit is open, the edit text.
        if (i == doc_.CursorRow) {
            ShowAsmStatus(decoded, length);
            PrepareEditText(decoded);
        }
        doc_.RowLength[i] = static_cast<uint8_t>(length);
        doc_.RowFlags[i] = 0;
        // Cleared here so that AnnotateReference alone decides whether the row has a target.
        doc_.RowTarget[i] = 0;
        doc_.RowAddress[i] = a;
        offset += length;
        row.Add(IsMarked(a, cursorAddress) ? ColourMarked : ColourAddress).Hex8(a).Add(' ');
        row.Add(ColourAsm).Add("- ").Add(ColourHex).Padded(decoded.hexDump, 32).Add(' ');
        // The row being edited shows what was typed, not what the bytes decode to.
        row.Add(ColourAsm).Padded(i == doc_.EditRow ? doc_.EditText : decoded.text, 50);
        AnnotateReference(decoded, i, doc_.RowText[i]);
    }
    ScrollBarState scroll = window_.ScrollBar();
    // Only the low 16 bits of the page's byte total go into the large step.
    scroll.largeStep = pageBytes & 0xFFFF;
    window_.SetScrollBar(scroll);
    SyncScrollPosition();
    ShowRow(asmHelp_->TargetInfo(doc_), kInfoLine3);
}

void TEditor::ComposeHexRows(uint32_t cursorAddress) {
    if (!LocateSection()) return;
    uint32_t a = doc_.TopAddress;
    for (int i = 0; i < doc_.VisibleRows; ++i) {
        std::span<const uint8_t> bytes = std::as_const(doc_).Pe().BytesOfVa(a);
        uint32_t n = 0;
        if (!bytes.empty() && a < doc_.SectionEnd)
            n = static_cast<uint32_t>(std::min<size_t>({16, doc_.SectionEnd - a, bytes.size()}));
        RowWriter row(doc_.RowText[i]);
        row.Add(IsMarked(a, cursorAddress) ? ColourMarked : ColourAddress).Hex8(a).Add(' ');
        row.Add(ColourAsm).Add("- ").Add(ColourHex);
        for (uint32_t k = 0; k < 16; ++k) {
            if (k < n)
                row.Add(base::HexDigitChar(bytes[k] >> 4))
                    .Add(base::HexDigitChar(bytes[k]))
                    .Add(' ');
            else
                row.Add("?? ");
        }
        row.Add(' ').Add(ColourAsm);
        // Characters below 32 show as '.'. Other bytes are put in as they are.
        for (uint32_t k = 0; k < 16; ++k)
            row.Add(k >= n ? ' ' : bytes[k] < 32 ? '.' : static_cast<char>(bytes[k]));
        doc_.RowAddress[i] = a;
        a += n;
        // After row 0, `a` is the address of row 1, which NextLine scrolls to.
        if (i == 0) doc_.SecondRowAddress = a;
    }
    doc_.PageEnd = a;
}

// Counts only visible characters, skipping colour codes 1 to 7, and wraps the one at `column` in
// cursor colours. Example: "\x01AB" with column 1 becomes "\x01A\x05B\x06". Text no longer than
// the column in raw length comes back unmarked. If the column lies past the visible characters but
// inside the raw length, a highlighted space is appended.
std::string TEditor::MarkCursor(std::string_view text, int column) {
    if (text.size() <= static_cast<size_t>(column)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 3);
    int count = 0;
    bool marked = false;
    for (char c : text) {
        bool colour = c >= 1 && c <= 7;
        if (!colour && !marked && count == column) {
            out += ColourCursor;
            out += c;
            out += ColourBackground;
            marked = true;
        } else {
            out += c;
        }
        if (!colour) ++count;
    }
    if (!marked) {
        out += ColourCursor;
        out += ' ';
        out += ColourBackground;
    }
    return out;
}

void TEditor::ShowRow(std::string_view text, int row) {
    if (row == kInfoLine1 || row == kInfoLine3) {
        window_.SetInfoLine(row == kInfoLine1 ? 1 : 3, text);
        return;
    }
    std::string shown =
        row == doc_.CursorRow ? MarkCursor(text, doc_.CursorColumn) : std::string(text);
    // An unchanged row is not sent again, so the window repaints only rows that differ.
    if (row < window_.RowCount() && window_.RowText(row) == shown) return;
    window_.SetRowText(row, shown);
}

void TEditor::SetCursorRow(int row) {
    // No range check here; callers clamp the row first.
    doc_.CursorRow = static_cast<uint8_t>(row);
    window_.SelectOnlyRow(row);
}

uint8_t TEditor::RowOfAddress(uint32_t address) const {
    // One-based, so 0 can mean "not on screen"; GotoAddress subtracts one again.
    for (int i = 0; i < doc_.VisibleRows; ++i)
        if (doc_.RowAddress[i] == address) return static_cast<uint8_t>(i + 1);
    return 0;
}

int TEditor::VisibleLength(int row) const {
    return VisibleCount(doc_.RowText[row]);
}

int TEditor::ColumnAtX(int x) const {
    // Assumes a fixed-width font measured by one "X"; a zero width gives column 0.
    int width = window_.TextWidth("X");
    return width > 0 ? x / width : 0;
}

int TEditor::RowAtY(int y) const {
    // Each row is the text height plus 3 pixels.
    return y / (window_.TextHeight("Xyqg") + 3);
}

// --- Movement -------------------------------------------------------------------

void TEditor::GotoAddress(uint32_t address, bool keep) {
    // A line edit belongs to the row it began on; moving the view from a
    // dialog or by undo ends it like any other movement.
    if (doc_.EditRow != -1) EndLineEdit();
    // With `keep`, an address already on screen only moves the cursor. Otherwise the address
    // becomes the top, and the cursor goes to row 0 only with `keep`. Without it, the cursor row
    // number stays the same.
    uint8_t row = keep ? RowOfAddress(address) : 0;
    if (row != 0) {
        SetCursorRow(row - 1);
    } else {
        doc_.TopAddress = address;
        if (keep) SetCursorRow(0);
    }
    Refresh();
    // Runs after Refresh because the new top may lie in another section.
    UpdateScrollRange();
}

void TEditor::PreviousLine() {
    // While the edited line does not assemble, line and page movement is ignored.
    if (doc_.AsmOk == 0) return;
    EndLineEdit();
    if (doc_.CursorRow > 0)
        SetCursorRow(doc_.CursorRow - 1);
    else
        ScrollLineUp();
}

void TEditor::NextLine() {
    if (doc_.AsmOk == 0) return;
    EndLineEdit();
    // From the last row, the view scrolls so that the second row becomes the top.
    if (doc_.CursorRow < doc_.VisibleRows - 1)
        SetCursorRow(doc_.CursorRow + 1);
    else
        GotoAddress(doc_.SecondRowAddress, false);
}

void TEditor::PreviousPage() {
    if (doc_.AsmOk == 0) return;
    EndLineEdit();
    // An address of 0 means there is no earlier page, and the view stays put.
    if (uint32_t a = asmHelp_->PreviousPageAddress(doc_)) GotoAddress(a, false);
}

void TEditor::NextPage() {
    if (doc_.AsmOk == 0) return;
    EndLineEdit();
    GotoAddress(doc_.PageEnd, false);
}

void TEditor::ScrollLineUp() {
    if (uint32_t a = asmHelp_->PreviousLineAddress(doc_)) GotoAddress(a, false);
}

// The scroll bar works in RVAs of the top's section. It ends at the smaller of the virtual and raw
// sizes, and its position is TopAddress minus the image base.
void TEditor::UpdateScrollRange() {
    const PE::CSection* section = doc_.Pe().SectionOfVa(doc_.TopAddress);
    if (!section) return;
    const PE::ImageSectionHeader& header = section->Header();
    ScrollBarState scroll = window_.ScrollBar();
    scroll.minimum = header.VirtualAddress;
    scroll.maximum =
        int64_t{header.VirtualAddress} + std::min(header.VirtualSize, header.SizeOfRawData);
    scroll.largeStep = 1;
    scroll.position = doc_.TopAddress - doc_.Pe().ImageBase();
    window_.SetScrollBar(scroll);
}

void TEditor::SyncScrollPosition() {
    ScrollBarState scroll = window_.ScrollBar();
    // The unsigned cast makes a top below ImageStart a huge value that falls outside the range, so
    // the position is left alone.
    int64_t p = static_cast<uint32_t>(doc_.TopAddress - doc_.ImageStart);
    // The bar is set only when the value is in range and differs, which avoids needless scroll-bar
    // updates.
    if (scroll.minimum <= p && p < scroll.maximum && p != scroll.position) {
        scroll.position = p;
        window_.SetScrollBar(scroll);
    }
}

void TEditor::PushAddress(uint32_t target, uint32_t top, uint8_t row) {
    // Nothing is pushed without a target or a top. addressStack_ and rowStack_ always grow and
    // shrink together.
    if (target == 0 || top == 0) return;
    addressStack_.push_back(top);
    rowStack_.push_back(row);
    GotoAddress(target, true);
}

void TEditor::PopAddress() {
    if (addressStack_.empty()) return;
    uint32_t address = addressStack_.back();
    uint8_t row = rowStack_.back();
    addressStack_.pop_back();
    rowStack_.pop_back();
    // Restores the saved top, not kept on screen, so the page looks as it did when the address was
    // pushed; then the row.
    GotoAddress(address, false);
    SetCursorRow(row);
}

// --- Loading --------------------------------------------------------------------

namespace {

// Why `path` did not load: the file's own error where there is one.
std::string LoadFailureReason(const std::string& path, PE::PEStatus status,
                              const PE::CPortableExecutable& image) {
    // An unsupported image carries its own refusal text. For open and mapping failures the file is
    // opened again to get the system's reason. Otherwise the status's meaning is used, or its bare
    // text when that is empty.
    if (status == PE::PEStatus::Unsupported) return image.Refusal();
    if (status == PE::PEStatus::Open || status == PE::PEStatus::Mapping) {
        base::OpenedFile file = base::OpenRegularFile(path);
        if (!file.status.ok() && !file.status.reason.empty()) return file.status.reason;
    }
    const char* meaning = PE::StatusMeaning(status);
    return *meaning ? meaning : PE::StatusText(status);
}

}  // namespace

void TEditor::LoadFile(const std::string& name) {
    // Loaded aside: a file that fails leaves the open document as it was.
    auto image = std::make_unique<PE::CPortableExecutable>();
    // `opened` becomes the name actually loaded, which differs from `name` when the default file
    // is used instead.
    std::string opened = name;
    if (PE::PEStatus status = image->Open(opened); status != PE::PEStatus::None) {
        window_.Messages().Show(platform::MessageIcon::Error,
                                "An error occured trying to load the file.\n'" + name +
                                    "': " + LoadFailureReason(name, status, *image));
        if (doc_.Pe().IsLoaded()) return;
        // At start there is nothing to keep: the default file stands in.
        opened = defaultFile_;
        if (image->Open(opened) != PE::PEStatus::None) {
            // With neither file loaded, the rows are disabled and the document is left untouched.
            window_.SetRowsEnabled(false);
            return;
        }
    }
    // The new image takes the document's place only after it opened without error; the old one is
    // destroyed with `image`.
    std::swap(doc_.Image, image);
    // The first 7 characters of the old caption are kept in front of the file name.
    std::string caption = window_.Caption().substr(0, 7);
    window_.SetCaption(caption + " [" + opened + "]");
    CopyText(doc_.FileName, opened);
    doc_.Modified = false;
    ResetDocument();
}

void TEditor::ClearHistory() {
    // Clears both place stacks and the undo records, and closes any line edit without restoring
    // bytes.
    addressStack_.clear();
    rowStack_.clear();
    undoStack_.clear();
    doc_.EditRow = -1;
    doc_.AsmOk = 1;
    doc_.SavedCount = 0;
}

void TEditor::ResetDocument() {
    // Records and places of another image must never apply to this one.
    ClearHistory();
    window_.SetRowsEnabled(true);
    // The headers, image bounds and import names are set before GotoAddress, because composing
    // rows and annotating references read them.
    doc_.Pe().Headers().GetNtHeaders(doc_.NtHeaders);
    const PE::ImageOptionalHeader32& optional = doc_.NtHeaders.OptionalHeader;
    doc_.ImageStart = optional.ImageBase;
    doc_.ImageEnd = optional.ImageBase + optional.SizeOfImage;
    asmHelp_->BuildImportNames(doc_);
    // Starts at the entry point, an RVA made absolute with the image base.
    GotoAddress(optional.AddressOfEntryPoint + doc_.ImageStart, true);
    UpdateScrollRange();
    Refresh();
    // The bookmark menu is rebuilt for the new file's name.
    window_.RebuildBookmarkMenu(doc_.FileName);
}

// --- Editing --------------------------------------------------------------------

PasteResult TEditor::Paste(uint32_t at, const ClipBlock& block, const PasteOptions& options) {
    PasteResult result = PasteBlock(doc_, at, block, options);
    if (result.message) window_.Messages().Show(platform::MessageIcon::Error, result.message);
    // A block that does not fit leaves everything as it was.
    if (result.status != PasteStatus::Refused) Refresh();
    return result;
}

void TEditor::ReplaceImage(std::unique_ptr<PE::CPortableExecutable> image) {
    // The old image handed back is dropped at the end of this statement. Modified stays true,
    // since ResetDocument does not clear it.
    evo2::ReplaceImage(doc_, std::move(image), "<Internal>");
    ResetDocument();
}

bool TEditor::SaveImage(const std::string& name) {
    PE::CPortableExecutable& image = doc_.Pe();
    base::FileResult failure;
    // Sections are aligned first; the file is saved only when that succeeds.
    PE::PEStatus status = image.AlignSections();
    if (status == PE::PEStatus::None) status = image.Save(name, &failure);
    if (status != PE::PEStatus::None) {
        // The file's own error names the file; the model's status does not.
        std::string why = failure.message;
        if (why.empty()) {
            const char* meaning = PE::StatusMeaning(status);
            why = "'" + name + "': " + (*meaning ? meaning : PE::StatusText(status));
        }
        window_.Messages().Show(platform::MessageIcon::Error, "Could not save file\n" + why);
        return false;
    }
    // The file on disk now holds every change.
    doc_.Modified = false;
    return true;
}

void TEditor::SetNibble(uint32_t va, int digit, bool high) {
    std::span<uint8_t> target = doc_.Pe().BytesOfVa(va);
    if (target.empty()) return;
    // Keeps the other half of the byte. Example: byte 0x3C with digit 7 becomes 0x7C as the high
    // nibble, or 0x37 as the low one.
    uint8_t value = high ? static_cast<uint8_t>((target[0] & 0x0F) | (digit << 4))
                         : static_cast<uint8_t>((target[0] & 0xF0) | digit);
    WriteImage(doc_, ChangeKind::HexTyping, va, {&value, 1});
}

void TEditor::PrepareEditText(const x86::DecodedInstruction& decoded) {
    // While a line is being edited, the typed text stays instead of the text decoded from the
    // bytes.
    if (doc_.EditRow != -1) return;
    StoreEditText(doc_, std::string(decoded.text).substr(0, kEditMax));
}

void TEditor::TypeKey(uint16_t code) {
    if (doc_.DisplayMode == AssemblerMode)
        TypeAssembler(code);
    else if (doc_.DisplayMode == HexMode)
        TypeHex(code);
}

void TEditor::TypeAssembler(uint16_t code) {
    int column = doc_.CursorColumn;
    // Hex digits in assembler mode overwrite the bytes directly, but only while no line edit has
    // failed.
    if (column >= kColHex && column <= kColAsmHexLast && doc_.AsmOk == 1) {
        EndLineEdit();
        int digit = HexDigit(code);
        if (digit < 0) return;
        if (doc_.RowFlags[doc_.CursorRow] & RowNotDecodable) return;
        // A cursor past the instruction's last digit moves on to the next row first. Example: a
        // 2-byte instruction ends at column 14, so typing at column 15 goes to the next row.
        if (doc_.CursorColumn > 2 * doc_.RowLength[doc_.CursorRow] + kColHex - 1) {
            NextLine();
            doc_.CursorColumn = kColHex;
            if (doc_.RowFlags[doc_.CursorRow] & RowNotDecodable) return;
        }
        int p = doc_.CursorColumn - kColHex;
        // Two columns per byte, even offsets for the high nibble. Example: column 14 gives p = 3,
        // the low nibble of byte 1.
        SetNibble(doc_.RowAddress[doc_.CursorRow] + p / 2, digit, p % 2 == 0);
        if (++doc_.CursorColumn > kColAsmHexLast) {
            NextLine();
            doc_.CursorColumn = kColHex;
        }
        Refresh();
        return;
    }
    bool allowed =
        IsEditFunction(code) ||
        (code < 256 && kAsmCharacters.find(static_cast<char>(code)) != std::string_view::npos);
    if (column < kColAsm || column > kColAsmLast || !allowed) return;

    size_t p = column - kColAsm;
    uint32_t address = doc_.RowAddress[doc_.CursorRow];
    std::span<uint8_t> location = doc_.Pe().BytesOfVa(address);
    // The first key of a line edit saves up to 16 bytes at the row so that a failed or longer
    // instruction can be put back. It also records the row and the old instruction length.
    if (doc_.EditRow == -1) {
        if (location.empty()) return;
        // Every byte a longer instruction may overwrite must be restorable.
        doc_.SavedCount = static_cast<uint8_t>(std::min<size_t>(16, location.size()));
        std::memcpy(doc_.SavedBytes, location.data(), doc_.SavedCount);
        doc_.EditRow = static_cast<int8_t>(doc_.CursorRow);
        doc_.OldLength = doc_.RowLength[doc_.EditRow];
    }

    std::string text = EditString(doc_);
    if (!IsEditFunction(code)) {
        // In insert mode the text moves right and is cut back to 50, losing its last character.
        if (doc_.InsertMode == 1) {
            if (p < kEditWidth && p < text.size()) {
                text.insert(p, 1, ' ');
                text.resize(kEditWidth);
            }
        }
        // Typing past the end pads with spaces up to the cursor.
        if (text.size() <= p) text.resize(p + 1, ' ');
        text[p] = static_cast<char>(code);
        ++doc_.CursorColumn;
    } else if (code == EF_DEL_CHAR_BACK) {
        // The min keeps the position inside the text; erasing at its end removes nothing.
        if (column > kColAsm) {
            text.erase(std::min(p - 1, text.size()), 1);
            --doc_.CursorColumn;
        }
    } else if (code == EF_DEL_CHAR_FWD) {
        // At least one character is kept.
        if (text.size() > 1 && p < text.size()) text.erase(p, 1);
    } else if (code == EF_DEL_TO_END) {
        text.resize(std::min(p, text.size()));
    } else if (code == EF_TOGGLE_INSERT) {
        doc_.InsertMode = 1 - doc_.InsertMode;
    }
    StoreEditText(doc_, std::move(text));

    x86::EncodedInstruction encoded;
    // The whole line is assembled again at every key, in its shortest encoding at the row's
    // address.
    const char* error = asmHelp_->AssembleShortest(doc_.EditText, address, true, encoded);
    uint32_t length = error ? 0 : static_cast<uint32_t>(encoded.length);
    // The write covers the longer of the new and old instruction. Example: an old 5-byte
    // instruction replaced by a 2-byte one gives 2 encoded bytes and 3 NOPs (0x90).
    uint32_t span = std::max<uint32_t>(length, doc_.OldLength);
    // Everything written must lie within the bytes saved when the edit began.
    if (!error && span > doc_.SavedCount) error = "Instruction does not fit in the section";
    if (error) {
        // Bytes already written stay until the line assembles or EndLineEdit restores the saved
        // ones.
        doc_.AsmOk = 0;
        CopyText(doc_.AsmMessage, std::string_view(error).substr(0, 49));
    } else {
        doc_.AsmOk = 1;
        uint8_t code_[16];
        // Starting from the saved copy rewrites the bytes beyond the span with their values from
        // before the edit.
        std::memcpy(code_, doc_.SavedBytes, doc_.SavedCount);
        std::memcpy(code_, encoded.bytes, length);
        std::fill(code_ + length, code_ + span, uint8_t{0x90});
        WriteImage(doc_, ChangeKind::Assembly, address, {code_, doc_.SavedCount});
        doc_.AsmMessage[0] = 0;
        doc_.UndoLength = static_cast<uint8_t>(span);
        // Each record holds the bytes from before the edit began. A new one is pushed only when
        // the address, length or those bytes differ from the top record, so keystrokes that keep
        // the same span add nothing.
        const TASMUndo* top = undoStack_.empty() ? nullptr : undoStack_.back().get();
        bool same = top && top->RestoreAddress == address && top->RestoreCount == doc_.UndoLength &&
                    std::memcmp(top->RestoreBytes, doc_.SavedBytes, doc_.UndoLength) == 0;
        if (!same) {
            auto record = std::make_unique<TASMUndo>();
            std::memcpy(record->RestoreBytes, doc_.SavedBytes, sizeof record->RestoreBytes);
            record->RestoreCount = doc_.UndoLength;
            record->RestoreAddress = address;
            undoStack_.push_back(std::move(record));
        }
    }
    Refresh();
}

void TEditor::TypeHex(uint16_t code) {
    // Hex mode uses three columns per byte, and the third one is the separating space. Example:
    // column 13 is a separator and is skipped to 14, where p = 3 is the high nibble of byte 1.
    auto separator = [](int column) { return (column - kColHex + 1) % 3 == 0; };
    if (doc_.CursorColumn >= kColHex && doc_.CursorColumn <= kColHexLast) {
        int digit = HexDigit(code);
        if (digit < 0) return;
        if (separator(doc_.CursorColumn)) ++doc_.CursorColumn;
        int p = doc_.CursorColumn - kColHex;
        SetNibble(doc_.RowAddress[doc_.CursorRow] + p / 3, digit, p % 3 == 0);
        if (++doc_.CursorColumn > kColHexLast) {
            NextLine();
            doc_.CursorColumn = kColHex;
        }
        // The cursor skips the separator after the digit too, so it rests on the next byte's first
        // digit.
        if (separator(doc_.CursorColumn)) ++doc_.CursorColumn;
        Refresh();
    } else if (doc_.CursorColumn >= kColAscii && doc_.CursorColumn <= kColAsciiLast) {
        // Only the low byte of the key code is written.
        uint8_t value = static_cast<uint8_t>(code);
        WriteImage(doc_, ChangeKind::HexTyping,
                   doc_.RowAddress[doc_.CursorRow] + (doc_.CursorColumn - kColAscii), {&value, 1});
        if (++doc_.CursorColumn > kColAsciiLast) {
            NextLine();
            doc_.CursorColumn = kColAscii;
        }
        Refresh();
    }
}

void TEditor::EndLineEdit() {
    // A failed line gets the saved bytes back at the cursor row's address. The message stays for
    // the status panel.
    if (doc_.AsmOk == 0) {
        uint32_t address = doc_.RowAddress[doc_.CursorRow];
        WriteImage(doc_, ChangeKind::EditRevert, address, {doc_.SavedBytes, doc_.SavedCount});
        doc_.AsmOk = 1;
        CopyText(doc_.AsmMessage, Format("Edit at %X undone due to errors in assembly", address));
    }
    doc_.EditRow = -1;
}

void TEditor::Undo() {
    if (undoStack_.empty()) {
        window_.Messages().Show(platform::MessageIcon::Warning, "Undo not possible.");
        return;
    }
    std::unique_ptr<TASMUndo> record = std::move(undoStack_.back());
    undoStack_.pop_back();
    // Moves to the address, kept on screen, before writing the bytes back.
    GotoAddress(record->RestoreAddress, true);
    WriteImage(doc_, ChangeKind::Undo, record->RestoreAddress,
               {record->RestoreBytes, record->RestoreCount});
    Refresh();
}

// --- References -----------------------------------------------------------------

void TEditor::AnnotateReference(const x86::DecodedInstruction& decoded, int i, char* text) {
    // The first of jump target, address constant and immediate that lies inside the image is
    // taken; 0 means none.
    uint32_t target = 0;
    for (uint32_t candidate :
         {decoded.jumpTarget, decoded.addressConstant, decoded.immediateConstant}) {
        if (candidate >= doc_.ImageStart && candidate < doc_.ImageEnd) {
            target = candidate;
            break;
        }
    }
    if (target == 0) return;
    char number[12];
    int numberLength = std::snprintf(number, sizeof number, "%X", target);
    size_t length = std::strlen(text);
    // The target's hex text is searched from raw offset kColAsm on, in the instruction part of the
    // row.
    if (length <= kColAsm) return;
    const char* found = std::strstr(text + kColAsm, number);
    if (!found) return;
    size_t at = static_cast<size_t>(found - text);
    // Whatever follows the number is copied out now, because the writer overwrites it.
    std::string rest(found + numberLength);
    doc_.RowFlags[i] |= RowHasReference;
    doc_.RowTarget[i] = target;

    RowWriter row(text, at);
    const std::string* name = asmHelp_->ReferenceName(doc_, target);
    // Other rows show the name in place of the number. The cursor row keeps the number, without
    // colour codes around it.
    if (name && i != doc_.CursorRow) {
        row.Add(ColourHex).Add(*name).Add(ColourAsm).Add(rest);
        // Keep the row about as wide as it was.
        size_t surplus =
            name->size() > static_cast<size_t>(numberLength) ? name->size() - numberLength : 0;
        // The extra length of the name is taken back from trailing spaces. Example: a 14-character
        // name for a 6-digit number removes up to 8 trailing spaces.
        size_t end = row.Length();
        while (surplus > 0 && end > 0 && text[end - 1] == ' ') --end, --surplus;
        text[end] = 0;
        return;
    }
    if (i == doc_.CursorRow)
        row.Add(std::string_view(number, numberLength)).Add(rest);
    else
        row.Add(ColourHex).Add(std::string_view(number, numberLength)).Add(ColourAsm).Add(rest);
    if (const std::string* s = asmHelp_->ReferenceString(doc_, target)) {
        size_t end = row.Length();
        if (end > 0) {
            // The note starts one character before the end, over the row's last character.
            RowWriter tail(text, end - 1);
            tail.Add("; Refstr: ").Add(*s);
        }
    }
}

}  // namespace evo2
