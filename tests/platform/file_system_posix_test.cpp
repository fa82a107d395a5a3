/*
 * Runs the POSIX host's file system against real files in a temporary directory. Each test gets
 * its own fixture, and so its own directory and its own FileSystem from makeHostFileSystem. The
 * lock test also forks a second process, which uses the same paths, and it depends on a strict
 * order: the child reports its lock through a pipe before the parent tries for it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/host.hpp"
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
