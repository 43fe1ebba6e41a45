#include "base/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace base {

namespace {

const char* Verb(FileStep step) {
    switch (step) {
        case FileStep::None:
            return "use";
        case FileStep::Open:
            return "open";
        case FileStep::Kind:
        case FileStep::Size:
        case FileStep::Read:
            return "read";
        case FileStep::Resolve:
            return "follow the link";
        case FileStep::Create:
            return "create a file for";
        case FileStep::Write:
            return "write";
        case FileStep::Mode:
            return "set the permissions of";
        case FileStep::Sync:
            return "sync";
        case FileStep::Close:
            return "close";
        case FileStep::Rename:
            return "replace";
    }
    return "use";
}

FileResult Failure(FileStep step, int error, const std::string& path, const char* reason = nullptr,
                   const char* verb = nullptr) {
    FileResult result;
    result.step = step;
    result.error = error;
    result.reason = reason ? reason : std::strerror(error);
    result.message =
        std::string("cannot ") + (verb ? verb : Verb(step)) + " '" + path + "': " + result.reason;
    return result;
}

// Why a file that is not a regular file is refused, and its errno.
const char* KindText(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file";
}

int KindError(mode_t mode) {
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

FileIdentity IdentityOfStat(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

FileStamp StampOfStat(const struct stat& info) {
    return {IdentityOfStat(info), static_cast<uint64_t>(info.st_size),
            int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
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

// splitmix64: one well-spread number per call.
uint64_t Mix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The path with every symbolic link at its end followed, as open() would;
// a link to a missing file names the file it would create. Empty (errno
// set) on a loop or an unreadable link.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(PATH_MAX, '\0');
        ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) == target.size() || length == 0) {
            errno = ENAMETOOLONG;
            return {};
        }
        target.resize(static_cast<size_t>(length));
        // A relative link counts from the folder that holds it.
        current = target[0] == '/' ? target : DirectoryOf(current) + "/" + target;
    }
    errno = ELOOP;
    return {};
}

// Temporary files being written, for the signal handler to remove: a
// process ended by SIGINT, SIGTERM or SIGHUP must not leave a full-size
// hidden copy beside the target. Fixed slots, so the handler touches no
// allocator: 0 free, 1 being filled, 2 holds a path.
constexpr int kCleanupSlots = 32;
struct CleanupSlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
CleanupSlot g_cleanup[kCleanupSlots];
std::atomic<bool> g_handlersInstalled{false};
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndDie(int signal) {
    for (CleanupSlot& slot : g_cleanup)
        if (slot.state.load() == 2) ::unlink(slot.path);
    // The default action ends the process with the signal, as it would have.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Only where the program keeps the default action: a handler of its own is
// left alone (and ignored signals stay ignored).
void InstallCleanupHandlers() {
    if (g_handlersInstalled.exchange(true)) return;
    for (int signal : kCleanupSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
}

int RegisterTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    InstallCleanupHandlers();
    for (int i = 0; i < kCleanupSlots; ++i) {
        int expected = 0;
        if (!g_cleanup[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_cleanup[i].path, path.c_str(), path.size() + 1);
        g_cleanup[i].state.store(2);
        return i;
    }
    return -1;
}

void ReleaseTemporary(int& slot) {
    if (slot >= 0) g_cleanup[slot].state.store(0);
    slot = -1;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityOfStat(info);
}

std::optional<FileStamp> StampOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return StampOfStat(info);
}

// --- Descriptors --------------------------------------------------------------

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    return std::exchange(fd_, -1);
}

bool UniqueFd::Close() {
    int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

int WriteAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno;
        if (done == 0) return EIO;
        bytes = bytes.subspan(static_cast<size_t>(done));
    }
    return 0;
}

// --- Reading ------------------------------------------------------------------

OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile file;
    file.fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.fd.get() < 0 || ::fstat(file.fd.get(), &info) != 0) {
        file.status = Failure(FileStep::Open, errno, path);
        file.fd.Close();
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.status =
            Failure(FileStep::Kind, KindError(info.st_mode), path, KindText(info.st_mode));
        file.fd.Close();
        return file;
    }
    file.size = static_cast<uint64_t>(info.st_size);
    file.mode = info.st_mode & 07777;
    file.identity = IdentityOfStat(info);
    file.stamp = StampOfStat(info);
    return file;
}

ReadResult ReadRegularFile(const std::string& path, uint64_t maxSize) {
    ReadResult result;
    OpenedFile file = OpenRegularFile(path);
    if (!file.status) {
        result.status = std::move(file.status);
        return result;
    }
    result.mode = file.mode;
    result.identity = file.identity;
    result.stamp = file.stamp;
    if (file.size > maxSize || file.size > SIZE_MAX) {
        result.status = Failure(FileStep::Size, EFBIG, path);
        return result;
    }
    try {
        result.bytes.resize(static_cast<size_t>(file.size));
    } catch (const std::bad_alloc&) {
        result.status = Failure(FileStep::Read, ENOMEM, path);
        return result;
    }
    size_t total = 0;
    while (total < result.bytes.size()) {
        ssize_t done =
            ::read(file.fd.get(), result.bytes.data() + total, result.bytes.size() - total);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            result.status = Failure(FileStep::Read, errno, path);
            result.bytes.clear();
            return result;
        }
        if (done == 0) break;
        total += static_cast<size_t>(done);
    }
    result.bytes.resize(total);
    return result;
}

