/*
 * Tests the shared file operations in throwaway folders: atomic replacement, exclusive creation,
 * reading regular files, stamps and identities. Failures are provoked by real conditions: a file
 * size limit, a read-only folder, a folder swapped in before the rename, a missing parent, a link
 * loop, and signals in a forked child. Names lists every entry, hidden ones included, so a
 * leftover temporary shows up in the comparisons. Umask and FileSizeLimit change process-wide
 * settings for one scope and restore them in their destructors.
 */
#include "base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace base {
namespace {

using evotest::ReadFile;
using evotest::TempDir;

// The text's characters without a terminator, so Bytes("") is empty.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Sorted, so the comparisons do not depend on the order of directory entries. Dot-named
// temporaries are listed too.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Includes the set-user-ID, set-group-ID and sticky bits. A failed stat is reported as a test
// failure and yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets the umask for one test.
class Umask {
  public:
    // umask returns the previous mask, which the destructor puts back.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }

  private:
    mode_t saved_;
};

// Files may grow to `bytes` only, and going past fails the write with EFBIG
// instead of ending the process.
class FileSizeLimit {
  public:
    // Ignoring SIGXFSZ turns a write past the limit into EFBIG instead of killing the process.
    // Only the soft limit changes; ok_ records whether setrlimit took it.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    bool ok() const { return ok_; }

  private:
    struct rlimit saved_ {};
    void (*handler_)(int) = nullptr;
    bool ok_ = false;
};

// --- AtomicWrite --------------------------------------------------------------

TEST(AtomicWrite, ReplacesTheFileAndCreatesANewOne) {
    TempDir dir;
    std::string old = dir.Write("out.bin", std::string("old contents"));
    ASSERT_TRUE(AtomicWrite(old, Bytes("new")));
    EXPECT_EQ(ReadFile(old), Bytes("new"));

    std::string fresh = dir / "fresh.bin";
    WriteResult result = AtomicWrite(fresh, {});
    EXPECT_TRUE(result) << result.message;
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_EQ(ReadFile(fresh), std::vector<uint8_t>{});
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"fresh.bin", "out.bin"}));
}

// Every failure names its step and leaves the old file as it was, and no
// temporary file beside it.
TEST(AtomicWrite, FailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // Sixteen times the 4096-byte limit below, so the write must fail part way.
    const std::vector<uint8_t> big(64 * 1024, 0xAB);
    {
        TempDir dir;
        std::string path = dir.Write("out.bin", std::string("old contents"));
        WriteResult result;
        {
            FileSizeLimit limit(4096);  // a disk that fills up
            ASSERT_TRUE(limit.ok());
            result = AtomicWrite(path, big);
        }
        // The temporary is created and is only stopped as it grows, so the failure is at Write,
        // not Create.
        EXPECT_EQ(result.step, FileStep::Write);
        EXPECT_EQ(result.error, EFBIG);
        EXPECT_NE(result.message.find("'" + path + "'"), std::string::npos) << result.message;
        EXPECT_EQ(ReadFile(path), Bytes("old contents"));
        // Fail abandoned the temporary, so only the target remains.
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"});
    }
    {
        // Only a regular file is replaced; a FIFO or device in its place
        // would be lost.
        TempDir dir;
        std::filesystem::create_directory(dir / "taken");
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        // A directory gets EISDIR from KindError; the FIFO gets EINVAL, with the "replace" verb
        // and KindText's reason in the message.
        WriteResult result = AtomicWrite(dir / "taken", big);
        EXPECT_EQ(result.step, FileStep::Kind);
        EXPECT_EQ(result.error, EISDIR);
        result = AtomicWrite(dir / "fifo", big);
        EXPECT_EQ(result.step, FileStep::Kind);
        EXPECT_EQ(result.message, "cannot replace '" + dir / "fifo" + "': it is a FIFO");
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"fifo", "taken"}));
    }
    {
        // Everything works up to the rename, which a folder put in the
        // target's place meanwhile stops.
        TempDir dir;
        std::string path = dir.Write("out.bin", std::string("old"));
        AtomicFile file(path);
        ASSERT_TRUE(file.Create());
        ASSERT_TRUE(file.Write(big));
        // After Create and Write succeed, a non-empty folder takes the target's name. Renaming a
        // file onto it fails, with EISDIR or ENOTEMPTY accepted, and the temporary is removed.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        std::filesystem::create_directories(dir / "out.bin/inside");
        WriteResult result = file.Commit();
        EXPECT_EQ(result.step, FileStep::Rename);
        EXPECT_TRUE(result.error == EISDIR || result.error == ENOTEMPTY) << result.error;
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"});
    }
    {
        TempDir dir;
        // Without a parent folder, FollowLinks keeps the path and the temporary's open fails with
        // ENOENT. That is not EEXIST, so no retry follows.
        WriteResult result = AtomicWrite(dir / "missing/out.bin", big);
        EXPECT_EQ(result.step, FileStep::Create);
        EXPECT_EQ(result.error, ENOENT);
        EXPECT_EQ(Names(dir), std::vector<std::string>{});
    }
    {
        TempDir dir;
        // The relative target resolves back to the same path, so FollowLinks gives up after 40
        // hops with ELOOP.
        ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
        WriteResult result = AtomicWrite(dir / "loop", big);
        EXPECT_EQ(result.step, FileStep::Resolve);
        EXPECT_EQ(result.error, ELOOP);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"loop"});
    }
}

