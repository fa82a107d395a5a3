#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir / name).string(); }
  IoCode openCode(const std::string& name, OpenMode mode) {
    std::unique_ptr<File> file;
    return files->open(at(name), mode, file);
  }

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

TEST_F(PosixFileSystemTest, FileExistsFollowsItsRules) {
  dir.write("plain.dat", "x");
  dir.write(".hidden", "x");
  dir.write("locked.dat", "x");
  ::chmod(at("locked.dat").c_str(), 0444);
  std::filesystem::create_directory(dir / "folder");
  dir.write("star*.dat", "x");

  EXPECT_TRUE(files->fileExists(at("plain.dat")));
  EXPECT_TRUE(files->fileExists(at(".hidden")));
  EXPECT_TRUE(files->fileExists(at("locked.dat")));
  EXPECT_FALSE(files->fileExists(at("folder")));
  EXPECT_FALSE(files->fileExists(at("missing.dat")));
  EXPECT_FALSE(files->fileExists(at("star*.dat"))) << "wildcards never match";
  EXPECT_FALSE(files->fileExists(at("pl?in.dat")));
  EXPECT_FALSE(files->fileExists(at("plain.dat/inside")));
  EXPECT_FALSE(files->fileExists(""));
  EXPECT_FALSE(files->fileExists(std::string("plain.dat\0x", 11)));
}

TEST_F(PosixFileSystemTest, RefusalsGetTheirDosCodes) {
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(openCode("missing.dat", OpenMode::kRead), error_code::kFileNotFound);
  EXPECT_EQ(openCode("nodir/missing.dat", OpenMode::kRead), error_code::kPathNotFound);
  EXPECT_EQ(openCode("nodir/new.dat", OpenMode::kCreateTruncate), error_code::kPathNotFound);
  EXPECT_EQ(openCode("folder", OpenMode::kRead), error_code::kAccessDenied);
  EXPECT_EQ(openCode("folder", OpenMode::kReadWrite), error_code::kAccessDenied);
  EXPECT_EQ(openCode("folder", OpenMode::kCreateTruncate), error_code::kAccessDenied);
  if (::geteuid() != 0) {  // root may write anything
    dir.write("locked.dat", "x");
    ::chmod(at("locked.dat").c_str(), 0444);
    EXPECT_EQ(openCode("locked.dat", OpenMode::kReadWrite), error_code::kAccessDenied);
  }
  EXPECT_EQ(files->erase(at("missing.dat")), error_code::kFileNotFound);
  EXPECT_EQ(files->rename(at("missing.dat"), at("other.dat")), error_code::kFileNotFound);
}

TEST_F(PosixFileSystemTest, RenameReplacesTheTargetInOneStep) {
  dir.write("new.dat", "new");
  dir.write("old.dat", "old");
  ASSERT_EQ(files->rename(at("new.dat"), at("old.dat")), 0);
  EXPECT_EQ(dir.read("old.dat"), "new");
  EXPECT_FALSE(dir.exists("new.dat"));
  EXPECT_EQ(files->syncDirectory(dir.path().string()), 0);
}

// Reads follow a link; every mode that may write refuses one in the last component, dangling or
// not, and writes nothing through it. Links among the directories are followed.
TEST_F(PosixFileSystemTest, OnlyReadsGoThroughALinkInTheLastComponent) {
  dir.write("target.dat", "kept");
  std::filesystem::create_symlink(dir / "target.dat", dir / "link.dat");
  std::filesystem::create_symlink(dir / "nowhere.dat", dir / "dangling.dat");
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_directory_symlink(dir / "real", dir / "linked");
  EXPECT_EQ(openCode("link.dat", OpenMode::kRead), 0);
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreateTruncate, OpenMode::kCreateNew}) {
    EXPECT_EQ(openCode("link.dat", mode), error_code::kAccessDenied);
    EXPECT_EQ(openCode("dangling.dat", mode), error_code::kAccessDenied);
    if (mode == OpenMode::kReadWrite) dir.write("real/new.dat", "");
    EXPECT_EQ(openCode("linked/new.dat", mode), 0) << "through a linked directory";
    std::filesystem::remove(dir / "real/new.dat");
  }
  EXPECT_EQ(dir.read("target.dat"), "kept");
  EXPECT_FALSE(dir.exists("nowhere.dat"));
  EXPECT_EQ(files->erase(at("link.dat")), 0) << "the link goes, not its target";
  EXPECT_EQ(dir.read("target.dat"), "kept");
}

TEST_F(PosixFileSystemTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(at("fifo.dat").c_str(), 0666), 0);
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreateTruncate}) {
    EXPECT_EQ(openCode("fifo.dat", mode), error_code::kAccessDenied);
  }
  EXPECT_EQ(openCode("/dev/null", OpenMode::kRead), error_code::kAccessDenied);
  // A regular file opened the same way reads and waits as usual.
  dir.write("plain.dat", "bytes");
  std::unique_ptr<File> file;
  ASSERT_EQ(files->open(at("plain.dat"), OpenMode::kRead, file), 0);
  std::uint8_t buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(file->read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 5u);
}

