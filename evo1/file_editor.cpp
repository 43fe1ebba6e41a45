/*
 * Backs a patcher tab for 32-bit PE files. It opens a file into memory, lists ten decoded
 * instructions from a chosen virtual or relative address, and assembles typed lines at that
 * address into a byte cache of patch records. Records can be undone newest first and are written
 * on closing, either into the opened file or into a complete copy. The file bytes in memory stay
 * as read; patches live only in `cache_` until saving. `controls` is the state the view reads;
 * each handler updates it, and List rebuilds the rows from currentVa_ and currentOffset_. Reset
 * returns everything to the closed state and ends every successful save.
 */
#include "evo1/file_editor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <span>

#include "base/bytes.h"
#include "base/files.h"
#include "engine/decoder.h"
#include "evo1/common.h"
#include "evo1/opcode_generator.h"
#include "platform/replace_question.h"

namespace evo1 {

using platform::MessageIcon;

namespace {

// Appends `value` as four little-endian bytes.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    base::StoreLe32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Reads four little-endian bytes at `at`; callers keep at + 4 within the cache.
uint32_t GetU32(const std::vector<uint8_t>& in, size_t at) {
    return base::LoadLe32(in.data() + at);
}

}  // namespace

FileEditor::FileEditor(platform::Messages& messages, platform::Dialogs& dialogs,
                       OpcodeGenerator* hexMemo)
    : messages_(messages), dialogs_(dialogs), hexMemo_(hexMemo) {}

void FileEditor::Fail(const std::string& text) {
    messages_.Show(MessageIcon::Error, text);
}

// Returns every field and control to the closed state. mode_ returns to 0666 until a file's own
// mode is taken at opening, and file_ is emptied.
void FileEditor::Reset() {
    changeCount_ = 0;
    cache_.clear();
    cache_.shrink_to_fit();
    controls.addressReadOnly = true;
    controls.status = "Ok.";
    controls.assemble.clear();
    controls.assembleReadOnly = true;
    controls.segment.clear();
    controls.size.clear();
    controls.rva.clear();
    controls.va.clear();
    controls.fileName.clear();
    controls.rows.clear();
    controls.undoEnabled = false;
    controls.openCaption = "Open...";
    controls.openTag = 0;
    controls.changes = "Code changes: 0";
    controls.focus = EditorControls::Focus::None;
    open_ = false;
    path_.clear();
    stamp_.reset();
    mode_ = 0666;
    file_.Load({});
    currentVa_ = currentOffset_ = 0;
    sectionEnd_ = 0;
    listed_ = false;
}

// The same button closes an open file; otherwise it resets and asks for a file. A cancelled
// chooser leaves the tab reset.
void FileEditor::Button8Click() {
    if (open_) {
        Close();
        return;
    }
    Reset();
    auto path = dialogs_.OpenFile("", kOpenFilter);
    if (!path) return;
    Open(*path);
}

bool FileEditor::Open(const std::string& name) {
    const std::string path = name;  // `name` may be Path(), which Reset empties
    Reset();
    controls.fileName = path;

    // A FIFO or device is refused without waiting, so it cannot hang the dialog.
    base::ReadResult file = base::ReadRegularFile(path, 0xFFFFFFFFull);
    // Failures at opening and at reading, and any other failure or an empty file, each show their
    // own message and leave the editor reset.
    if (file.status.step == base::FileStep::Open) {
        messages_.Show(MessageIcon::None, "Couldn't open file with CreateFile()");
        return false;
    }
    if (file.status.step == base::FileStep::Read) {
        messages_.Show(MessageIcon::None, "Couldn't map view of file with MapViewOfFile()");
        return false;
    }
    if (!file.ok() || file.bytes.empty()) {
        messages_.Show(MessageIcon::None, "Couldn't open file mapping with CreateFileMapping()");
        return false;
    }
    return OpenBytes(path, std::move(file.bytes), file.stamp, file.mode);
}

// Every refusal empties file_ and shows its text in a box, except NotImage, which writes a line to
// the hex memo when there is one. On success, the path, stamp and mode are kept for saving.
bool FileEditor::OpenBytes(const std::string& path, std::vector<uint8_t> bytes,
                           std::optional<base::FileStamp> stamp, mode_t mode) {
    controls.fileName = path;
    const char* refusal = nullptr;
    std::string unsupported;
    switch (file_.Load(std::move(bytes))) {
        case PeFile::Verdict::Ok:
            break;
        case PeFile::Verdict::NotPe:
            refusal = "Not Win32 PE !";
            break;
        case PeFile::Verdict::NotI386:
            refusal = "Not a valid I386 EXE file, or corrupt EXE file.";
            break;
        case PeFile::Verdict::Unsupported:
            unsupported = file_.Refusal();
            // The text is held in `unsupported`, which lives to the end of the function, so
            // `refusal` stays valid until it is shown.
            refusal = unsupported.c_str();
            break;
        case PeFile::Verdict::NotImage:
            file_.Load({});
            if (hexMemo_) hexMemo_->hexLines.push_back("Not a 32-bit executable image");
            return false;
        case PeFile::Verdict::NoOptionalHeader:
            refusal = "Can't read optional header - file corrupt or incorrect file type";
            break;
        case PeFile::Verdict::BadMagic:
            refusal = "Unknown PE optional header magic value!";
            break;
        case PeFile::Verdict::NoSectionHeader:
            refusal = "Error occured retrieving section header entry.";
            break;
        case PeFile::Verdict::SectionCount:
            refusal = "Unsupported number of sections: a file needs 1 to 512 sections.";
            break;
    }
    if (refusal) {
        file_.Load({});
        messages_.Show(MessageIcon::None, refusal);
        return false;
    }
    open_ = true;
    path_ = path;
    stamp_ = stamp;
    mode_ = mode;
    controls.addressReadOnly = false;
    // The VA box is filled with the entry point when the file has one.
    if (auto entry = file_.EntryVa()) controls.va = Prefixed(*entry);
    controls.focus = EditorControls::Focus::VaBox;
    if (file_.EntryOutsideCode())
        messages_.Show(MessageIcon::Warning,
                       "Entry point is not inside an executable code section !");
    controls.openCaption = "Close";
    controls.openTag = 1;
    return true;
}

// sectionEnd_ is the VA one past the section's raw data, summed in 64 bits so it cannot wrap.
// Image base 0x400000, section VA 0x1000 and raw size 0x2000 give 0x403000. The raw size, not the
// virtual size, bounds listing and assembling.
void FileEditor::SelectSection(const Section& section) {
    controls.segment = section.name;
    controls.size = Prefixed(section.sizeOfRawData);
    sectionEnd_ = uint64_t{section.virtualAddress} + section.sizeOfRawData + file_.ImageBase();
}

// Listing writes both address boxes afresh.
bool FileEditor::GoTo(std::optional<uint32_t> va, const char* failure) {
    // An address is accepted only with a file open, at or above the image base, and inside a
    // section; otherwise assembling is locked. With base 0x400000, VA 0x401234 and a section at VA
    // 0x1000 with raw pointer 0x400, the RVA is 0x1234 and the file offset is 0x634.
    const Section* section = nullptr;
    if (va && open_ && *va >= file_.ImageBase())
        section = file_.SectionOfRva(*va - file_.ImageBase());
    if (!section) {
        controls.status = failure;
        controls.assembleReadOnly = true;
        return false;
    }
    uint32_t rva = *va - file_.ImageBase();
    currentVa_ = *va;
    currentOffset_ = rva - section->virtualAddress + section->pointerToRawData;
    controls.status = "Ok. New file offset = " + Prefixed(currentOffset_);
    SelectSection(*section);
    listed_ = true;
    List(true);
    controls.assembleReadOnly = false;
    return true;
}

void FileEditor::VaBoxExit() {
    // Unparsable text gives nullopt, which GoTo refuses.
    GoTo(ParseInteger(controls.va), "Virtual address is out of range!");
}

void FileEditor::RvaBoxExit() {
    std::optional<uint32_t> va;
    // The RVA becomes a VA, so both boxes go through the same check in GoTo.
    if (auto rva = ParseInteger(controls.rva); rva && open_) va = *rva + file_.ImageBase();
    GoTo(va, "Relative address is out of range!");
}

// Lists up to ten rows from currentVa_/currentOffset_; `consumed` is the number of bytes stepped
// over so far. Every row needs 32 readable file bytes, so the last 31 bytes of a file list as not
// readable.
void FileEditor::List(bool intoAssembleBox) {
    controls.rows.clear();
    if (!open_) return;
    const uint32_t imageBase = file_.ImageBase();
    uint64_t consumed = 0;
    for (int row = 0; row < 10; ++row) {
        uint64_t va = uint64_t{currentVa_} + consumed;
        uint64_t offset = uint64_t{currentOffset_} + consumed;
        ListingRow line{Hex8(static_cast<uint32_t>(va)), {}, {}};
        if (!file_.Inside(offset, 32)) {
            line.text = "< Address Not Readable >";
            controls.rows.push_back(line);
            break;
        }
        // `consumed` does not grow here or at the section crossing below, so every later row
        // repeats the same marker.
        if (va >= sectionEnd_) {
            line.text = "< Outside current section >";
            controls.rows.push_back(line);
            continue;
        }
        uint8_t bytes[32];
        file_.Read(offset, bytes, sizeof bytes);
        x86::DecodedInstruction decoded{};
        uint32_t length = x86::DecodeInstruction(bytes, sizeof bytes, static_cast<uint32_t>(va),
                                                 decoded, x86::FullText, x86::Dialect::Evo1);
        if (decoded.errorCode != 0) {
            line.text = "< Unable to disassemble >";
            controls.rows.push_back(line);
            // Steps one byte to try again at the next position.
            consumed += 1;
            continue;
        }
        if (va + length > sectionEnd_) {
            line.text = "< Cross of section boundary >";
            controls.rows.push_back(line);
            continue;
        }
        line.text = decoded.text;
        // In info mode 2 the column shows the hex dump. Otherwise it shows the remark, replaced by
        // "C=" and up to 16 bytes at addressConstant when that address maps into the file: as
        // ASCII with '.' for unprintable bytes in mode 1, as hex in the other modes.
        line.info = InfoMode() == 2 ? decoded.hexDump : decoded.remark;
        if (InfoMode() != 2 && decoded.addressConstant != 0) {
            if (auto at = file_.RvaToOffset(decoded.addressConstant - imageBase)) {
                uint8_t data[16];
                // The count is clipped to the bytes left in the view: an offset 5 bytes before its
                // end gives 5, and an offset past its end gives 0.
                size_t count = static_cast<size_t>(std::min<uint64_t>(
                    16, file_.ViewSize() - std::min<uint64_t>(*at, file_.ViewSize())));
                file_.Read(*at, data, count);
                line.info = "C=";
                if (InfoMode() == 1) {
                    for (size_t i = 0; i < count; ++i)
                        line.info +=
                            (data[i] >= 32 && data[i] <= 126) ? static_cast<char>(data[i]) : '.';
                } else {
                    line.info += HexBytes(data, count);
                }
            }
        }
        controls.rows.push_back(line);
        consumed += length;
        // The first row's text goes into the assemble box, ready for editing.
        if (row == 0 && intoAssembleBox) {
            controls.assemble = decoded.text;
            controls.focus = EditorControls::Focus::Assemble;
        }
    }
    controls.va = Prefixed(currentVa_);
    controls.rva = Prefixed(currentVa_ - imageBase);
}

// Clicking cycles the info column through tags 3 → 4 → 5 → 3, each with its caption; other tags
// are ignored. The rows are rebuilt only after an address was listed.
void FileEditor::ListView1ColumnClick(int tag) {
    switch (tag) {
        case 3:
            controls.infoCaption = "Hex Code", controls.infoTag = 4;
            break;
        case 4:
            controls.infoCaption = "Info/Hex", controls.infoTag = 5;
            break;
        case 5:
            controls.infoCaption = "Info/Ascii", controls.infoTag = 3;
            break;
        default:
            return;
    }
    if (listed_) List(false);
}

void FileEditor::Edit6Enter() {
    // Nothing to assemble into before an address was accepted.
    if (!open_ || controls.assembleReadOnly) return;
    // Rejected are errors, encodings with wildcards, and code that would run past sectionEnd_; the
    // sum is done in 64 bits.
    x86::AsmResult code = AssembleAt(controls.assemble, currentVa_);
    if (!code.ok) {
        controls.status = code.error;
        return;
    }
    if (code.HasWildcards()) {
        controls.status = "Command does not support given operands";
        return;
    }
    if (uint64_t{currentVa_} + code.length > sectionEnd_) {
        controls.status = "Can't fit code into current section";
        return;
    }
    // A record is VA, file offset, length, the code bytes, then the record's own start. A 5-byte
    // patch as the first record fills cache bytes 0..20 and ends with 0; the next record starts at
    // 21.
    size_t start = cache_.size();
    try {
        PutU32(cache_, currentVa_);
        PutU32(cache_, currentOffset_);
        PutU32(cache_, code.length);
        cache_.insert(cache_.end(), code.bytes, code.bytes + code.length);
        PutU32(cache_, static_cast<uint32_t>(start));
    } catch (const std::bad_alloc&) {
        // Cutting back to `start` drops a partly written record, so the cache keeps only whole
        // records.
        cache_.resize(start);
        const char* text = "Unable to cache code modification - check free memory";
        Fail(text);
        controls.status = text;
        return;
    }
    ++changeCount_;
    controls.changes = "Code changes: " + std::to_string(changeCount_);
    controls.undoEnabled = true;
    // The position moves past the new bytes, so the next line is assembled after them.
    currentOffset_ += code.length;
    currentVa_ += code.length;
    controls.status = "Ok. New file offset = " + Prefixed(currentOffset_);
    List(true);
}

void FileEditor::UndoButtonClick() {
    if (changeCount_ == 0 || cache_.size() < 4) return;
    --changeCount_;
    controls.changes = "Code changes: " + std::to_string(changeCount_);
    controls.undoEnabled = changeCount_ > 0;
    // The trailing start locates the newest record. Its VA and offset, where it was assembled,
    // become the current position, and the record is cut off.
    size_t start = GetU32(cache_, cache_.size() - 4);
    currentVa_ = GetU32(cache_, start);
    currentOffset_ = GetU32(cache_, start + 4);
    cache_.resize(start);
    // The restored address may lie in another section than the one shown
    // last; its own end must bound the next assembly.
    if (const Section* section = file_.SectionOfRva(currentVa_ - file_.ImageBase()))
        SelectSection(*section);
    controls.status = "Undo Ok. New file offset = " + Prefixed(currentOffset_);
    List(true);
    controls.assembleReadOnly = false;
}

void FileEditor::Close() {
    if (!open_) return;
    // Only an explicit No drops the patches; a cancelled box keeps them.
    std::optional<bool> save =
        changeCount_ == 0 ? false : messages_.AskYesNoCancel("Save changes ?");
    if (!save) return;
    if (!*save) {
        Reset();
        return;
    }
    // The chooser starts at the opened file's path.
    auto target = dialogs_.SaveFile("Save patched file...", kSaveFilter, path_);
    // A file changed on disk is left alone; the chooser comes back for a copy.
    for (;;) {
        if (!target) {
            messages_.Show(MessageIcon::Information, "Save & close operation aborted !");
            return;
        }
        Saved saved = Save(*target);
        // Ok and Failed end the loop; a failure leaves the file open with its patches, since only
        // a successful save resets. ChangedOnDisk and Declined ask for another name.
        if (saved != Saved::ChangedOnDisk && saved != Saved::Declined) return;
        target = dialogs_.SaveFile("Save patched file as a copy...", kSaveFilter, "");
    }
}

void FileEditor::FormClose() {
    Reset();
}

// Nothing to lose means closing at once; otherwise Close asks, and the answer is whether the file
// ended up closed.
bool FileEditor::CanClose() {
    if (!open_ || changeCount_ == 0) return true;
    Close();
    return !open_;
}

// Writes each record's bytes at its file offset in the order assembled, so where patches overlap
// the later one wins. Each record spans 12 + length + 4 cache bytes.
bool FileEditor::ApplyRecords(int fd) {
    size_t at = 0;
    // At least a full header must remain for a record to be read.
    while (at + 12 <= cache_.size()) {
        uint32_t offset = GetU32(cache_, at + 4);
        uint32_t length = GetU32(cache_, at + 8);
        if (::lseek(fd, offset, SEEK_SET) != static_cast<off_t>(offset)) {
            Fail("File positioning error !");
            return false;
        }
        if (base::WriteAll(fd, std::span(cache_).subspan(at + 12, length)) != 0) {
            Fail("File write error !");
            return false;
        }
        at += 12 + length + 4;
    }
    return true;
}

bool FileEditor::SaveTo(const std::string& target) {
    return Save(target) == Saved::Ok;
}

// The descriptor holds the bytes that are in memory. Contents decide, not
// times: a plain `touch` changes nothing, and a time can repeat within a
// clock tick while the bytes differ.
bool FileEditor::StillAsOpened(int fd) const {
    if (!stamp_) return true;  // opened from bytes of unknown origin
    // The size must match first. Then every byte is compared in 64 KiB chunks through pread, which
    // leaves the descriptor's position alone. EINTR is retried, a short read compares what
    // arrived, and an early end of file or an error means changed.
    std::optional<base::FileStamp> now = base::StampOf(fd);
    if (!now || now->size != file_.Bytes().size()) return false;
    std::span<const uint8_t> opened = file_.Bytes();
    uint8_t chunk[65536];
    for (size_t at = 0; at < opened.size();) {
        size_t want = std::min(sizeof chunk, opened.size() - at);
        ssize_t got = ::pread(fd, chunk, want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || !std::equal(chunk, chunk + got, opened.begin() + at)) return false;
        at += static_cast<size_t>(got);
    }
    return true;
}

FileEditor::Saved FileEditor::SaveInPlace(const std::string& target) {
    // Opened non-blocking, like reading at opening, so a FIFO or device cannot hang the save.
    base::UniqueFd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0 && errno == EACCES) {
        // Read-only and the user said replace it: a whole new file goes in
        // its place, as long as the old one is still what was opened.
        base::UniqueFd check(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (check.get() >= 0 && !StillAsOpened(check.get())) {
            messages_.Show(MessageIcon::Warning, kChangedOnDisk);
            return Saved::ChangedOnDisk;
        }
        // The old file is readable and unchanged, so a complete new file replaces it through
        // SaveCopy. If even the read-only open fails, the failure below reports it.
        if (check.get() >= 0) return SaveCopy(target);
    }
    if (fd.get() < 0) {
        Fail("Unable to open file for writing !");
        return Saved::Failed;
    }
    if (!StillAsOpened(fd.get())) {
        messages_.Show(MessageIcon::Warning, kChangedOnDisk);
        return Saved::ChangedOnDisk;
    }
    if (!ApplyRecords(fd.get())) return Saved::Failed;
    // An error from fsync or from closing counts as a failed write.
    if (::fsync(fd.get()) != 0 || !fd.Close()) {
        Fail("File write error !");
        return Saved::Failed;
    }
    // The patches are now in the file, so the cache and the open file are dropped.
    Reset();
    return Saved::Ok;
}

FileEditor::Saved FileEditor::Save(const std::string& target) {
    if (!open_) return Saved::Failed;
    // The confirmation from MayReplaceFile is a precondition; refusing it returns Declined, which
    // sends Close back to the chooser.
    if (!platform::MayReplaceFile(messages_, target)) return Saved::Declined;
    // The opened file itself (under any name it has now), or whatever now
    // bears its name: that one is patched in place, or refused when it is
    // no longer what was opened. A name with no file is a new copy.
    auto targetIdentity = IdentityOf(target);
    if (targetIdentity && ((stamp_ && *targetIdentity == stamp_->identity) || target == path_ ||
                           targetIdentity == IdentityOf(path_)))
        return SaveInPlace(target);
    return SaveCopy(target);
}

FileEditor::Saved FileEditor::SaveCopy(const std::string& target) {
    // The copy is the bytes read at opening plus the records, built beside
    // the target and put in its place when whole and patched, so it needs
    // no original any more and a failure never leaves a truncated file. A
    // chosen name that is a link means the file it points to.
    base::AtomicFile copy(target, mode_);
    if (!copy.Create()) {
        Fail("Unable to open file for writing !");
        return Saved::Failed;
    }
    // The opened bytes are written first; ApplyRecords then seeks on the same descriptor and
    // overwrites the patched ranges.
    if (!copy.Write(file_.Bytes())) {
        Fail("Short write occured. Disk full ?");
        return Saved::Failed;
    }
    if (!ApplyRecords(copy.fd())) return Saved::Failed;
    base::WriteResult placed = copy.Commit();
    if (!placed) {
        // A failure at the rename step is reported as an open failure, every other step as a write
        // error.
        Fail(placed.step == base::FileStep::Rename ? "Unable to open file for writing !"
                                                   : "File write error !");
        return Saved::Failed;
    }
    Reset();
    return Saved::Ok;
}

}  // namespace evo1