TEST(AtomicWrite, ReadOnlyFolderKeepsTheOldFile) {
    // Root writes into a read-only folder anyway; the size limit case above
    // covers the failed write there.
    if (::geteuid() == 0) GTEST_SKIP() << "root is not stopped by a read-only folder";
    TempDir dir;
    std::string path = dir.Write("out.bin", std::string("old contents"));
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // Creating the temporary in the 0555 folder fails with EACCES. The folder's mode is restored
    // before any expectation, so TempDir can still clean up.
    WriteResult result = AtomicWrite(path, Bytes("new"));
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(result.step, FileStep::Create);
    EXPECT_EQ(result.error, EACCES);
    EXPECT_EQ(ReadFile(path), Bytes("old contents"));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"});
}

// The link stays a link; the file it points to (relative to the link's own
// folder, through a chain of links) is replaced and keeps its mode.
TEST(AtomicWrite, FollowsSymbolicLinks) {
    TempDir dir;
    std::string real = dir.Write("real.bin", std::string("old"));
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "sub");
    // Chain outer → sub/inner → ../real.bin. Each relative target counts from its own link's
    // folder, so the second one resolves to dir/sub/../real.bin.
    ASSERT_EQ(::symlink("../real.bin", (dir / "sub/inner").c_str()), 0);
    ASSERT_EQ(::symlink("sub/inner", (dir / "outer").c_str()), 0);

    ASSERT_TRUE(AtomicWrite(dir / "outer", Bytes("new")));
    EXPECT_EQ(ReadFile(real), Bytes("new"));
    // Commit gives the new file the recorded permission bits.
    EXPECT_EQ(ModeOf(real), 0600u);
    for (const char* link : {"outer", "sub/inner"})
        EXPECT_TRUE(std::filesystem::is_symlink(dir / link)) << link;
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"outer", "real.bin", "sub"}));

    // A link to a file not there yet creates that file.
    ASSERT_EQ(::symlink("later.bin", (dir / "dangling").c_str()), 0);
    // lstat fails on later.bin, so FollowLinks returns it and a new file is created there.
    ASSERT_TRUE(AtomicWrite(dir / "dangling", Bytes("x")));
    EXPECT_EQ(ReadFile(dir / "later.bin"), Bytes("x"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
}

TEST(AtomicWrite, KeepsTheModeOfAReplacedFile) {
    Umask mask(022);
    // Under umask 022 a new file would get 0644. Matching modes show that the replaced file's bits
    // are reapplied, 04755's set-user-ID bit included, because fchmod runs last in Commit.
    for (mode_t mode : {0755u, 0600u, 0644u, 0400u, 04755u}) {
        TempDir dir;
        std::string path = dir.Write("out.bin", std::string("old"));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        WriteResult result = AtomicWrite(path, Bytes("new"), 0666);
        EXPECT_TRUE(result) << result.message;
        EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    }
}

TEST(AtomicWrite, ANewFileGetsTheCallersModeLessTheUmask) {
    Umask mask(027);
    TempDir dir;
    ASSERT_TRUE(AtomicWrite(dir / "a", Bytes("a"), 0666));
    ASSERT_TRUE(AtomicWrite(dir / "b", Bytes("b"), 0755));
    ASSERT_TRUE(AtomicWrite(dir / "c", Bytes("c"), 0600));
    // 0666 & ~027 = 0640, 0755 & ~027 = 0750, and 0600 is unaffected.
    EXPECT_EQ(ModeOf(dir / "a"), 0640u);
    EXPECT_EQ(ModeOf(dir / "b"), 0750u);
    EXPECT_EQ(ModeOf(dir / "c"), 0600u);
}

// Streamed and positioned writes reach the target only at Commit; a file
// given up (or destroyed) before that leaves no trace.
TEST(AtomicFile, TargetChangesOnlyAtCommit) {
    TempDir dir;
    std::string path = dir.Write("out.bin", std::string("old"));
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.Create());
        ASSERT_TRUE(file.Write(Bytes("abc")));
        // The target plus the hidden temporary; leaving the scope destroys the file, which
        // abandons the temporary.
        EXPECT_EQ(Names(dir).size(), 2u);
    }
    EXPECT_EQ(ReadFile(path), Bytes("old"));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"});

    AtomicFile file(path);
    ASSERT_TRUE(file.Create());
    ASSERT_TRUE(file.Write(Bytes("abcdef")));
    // Trace: "abcdef", then "aXcdef" with the position still at 6, then "gh" gives eight bytes,
    // then "Y" at offset 10 leaves zeros at 8 and 9, giving 11 bytes in all.
    ASSERT_TRUE(file.WriteAt(1, Bytes("X")));
    ASSERT_TRUE(file.Write(Bytes("gh")));
    ASSERT_TRUE(file.WriteAt(10, Bytes("Y")));  // past the end: a gap of zeros
    EXPECT_EQ(ReadFile(path), Bytes("old"));
    WriteResult result = file.Commit();
    EXPECT_TRUE(result) << result.message;
    EXPECT_EQ(ReadFile(path), Bytes(std::string("aXcdefgh\0\0Y", 11)));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"});
    // Used up: a second commit fails without touching the file.
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(ReadFile(path).size(), 11u);
}