TEST_F(PosixFileSystemTest, ANewFileIsCreatedOnlyWhereNothingIsAndTakesTheAccessItIsGiven) {
  dir.write("old.dat", "old");
  ::chmod(at("old.dat").c_str(), 0604);
  EXPECT_EQ(openCode("old.dat", OpenMode::kCreateNew), error_code::kAccessDenied);
  EXPECT_EQ(dir.read("old.dat"), "old");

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
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(info.st_uid, ::geteuid() == 0 ? 4321u : ::geteuid());
}

TEST_F(PosixFileSystemTest, TextRoundTripOnDisk) {
  TextWriter writer;
  ASSERT_EQ(writer.create(*files, at("t.dat")), 0);
  ASSERT_EQ(writer.writeLine("one"), 0);
  ASSERT_EQ(writer.close(), 0);
  ASSERT_EQ(writer.openAppend(*files, at("t.dat")), 0);
  ASSERT_EQ(writer.writeLine("two"), 0);
  ASSERT_EQ(writer.close(), 0);
  EXPECT_EQ(dir.read("t.dat"), "one\r\ntwo\r\n");
}

TEST_F(PosixFileSystemTest, CurrentDirectoryIsAFullPath) {
  const std::string cwd = files->currentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd[0], '/');
  EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::current_path());
}

bool lockTaken(FileSystem& files, const std::string& path, std::unique_ptr<FileLock>& lock) {
  EXPECT_EQ(files.tryLock(path, lock), 0);
  return lock != nullptr;
}

TEST_F(PosixFileSystemTest, ALockExcludesEveryOtherUntilItIsReleased) {
  std::unique_ptr<FileLock> first;
  std::unique_ptr<FileLock> second;
  ASSERT_TRUE(lockTaken(*files, at("game.lck"), first));
  EXPECT_EQ(dir.read("game.lck"), "") << "created empty";
  EXPECT_FALSE(lockTaken(*files, at("game.lck"), second)) << "even inside one process";
  first.reset();
  EXPECT_TRUE(lockTaken(*files, at("game.lck"), second));

  dir.write("kept.lck", "not ours to change");
  EXPECT_TRUE(lockTaken(*files, at("kept.lck"), first));
  EXPECT_EQ(dir.read("kept.lck"), "not ours to change");
}

TEST_F(PosixFileSystemTest, ALockDiesWithTheProcessThatHeldIt) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    std::unique_ptr<FileLock> lock;
    if (files->tryLock(at("game.lck"), lock) != 0 || !lock) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    ::pause();  // until killed
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder did not get the lock";
  ::close(ready[0]);
  std::unique_ptr<FileLock> lock;
  EXPECT_FALSE(lockTaken(*files, at("game.lck"), lock));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(lockTaken(*files, at("game.lck"), lock)) << "a killed holder left its lock behind";
}

TEST_F(PosixFileSystemTest, ALockFileMustBeARegularFileOfItsOwn) {
  dir.write("target.dat", "game data");
  std::filesystem::create_symlink(dir / "target.dat", dir / "link.lck");
  std::filesystem::create_symlink(dir / "nowhere.dat", dir / "dangling.lck");
  ASSERT_EQ(::mkfifo(at("fifo.lck").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.lck");

  std::unique_ptr<FileLock> lock;
  for (const char* name : {"link.lck", "dangling.lck", "fifo.lck", "folder.lck"}) {
    EXPECT_EQ(files->tryLock(at(name), lock), error_code::kAccessDenied) << name;
    EXPECT_EQ(lock, nullptr) << name;
  }
  EXPECT_EQ(files->tryLock(at("nodir/game.lck"), lock), error_code::kPathNotFound);
  EXPECT_EQ(dir.read("target.dat"), "game data");
  EXPECT_FALSE(dir.exists("nowhere.dat")) << "created through a link";
}

}  // namespace
}  // namespace ghetto

namespace ghetto {
namespace {

// The night's journal names the new player file by its identity: the rename must keep it, and
// another file that exists at the same time never has it.
TEST_F(PosixFileSystemTest, AFileKeepsItsIdentityThroughTheRenameAndSharesItWithNoOther) {
  dir.write("ghetto.$$$", "new");
  dir.write("ghetto.dat", "old");
  const auto identityOf = [&](const std::string& name) {
    std::unique_ptr<File> file;
    EXPECT_EQ(files->open(at(name), OpenMode::kRead, file), 0) << name;
    FileIdentity identity;
    if (file) {
      EXPECT_EQ(file->identity(identity), 0) << name;
      file->close();
    }
    return identity;
  };
  const FileIdentity made = identityOf("ghetto.$$$");
  const FileIdentity old = identityOf("ghetto.dat");
  EXPECT_FALSE(made == old);
  ASSERT_EQ(files->rename(at("ghetto.$$$"), at("ghetto.dat")), 0);
  EXPECT_TRUE(identityOf("ghetto.dat") == made);
}

}  // namespace
}  // namespace ghetto
