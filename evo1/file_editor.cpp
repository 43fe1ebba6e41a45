#include "evo1/file_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/decoder.h"
#include "evo1/common.h"
#include "evo1/opcode_generator.h"

namespace evo1 {

using platform::MessageIcon;

namespace {

constexpr uint32_t kBlock = 4096;

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const std::vector<uint8_t>& in, size_t at) {
    return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
           static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; false when the close reported an error (data not written).
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// Reads up to `size` bytes, short only at the end of the file or on error.
ssize_t ReadFull(int fd, uint8_t* data, size_t size) {
    size_t total = 0;
    while (total < size) {
        ssize_t done = ::read(fd, data + total, size - total);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return -1;
        if (done == 0) break;
        total += static_cast<size_t>(done);
    }
    return static_cast<ssize_t>(total);
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileEditor::FileEditor(platform::Messages& messages, platform::Dialogs& dialogs,
                       OpcodeGenerator* hexMemo)
    : messages_(messages), dialogs_(dialogs), hexMemo_(hexMemo) {}

void FileEditor::Fail(const std::string& text) {
    messages_.Show(MessageIcon::Error, text);
}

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
    identity_.reset();
    file_.Load({});
    currentVa_ = currentOffset_ = 0;
    sectionEnd_ = 0;
    listed_ = false;
}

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

    // Non-blocking, so a FIFO or device cannot hang the dialog.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        messages_.Show(MessageIcon::None, "Couldn't open file with CreateFile()");
        return false;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > 0xFFFFFFFFull) {
        messages_.Show(MessageIcon::None, "Couldn't open file mapping with CreateFileMapping()");
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        messages_.Show(MessageIcon::None, "Couldn't map view of file with MapViewOfFile()");
        return false;
    }
    ssize_t got = ReadFull(fd.get(), bytes.data(), bytes.size());
    if (got < 0) {
        messages_.Show(MessageIcon::None, "Couldn't map view of file with MapViewOfFile()");
        return false;
    }
    bytes.resize(static_cast<size_t>(got));  // the file shrank meanwhile: keep what is there
    return OpenBytes(
        path, std::move(bytes),
        FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
}

bool FileEditor::OpenBytes(const std::string& path, std::vector<uint8_t> bytes,
                           std::optional<FileIdentity> identity) {
    controls.fileName = path;
    const char* refusal = nullptr;
    switch (file_.Load(std::move(bytes))) {
        case PeFile::Verdict::Ok:
            break;
        case PeFile::Verdict::NotPe:
            refusal = "Not Win32 PE !";
            break;
        case PeFile::Verdict::NotI386:
            refusal = "Not a valid I386 EXE file, or corrupt EXE file.";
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
    identity_ = identity;
    controls.addressReadOnly = false;
    if (auto entry = file_.EntryVa()) controls.va = Prefixed(*entry);
    controls.focus = EditorControls::Focus::VaBox;
    if (file_.EntryOutsideCode())
        messages_.Show(MessageIcon::Warning,
                       "Entry point is not inside an executable code section !");
    controls.openCaption = "Close";
    controls.openTag = 1;
    return true;
}

void FileEditor::SelectSection(const Section& section) {
    controls.segment = section.name;
    controls.size = Prefixed(section.sizeOfRawData);
    sectionEnd_ = uint64_t{section.virtualAddress} + section.sizeOfRawData + file_.ImageBase();
}

// Listing writes both address boxes afresh.
bool FileEditor::GoTo(std::optional<uint32_t> va, const char* failure) {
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
    GoTo(ParseInteger(controls.va), "Virtual address is out of range!");
}

void FileEditor::RvaBoxExit() {
    std::optional<uint32_t> va;
    if (auto rva = ParseInteger(controls.rva); rva && open_) va = *rva + file_.ImageBase();
    GoTo(va, "Relative address is out of range!");
}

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
            consumed += 1;
            continue;
        }
        if (va + length > sectionEnd_) {
            line.text = "< Cross of section boundary >";
            controls.rows.push_back(line);
            continue;
        }
        line.text = decoded.text;
        line.info = InfoMode() == 2 ? decoded.hexDump : decoded.remark;
        if (InfoMode() != 2 && decoded.addressConstant != 0) {
            if (auto at = file_.RvaToOffset(decoded.addressConstant - imageBase)) {
                uint8_t data[16];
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
        if (row == 0 && intoAssembleBox) {
            controls.assemble = decoded.text;
            controls.focus = EditorControls::Focus::Assemble;
        }
    }
    controls.va = Prefixed(currentVa_);
    controls.rva = Prefixed(currentVa_ - imageBase);
}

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
    size_t start = cache_.size();
    try {
        PutU32(cache_, currentVa_);
        PutU32(cache_, currentOffset_);
        PutU32(cache_, code.length);
        cache_.insert(cache_.end(), code.bytes, code.bytes + code.length);
        PutU32(cache_, static_cast<uint32_t>(start));
    } catch (const std::bad_alloc&) {
        cache_.resize(start);
        const char* text = "Unable to cache code modification - check free memory";
        Fail(text);
        controls.status = text;
        return;
    }
    ++changeCount_;
    controls.changes = "Code changes: " + std::to_string(changeCount_);
    controls.undoEnabled = true;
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
    if (changeCount_ == 0 || !messages_.AskYesNo("Save changes ?")) {
        Reset();
        return;
    }
    auto target = dialogs_.SaveFile("Save patched file...", kSaveFilter, path_);
    if (!target) {
        messages_.Show(MessageIcon::Information, "Save & close operation aborted !");
        return;
    }
    SaveTo(*target);
}