// A process ended by a signal while it writes leaves the target as it was
// and no temporary file beside it.
TEST(AtomicFile, ASignalLeavesNoTemporaryFile) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        std::string path = dir.Write("out.bin", std::string("old"));
        // Only the forked child dies. The handler installed on registering the temporary unlinks
        // it, restores the default action and raises again, so the parent sees the same signal as
        // the cause.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicFile file(path);
            // Setup failure exits normally, so WIFSIGNALED fails the expectation.
            if (!file.Create() || !file.Write(std::vector<uint8_t>(1 << 20, 7))) ::_exit(1);
            ::raise(signal);
            ::_exit(2);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(ReadFile(path), Bytes("old"));
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"}) << signal;
    }
}

// root replacing another user's file leaves it that user's.
TEST(AtomicWrite, KeepsTheOwnerOfAReplacedFile) {
    // Needs root to chown the file to another user.
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    TempDir dir;
    std::string path = dir.Write("out.bin", std::string("old"));
    // The owner differs from the effective IDs, so Create records it and Commit passes it to
    // fchown on the temporary.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(AtomicWrite(path, Bytes("new")));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(ReadFile(path), Bytes("new"));
}

TEST(IsReadOnlyFile, NoWriteBitOrNoPermission) {
    TempDir dir;
    std::string path = dir.Write("f", std::string("x"));
    std::filesystem::create_symlink(path, dir / "link");
    // Writable, so not read-only; with mode 0444 no write bit is left, and the link is followed by
    // stat.
    EXPECT_FALSE(IsReadOnlyFile(path));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(IsReadOnlyFile(path));
    EXPECT_TRUE(IsReadOnlyFile(dir / "link"));
    // A missing path and a directory both fail the regular-file check and give false.
    EXPECT_FALSE(IsReadOnlyFile(dir / "missing"));
    EXPECT_FALSE(IsReadOnlyFile(dir.path()));
}

// --- CreateExclusive ----------------------------------------------------------

TEST(CreateExclusive, MakesANewFileOnly) {
    Umask mask(022);
    TempDir dir;
    std::string fresh = dir / "run.exe";
    // 0755 under umask 022 loses no bits.
    ASSERT_TRUE(CreateExclusive(fresh, Bytes("MZ"), 0755));
    EXPECT_EQ(ReadFile(fresh), Bytes("MZ"));
    EXPECT_EQ(ModeOf(fresh), 0755u);

    // O_EXCL fails before anything is written, and the early return skips the unlink, so the first
    // file survives.
    WriteResult again = CreateExclusive(fresh, Bytes("other"));
    EXPECT_EQ(again.step, FileStep::Create);
    EXPECT_EQ(again.error, EEXIST);
    EXPECT_EQ(ReadFile(fresh), Bytes("MZ"));

    // Not even through a link: the name itself must be new.
    ASSERT_EQ(::symlink("target.bin", (dir / "link").c_str()), 0);
    // O_CREAT with O_EXCL refuses a symbolic link, even a dangling one, so target.bin is never
    // created.
    EXPECT_EQ(CreateExclusive(dir / "link", Bytes("x")).error, EEXIST);
    EXPECT_FALSE(std::filesystem::exists(dir / "target.bin"));
}

