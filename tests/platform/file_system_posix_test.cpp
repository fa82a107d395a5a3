#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir / name).string(); }

  TempDir dir;
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
};

// The descriptors this process has open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A batch of more files than it holds open at once, on two file systems where this machine has a
// second one: every file gets its bytes, none is left open, nothing fails.
TEST_F(PosixFileSystemTest, ASyncBatchOfManyFilesSyncsAndClosesEveryOne) {
  std::filesystem::path other = "/dev/shm";
  std::error_code error;
  const bool second =
      std::filesystem::is_directory(other, error) && ::access(other.c_str(), W_OK) == 0;
  const std::filesystem::path elsewhere = other / ("ghetto-batch-" + std::to_string(::getpid()));
  if (second) std::filesystem::create_directory(elsewhere);
  // The file system holds each directory it has used open for the run: both are used first.
  const auto path = [&](std::size_t i) {
    const std::string name = "robv" + std::to_string(i) + ".dat";
    return second && i % 2 == 1 ? (elsewhere / name).string() : at(name);
  };
  for (std::size_t i : {0, 1}) EXPECT_FALSE(files->fileExists(path(i)));
  const std::size_t before = openDescriptors();
  const std::unique_ptr<SyncBatch> batch = files->syncBatch();
  std::vector<SyncBatch::Failure> failed;
  constexpr std::size_t kFiles = 600;
  for (std::size_t i = 0; i < kFiles; ++i) {
    std::unique_ptr<File> file;
    ASSERT_EQ(files->open(path(i), OpenMode::kCreateTruncate, file), 0) << path(i);
    const std::string text = "news " + std::to_string(i) + "\r\n";
    ASSERT_EQ(file->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0);
    batch->add(std::move(file), i, failed);
    EXPECT_LE(openDescriptors(), before + 256);
  }
  batch->finish(failed);
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(dir.read("robv598.dat"), "news 598\r\n");
  if (second) {
    std::ifstream in(elsewhere / "robv599.dat", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "news 599\r\n");
    std::filesystem::remove_all(elsewhere, error);
  }
}

// What the contract cannot set up on every host: a hidden name, and a name with a wildcard, which
// POSIX lets another program make.
TEST_F(PosixFileSystemTest, FileExistsSeesHiddenFilesButNoNameWithAWildcard) {
  dir.write(".hidden", "x");
  dir.write("star*.dat", "x");
  dir.write("pl?in.dat", "x");
  EXPECT_TRUE(files->fileExists(at(".hidden")));
  EXPECT_FALSE(files->fileExists(at("star*.dat"))) << "wildcards never match";
  EXPECT_FALSE(files->fileExists(at("pl?in.dat")));
}

TEST_F(PosixFileSystemTest, ANewFileTakesTheAccessItIsGiven) {
  dir.write("old.dat", "old");
  ::chmod(at("old.dat").c_str(), 0604);

  std::unique_ptr<File> old;
  std::unique_ptr<File> fresh;
  ASSERT_EQ(files->open(at("old.dat"), OpenMode::kRead, old), 0);
  ASSERT_EQ(files->open(at("new.dat"), OpenMode::kCreateNew, fresh), 0);
  FileAccess access;
  ASSERT_EQ(old->access(access), 0);
  EXPECT_EQ(access.permissions, 0604u);
  EXPECT_EQ(access.owner, static_cast<std::int64_t>(::geteuid()));
  // Another user's ownership is refused to anyone but root, and that is no failure.
  access.owner = 4321;
  access.group = 8765;
  ASSERT_EQ(fresh->setAccess(access), 0);
  struct stat info {};
  ASSERT_EQ(::stat(at("new.dat").c_str(), &info), 0);
  // The mask drops the file type bits. 0604 gives the group less than others, which a usual umask
  // would not leave on a new file, so the mode must come from setAccess.
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(info.st_uid, ::geteuid() == 0 ? 4321u : ::geteuid());
}

// An access ACL in the kernel's form: version 2, then (tag, permissions, id) entries.
std::string accessList(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string value("\x02\0\0\0", 4);
  for (const auto& [tag, permissions, id] : entries) {
    for (const std::uint32_t word : {tag | permissions << 16, id})
      for (int i = 0; i < 4; ++i) value += static_cast<char>(word >> (8 * i));
  }
  return value;
}

// The entries of a file that owner and group may read and write, with a named user as given.
std::string accessListWithUser(std::uint32_t userPermissions, std::uint32_t mask) {
  constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
  return accessList({{0x01, 6, kUndefined},
                     {0x02, userPermissions, 1234},
                     {0x04, 6, kUndefined},
                     {0x10, mask, kUndefined},
                     {0x20, 0, kUndefined}});
}

FileOrigin originOf(FileSystem& files, const std::string& path) {
  std::unique_ptr<File> file;
  FileOrigin origin;
  EXPECT_EQ(files.open(path, OpenMode::kReadOwn, file), 0) << path;
  if (file) {
    EXPECT_EQ(file->origin(origin), 0);
  }
  return origin;
}