void FileEditor::FormClose() {
    Reset();
}

bool FileEditor::ApplyRecords(int fd) {
    size_t at = 0;
    while (at + 12 <= cache_.size()) {
        uint32_t offset = GetU32(cache_, at + 4);
        uint32_t length = GetU32(cache_, at + 8);
        if (::lseek(fd, offset, SEEK_SET) != static_cast<off_t>(offset)) {
            Fail("File positioning error !");
            return false;
        }
        if (!WriteAll(fd, cache_.data() + at + 12, length)) {
            Fail("File write error !");
            return false;
        }
        at += 12 + length + 4;
    }
    return true;
}

bool FileEditor::SaveTo(const std::string& target) {
    if (!open_) return false;
    auto targetIdentity = IdentityOf(target);
    bool same =
        target == path_ || (targetIdentity && ((identity_ && *targetIdentity == *identity_) ||
                                               targetIdentity == IdentityOf(path_)));
    if (same) {
        Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.get() < 0) {
            Fail("Unable to open file for writing !");
            return false;
        }
        if (!ApplyRecords(fd.get())) return false;
        if (::fsync(fd.get()) != 0 || !fd.Close()) {
            Fail("File write error !");
            return false;
        }
        Reset();
        return true;
    }

    // A copy is built under a temporary name beside the target and renamed
    // when whole and patched, so a failure never leaves a truncated file.
    Fd source(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (source.get() < 0 || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Fail("Unable to copy file for modifications !");
        return false;
    }
    // A chosen name that is a link means the file it points to.
    std::string destination = target;
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            destination = resolved;
            std::free(resolved);
        }
    }
    std::string temp = DirectoryOf(destination) + "/." + BaseName(destination) + ".evo-XXXXXX";
    int tempFd = ::mkstemp(temp.data());
    if (tempFd < 0) {
        Fail("Unable to open file for writing !");
        return false;
    }
    Fd copy(tempFd);
    bool done = false;
    do {
        uint8_t block[kBlock];
        uint64_t left = static_cast<uint64_t>(info.st_size);
        bool ok = true;
        while (left > 0) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(left, kBlock));
            if (ReadFull(source.get(), block, want) != static_cast<ssize_t>(want)) {
                Fail("Short read occured. Disk error ?");
                ok = false;
                break;
            }
            if (!WriteAll(copy.get(), block, want)) {
                Fail("Short write occured. Disk full ?");
                ok = false;
                break;
            }
            left -= want;
        }
        if (!ok || !ApplyRecords(copy.get())) break;
        if (::fchmod(copy.get(), info.st_mode & 07777) != 0 || ::fsync(copy.get()) != 0 ||
            !copy.Close()) {
            Fail("File write error !");
            break;
        }
        if (::rename(temp.c_str(), destination.c_str()) != 0) {
            Fail("Unable to open file for writing !");
            break;
        }
        done = true;
    } while (false);
    if (!done) {
        ::unlink(temp.c_str());
        return false;
    }
    Reset();
    return true;
}

}  // namespace evo1