TEST(CreateExclusive, RemovesAPartlyWrittenFile) {
    TempDir dir;
    WriteResult result;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        // The write fails with EFBIG, the partial file is unlinked, and the folder is left empty.
        result = CreateExclusive(dir / "run.exe", std::vector<uint8_t>(64 * 1024, 1));
    }
    EXPECT_EQ(result.step, FileStep::Write);
    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(Names(dir), std::vector<std::string>{});
}

// --- ReadRegularFile ----------------------------------------------------------

TEST(ReadRegularFile, ReadsTheWholeFileWithItsModeAndIdentity) {
    TempDir dir;
    std::vector<uint8_t> bytes(100000);
    // i * 7, truncated to a byte, gives varying content, so misplaced or missing chunks change the
    // comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    std::string path = dir.Write("in.bin", bytes);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ReadResult read = ReadRegularFile(path);
    ASSERT_TRUE(read.ok()) << read.status.message;
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_EQ(read.mode, 0640u);
    EXPECT_EQ(read.identity, IdentityOf(path));
    // A second descriptor on the unchanged file must see the same stamp as the one taken at open.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(StampOf(fd.get()), read.stamp);
    EXPECT_EQ(read.stamp.identity, read.identity);
    EXPECT_EQ(read.stamp.size, bytes.size());

    ReadResult empty = ReadRegularFile(dir.Write("empty.bin", std::string()));
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(empty.bytes.empty());

    // The limit is inclusive: one byte under the size fails at Size, while exactly the size
    // passes.
    ReadResult capped = ReadRegularFile(path, bytes.size() - 1);
    EXPECT_EQ(capped.status.step, FileStep::Size);
    EXPECT_EQ(capped.status.error, EFBIG);
    EXPECT_TRUE(ReadRegularFile(path, bytes.size()).ok());
}

// Opening a FIFO for reading without O_NONBLOCK waits for a writer that never
// comes; the alarm turns such a hang into a failure.
TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string path;
        FileStep step;
        int error;
        const char* reason;
    };
    // /dev/null is a character device, so EINVAL with "it is a device". The missing file fails at
    // Open with strerror's text. The alarm turns a blocking open into a failure.
    const Case cases[] = {
        {dir / "fifo", FileStep::Kind, EINVAL, "it is a FIFO"},
        {dir / "folder", FileStep::Kind, EISDIR, "it is a directory"},
        {"/dev/null", FileStep::Kind, EINVAL, "it is a device"},
        {dir / "missing", FileStep::Open, ENOENT, "No such file or directory"},
    };
    ::alarm(20);
    for (const Case& c : cases) {
        ReadResult read = ReadRegularFile(c.path);
        EXPECT_EQ(read.status.step, c.step) << c.path;
        EXPECT_EQ(read.status.error, c.error) << c.path;
        // Verb maps Open to "open" and Kind to "read".
        EXPECT_EQ(read.status.message, "cannot " +
                                           std::string(c.step == FileStep::Open ? "open" : "read") +
                                           " '" + c.path + "': " + c.reason);
        EXPECT_TRUE(read.bytes.empty());
    }
    ::alarm(0);
}

// Rewritten in place (same inode), the file's stamp differs in size or time.
TEST(StampOf, ChangesWhenTheFileIsRewritten) {
    TempDir dir;
    std::string path = dir.Write("f.bin", std::string("first"));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    auto before = StampOf(fd.get());
    ASSERT_TRUE(before);
    // UTIME_OMIT keeps the access time; the modification time moves to second 1000, unlike the
    // file's fresh time.
    struct timespec old[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ASSERT_EQ(::futimens(fd.get(), old), 0);
    EXPECT_NE(StampOf(fd.get()), before);  // same bytes, other time
    // The open descriptor sees the rewritten file: the expectations require the same identity and
    // the 6-byte size of "second".
    dir.Write("f.bin", std::string("second"));
    auto after = StampOf(fd.get());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->identity, before->identity);
    EXPECT_EQ(after->size, 6u);
    // fstat on -1 fails, which gives nullopt.
    EXPECT_EQ(StampOf(-1), std::nullopt);
}

TEST(IdentityOf, SameFileWhateverTheSpelling) {
    TempDir dir;
    std::string a = dir.Write("a", std::string("x"));
    std::string b = dir.Write("b", std::string("x"));
    // The hard link shares a's device and inode, so a different spelling through "/./hard"
    // compares equal.
    ASSERT_EQ(::link(a.c_str(), (dir / "hard").c_str()), 0);
    ASSERT_TRUE(IdentityOf(a));
    EXPECT_EQ(IdentityOf(a), IdentityOf(dir.path() + "/./hard"));
    EXPECT_NE(IdentityOf(a), IdentityOf(b));
    EXPECT_EQ(IdentityOf(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace base