// A file of the program's own is made private to the game, without the access list its directory
// would give it, and reads back as the program's own; the same file opened to others, or given a
// writer in an access list, does not.
TEST_F(PosixFileSystemTest, AFileOfTheProgramsOwnIsPrivateAndJudgedOnWhatIsOpened) {
  std::ofstream(at("ghetto.dat")) << "players";
  ASSERT_EQ(::chmod(at("ghetto.dat").c_str(), 0664), 0);
  files->followAccessOf(at("ghetto.dat"));
  const std::string inherited = accessList({{0x01, 7, 0xFFFFFFFF},
                                            {0x02, 6, 1234},
                                            {0x04, 7, 0xFFFFFFFF},
                                            {0x10, 7, 0xFFFFFFFF},
                                            {0x20, 7, 0xFFFFFFFF}});
  const bool lists = ::setxattr(dir.path().c_str(), "system.posix_acl_default", inherited.data(),
                                inherited.size(), 0) == 0;

  std::unique_ptr<File> made;
  ASSERT_EQ(files->open(at("own.jnl"), OpenMode::kCreateOwn, made), 0);
  ASSERT_EQ(made->close(), 0);
  struct stat info {};
  ASSERT_EQ(::stat(at("own.jnl").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u) << "the player file's bits but the other users' ones";
  EXPECT_LT(::getxattr(at("own.jnl").c_str(), "system.posix_acl_access", nullptr, 0), 0)
      << "no access list inherited";
  struct stat directory {};
  ASSERT_EQ(::stat(dir.path().c_str(), &directory), 0);
  FileOrigin origin = originOf(*files, at("own.jnl"));
  EXPECT_TRUE(origin.ownersKept);
  EXPECT_EQ(origin.owner, ::geteuid());
  EXPECT_EQ(origin.processUser, ::geteuid());
  EXPECT_EQ(origin.directoryOwner, directory.st_uid);
  EXPECT_EQ(origin.directoryGroup, directory.st_gid);
  EXPECT_EQ(origin.ownFileBits, 0660u);
  EXPECT_FALSE(origin.namedWriters);
  EXPECT_TRUE(origin.bitsKept) << "a local disk keeps the bits it is given";
  EXPECT_TRUE(isTheProgramsOwn(origin));

  ASSERT_EQ(::chmod(at("own.jnl").c_str(), 0666), 0);
  EXPECT_FALSE(isTheProgramsOwn(originOf(*files, at("own.jnl"))));
  ASSERT_EQ(::chmod(at("own.jnl").c_str(), 0660), 0);
  if (!lists) GTEST_SKIP() << "this file system takes no ACLs";
  for (const auto& [user, mask, writes] :
       {std::tuple{6u, 6u, true}, std::tuple{4u, 6u, false}, std::tuple{6u, 4u, false}}) {
    const std::string list = accessListWithUser(user, mask);
    ASSERT_EQ(
        ::setxattr(at("own.jnl").c_str(), "system.posix_acl_access", list.data(), list.size(), 0),
        0);
    ASSERT_EQ(::chmod(at("own.jnl").c_str(), 0600 | mask << 3), 0);  // the group's bits: the mask
    origin = originOf(*files, at("own.jnl"));
    EXPECT_EQ(origin.namedWriters, writes) << user << " masked by " << mask;
  }
}

// The read of a file of the program's own never follows a link, so that what is judged is what is
// read.
TEST_F(PosixFileSystemTest, AFileOfTheProgramsOwnIsNeverReadThroughALink) {
  std::ofstream(at("elsewhere.jnl")) << "someone's";
  std::filesystem::create_symlink(at("elsewhere.jnl"), at("own.jnl"));
  std::unique_ptr<File> file;
  EXPECT_EQ(files->open(at("own.jnl"), OpenMode::kReadOwn, file), error_code::kAccessDenied);
  EXPECT_EQ(files->open(at("own.jnl"), OpenMode::kRead, file), 0) << "a plain read follows it";
}

TEST_F(PosixFileSystemTest, CurrentDirectoryIsAFullPath) {
  const std::string cwd = files->currentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd[0], '/');
  EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::current_path());
}

// tryLock returns 0 also when another holder has the lock; only the null pointer tells the two
// apart.
bool lockTaken(FileSystem& files, const std::string& path, std::unique_ptr<FileLock>& lock) {
  EXPECT_EQ(files.tryLock(path, lock), 0);
  return lock != nullptr;
}

TEST_F(PosixFileSystemTest, ALockDiesWithTheProcessThatHeldIt) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    std::unique_ptr<FileLock> lock;
    // The child leaves through _exit, so it never returns into the test runner or runs the
    // fixture's destructors.
    if (files->tryLock(at("game.lck"), lock) != 0 || !lock) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    ::pause();  // until killed
    ::_exit(0);
  }
  ::close(ready[1]);
  // With the parent's write end closed, a child that exits early makes this read return 0 instead
  // of blocking.
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder did not get the lock";
  ::close(ready[0]);
  std::unique_ptr<FileLock> lock;
  EXPECT_FALSE(lockTaken(*files, at("game.lck"), lock));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(lockTaken(*files, at("game.lck"), lock)) << "a killed holder left its lock behind";
}

}  // namespace
}  // namespace ghetto