// --- Writing ------------------------------------------------------------------

WriteResult CreateExclusive(const std::string& path, std::span<const uint8_t> bytes, mode_t mode) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) return Failure(FileStep::Create, errno, path);
    FileResult result;
    if (int error = WriteAll(fd.get(), bytes))
        result = Failure(FileStep::Write, error, path);
    else if (!fd.Close())
        result = Failure(FileStep::Close, errno, path);
    if (!result) {
        fd.Close();
        ::unlink(path.c_str());
    }
    return result;
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // root may write anything: the bits alone say read-only then.
    if ((info.st_mode & 0222) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

AtomicFile::AtomicFile(std::string target, mode_t newFileMode)
    : target_(std::move(target)), destination_(target_), newFileMode_(newFileMode) {}

WriteResult AtomicFile::Fail(FileStep step, int error) {
    Abandon();
    return Failure(step, error, target_);
}

WriteResult AtomicFile::Create() {
    Abandon();
    std::string followed = FollowLinks(target_);
    if (followed.empty()) return Fail(FileStep::Resolve, errno);
    destination_ = std::move(followed);
    // Only a regular file is replaced: a device or FIFO in its place would
    // be gone, and a folder cannot be.
    struct stat info {};
    keepMode_.reset();
    keepOwner_.reset();
    if (::stat(destination_.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return Failure(FileStep::Kind, KindError(info.st_mode), target_, KindText(info.st_mode),
                           "replace");
        keepMode_ = info.st_mode & 07777;
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
            keepOwner_ = std::pair(info.st_uid, info.st_gid);
    }

    // Hidden, beside the file it replaces (a rename cannot cross file
    // systems), with room for the suffix within a name's length limit.
    std::string prefix = DirectoryOf(destination_) + "/." + BaseName(destination_).substr(0, 200);
    // The name only has to be unlikely to be taken: O_EXCL decides.
    uint64_t state =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(::getpid()) << 40) ^ reinterpret_cast<uintptr_t>(this);
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".evo-%08x", static_cast<unsigned>(Mix(state)));
        temp_ = prefix + suffix;
        // The kernel applies the umask to a new file's mode.
        fd_ =
            UniqueFd(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode_));
        if (fd_.get() >= 0) {
            cleanupSlot_ = RegisterTemporary(temp_);
            return {};
        }
        int error = errno;
        temp_.clear();
        if (error != EEXIST) return Fail(FileStep::Create, error);
    }
    return Fail(FileStep::Create, EEXIST);
}

WriteResult AtomicFile::Write(std::span<const uint8_t> bytes) {
    if (fd_.get() < 0) return Failure(FileStep::Write, EBADF, target_);
    if (int error = WriteAll(fd_.get(), bytes)) return Fail(FileStep::Write, error);
    return {};
}

WriteResult AtomicFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (fd_.get() < 0) return Failure(FileStep::Write, EBADF, target_);
    while (!bytes.empty()) {
        if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
            return Fail(FileStep::Write, EFBIG);
        ssize_t done = ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return Fail(FileStep::Write, done < 0 ? errno : EIO);
        bytes = bytes.subspan(static_cast<size_t>(done));
        offset += static_cast<uint64_t>(done);
    }
    return {};
}

WriteResult AtomicFile::Commit() {
    if (fd_.get() < 0) return Failure(FileStep::Write, EBADF, target_);
    // The owner's file stays the owner's when root replaces it; a user who
    // may not give a file away still keeps its group where allowed.
    if (keepOwner_ && ::fchown(fd_.get(), keepOwner_->first, keepOwner_->second) != 0)
        (void)::fchown(fd_.get(), static_cast<uid_t>(-1), keepOwner_->second);
    // Set last: writing and chown clear the set-user-ID and set-group-ID bits.
    if (keepMode_ && ::fchmod(fd_.get(), *keepMode_) != 0) return Fail(FileStep::Mode, errno);
    if (::fsync(fd_.get()) != 0) return Fail(FileStep::Sync, errno);
    if (!fd_.Close()) return Fail(FileStep::Close, errno);
    if (::rename(temp_.c_str(), destination_.c_str()) != 0) return Fail(FileStep::Rename, errno);
    ReleaseTemporary(cleanupSlot_);
    temp_.clear();
    // The new name lasts once the folder is synced too. The file is in place
    // already, so a folder that cannot be opened (no read permission) or
    // synced does not make the write a failure.
    UniqueFd folder(::open(DirectoryOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return {};
}

void AtomicFile::Abandon() {
    fd_.Close();
    if (!temp_.empty()) ::unlink(temp_.c_str());
    ReleaseTemporary(cleanupSlot_);
    temp_.clear();
}

WriteResult AtomicWrite(const std::string& path, std::span<const uint8_t> bytes,
                        mode_t newFileMode) {
    AtomicFile file(path, newFileMode);
    if (auto result = file.Create(); !result) return result;
    if (auto result = file.Write(bytes); !result) return result;
    return file.Commit();
}

}  // namespace base
