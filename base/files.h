// The file operations every program shares: replacing a file atomically,
// creating one that must be new, and reading a whole file without ever
// waiting on a FIFO or device.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace base {

// Which step of a file operation failed.
enum class FileStep : uint8_t {
    None,     // nothing failed
    Open,     // opening the file to read it
    Kind,     // not a regular file (directory, FIFO, device, socket)
    Size,     // larger than the caller accepts
    Read,     // reading it
    Resolve,  // following a symbolic link
    Create,   // creating the new file
    Write,    // writing its bytes
    Mode,     // giving it the permission bits
    Sync,     // flushing it to the disk
    Close,    // closing it
    Rename,   // putting it in place of the target
};

// Success, or the failing step with its errno, the reason ("No space left on
// device", "it is a FIFO") and a message naming the file ("cannot write
// 'out.bin': No space left on device").
struct FileResult {
    FileStep step = FileStep::None;
    int error = 0;
    std::string reason;
    std::string message;

    bool ok() const { return step == FileStep::None; }
    explicit operator bool() const { return ok(); }
};
using WriteResult = FileResult;

// Same file whatever the spelling: device and inode.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The file as it was at one moment: a file replaced, rewritten or truncated
// since then differs in one of these.
struct FileStamp {
    FileIdentity identity;
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // modification time
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(int fd);

// Owns one file descriptor.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Close(); }

    int get() const { return fd_; }
    int release();
    // Closes now; false when the close reported an error (data not written).
    bool Close();

  private:
    int fd_;
};

// Writes every byte (retrying short writes); 0, or the errno of the failure.
int WriteAll(int fd, std::span<const uint8_t> bytes);

// A regular file opened for reading, non-blocking so a FIFO never waits for
// a writer. `size`, `mode` and `identity` are from the opened descriptor.
struct OpenedFile {
    UniqueFd fd;
    uint64_t size = 0;
    mode_t mode = 0;  // permission bits
    FileIdentity identity;
    FileStamp stamp;
    FileResult status;
};
OpenedFile OpenRegularFile(const std::string& path);

// The whole file as it was when opened, at most `maxSize` bytes (step Size,
// EFBIG beyond). A file that shrinks while it is read yields what is there.
struct ReadResult {
    std::vector<uint8_t> bytes;
    mode_t mode = 0;
    FileIdentity identity;
    FileStamp stamp;  // taken when it was opened
    FileResult status;
    bool ok() const { return status.ok(); }
};
ReadResult ReadRegularFile(const std::string& path, uint64_t maxSize = UINT64_MAX);

// A new file that must not exist yet (EEXIST otherwise, and that file is
// left alone); a partly written one is removed.
WriteResult CreateExclusive(const std::string& path, std::span<const uint8_t> bytes,
                            mode_t mode = 0666);

// Whether `path` (links followed) is an existing file that is marked
// read-only: no write permission bit at all, or none for this process.
// Replacing it takes the user's word first.
bool IsReadOnlyFile(const std::string& path);

// The one way a file is written in place of another. The bytes go to a new
// file beside the target, created exclusively, and are synced before it is
// renamed over the target, so a failure at any step leaves the old target
// untouched and no temporary file behind, also when SIGINT, SIGTERM or
// SIGHUP ends the process meanwhile (unless the program handles them
// itself). A symbolic link is followed (the file it points to is replaced,
// the link stays a link); a replaced file keeps its permission bits, and
// its owner and group where the process may give them; a new one gets
// `newFileMode` less the umask. Only a regular file is replaced: anything
// else there fails at Create with step Kind.
class AtomicFile {
  public:
    explicit AtomicFile(std::string target, mode_t newFileMode = 0666);
    ~AtomicFile() { Abandon(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    WriteResult Create();
    // Appends at the descriptor's position.
    WriteResult Write(std::span<const uint8_t> bytes);
    // Writes at `offset`, leaving the position alone; a gap before it reads
    // as zeros (and takes no space on the disk).
    WriteResult WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
    // The temporary file while it is being written (for positioned writes).
    int fd() const { return fd_.get(); }
    // Syncs, closes and renames over the target; the temporary file is
    // removed when any of it fails.
    WriteResult Commit();
    // Drops the temporary file; the target stays as it was.
    void Abandon();

    // The file that is replaced: the target with its links followed (once
    // Create has followed them).
    const std::string& Destination() const { return destination_; }

  private:
    WriteResult Fail(FileStep step, int error);

    std::string target_, destination_, temp_;
    mode_t newFileMode_;
    std::optional<mode_t> keepMode_;
    std::optional<std::pair<uid_t, gid_t>> keepOwner_;
    int cleanupSlot_ = -1;  // the temporary's entry for the signal handler
    UniqueFd fd_;
};

WriteResult AtomicWrite(const std::string& path, std::span<const uint8_t> bytes,
                        mode_t newFileMode = 0666);

}  // namespace base
