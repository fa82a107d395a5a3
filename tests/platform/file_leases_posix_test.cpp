// The read lease that holds the player file for the night, on the real file system, with a second
// process as the game: what it sees before the night, while the night holds the file, and at the
// replace, including a game that found the old file just as the two names changed places.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "platform/unique_fd_posix.hpp"
#include "support/fuse_view.hpp"
#include "support/lease_holder.hpp"
#include "support/on_access_scanner.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

constexpr char kGameWrote[] = "GAME";

// Waits for a child process, at most a few seconds; false when it did not end.
bool reaped(pid_t pid, int& status) {
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

// The game: opens the file at path for writing (waiting there while a lease holds it), once the
// entry at watched has the inode inode (0: at once), writes its mark at the start and ends.
pid_t startGame(const std::string& path, const std::string& watched, ino_t inode) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (long spins = 0; inode != 0; ++spins) {
    struct stat info {};
    if (::stat(watched.c_str(), &info) == 0 && info.st_ino == inode) break;
    if (spins > 200'000'000) ::_exit(3);
  }
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) ::_exit(1);
  if (::write(fd, kGameWrote, sizeof kGameWrote - 1) != sizeof kGameWrote - 1) ::_exit(2);
  ::_exit(::close(fd) == 0 ? 0 : 2);
}

ino_t inodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class FileLeaseTest : public ::testing::Test {
 protected:
  FileLeaseTest() {
    dir.write("ghetto.dat", "old records");
    dir.write("ghetto.$$$", "new records");
  }
  std::string at(const std::string& name) const { return (dir / name).string(); }
  // The night's hold: the player file opened as the pass opens it, then watched.
  void holdForTheNight() {
    ASSERT_EQ(files->open(at("ghetto.dat"), OpenMode::kReadWrite, night), 0);
    ASSERT_EQ(night->watchWriters(watch), WriterCheck::kNoWriter);
    ASSERT_NE(watch, nullptr);
  }
  bool writerSeenWithin(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 5) {
      if (watch->writerCame()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return watch->writerCame();
  }

  TempDir dir;
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
  std::unique_ptr<File> night;
  std::unique_ptr<WriterWatch> watch;
};

TEST_F(FileLeaseTest, ALookSeesAWriterOfThisOrAnotherProcessButNoReader) {
  EXPECT_EQ(files->checkWriters(at("ghetto.dat")), WriterCheck::kNoWriter);
  EXPECT_EQ(files->checkWriters(at("missing.dat")), WriterCheck::kNoWriter)
      << "nothing to wait for";
  const int reader = ::open(at("ghetto.dat").c_str(), O_RDONLY);
  EXPECT_EQ(files->checkWriters(at("ghetto.dat")), WriterCheck::kNoWriter);
  const int writer = ::open(at("ghetto.dat").c_str(), O_WRONLY);
  EXPECT_EQ(files->checkWriters(at("ghetto.dat")), WriterCheck::kWriterHolds);
  ::close(writer);
  ::close(reader);
  EXPECT_EQ(files->checkWriters(at("ghetto.dat")), WriterCheck::kNoWriter);
  EXPECT_EQ(dir.read("ghetto.dat"), "old records") << "a look changes nothing";
}

// A program that only reads the file but holds a lease on it: reading shares the file, and no look
// takes it for a writer, but an open that may write would have to wait for it, so the open, which
// never waits, is refused as the holder's hold on the file. It changes nothing, and it breaks the
// lease: once the holder lets go, the file opens.
TEST_F(FileLeaseTest, AnOpenForWritingOfAFileAnotherProgramLeasesIsASharingViolation) {
  testing::LeaseHolder reader(dir / "ghetto.dat", 200);
  ASSERT_TRUE(reader.leased());
  std::unique_ptr<File> file;
  EXPECT_EQ(files->open(at("ghetto.dat"), OpenMode::kRead, file), 0);
  file.reset();
  EXPECT_EQ(files->checkWriters(at("ghetto.dat")), WriterCheck::kNoWriter);
  for (const OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreateTruncate}) {
    EXPECT_EQ(files->open(at("ghetto.dat"), mode, file), error_code::kSharingViolation);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(dir.read("ghetto.dat"), "old records") << "nothing emptied";
  IoCode opened = error_code::kSharingViolation;
  for (int tries = 0; tries < 500 && opened == error_code::kSharingViolation; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opened = files->open(at("ghetto.dat"), OpenMode::kReadWrite, file);
  }
  EXPECT_EQ(opened, 0) << "the holder let the file go";
  file.reset();
  EXPECT_TRUE(reader.end()) << "the refused open broke the lease";
}

// A view of the directory through a user-space file system: a lease there hears only of the opens
// made through the view, never of a writer that uses the path beneath. A look that sees no writer
// cannot tell; a writer through the view is seen, by the look and by the night's watch.
TEST_F(FileLeaseTest, OnAUserSpaceViewALookCannotTellButWritersThroughTheViewAreSeen) {
  testing::FuseView view(dir.path());
  if (!view.mounted()) GTEST_SKIP() << view.reason();
  const std::string viewed = (view.path() / "ghetto.dat").string();
  EXPECT_EQ(files->checkWriters(viewed), WriterCheck::kCannotTell);
  EXPECT_EQ(files->checkWriters(at("ghetto.dat")), WriterCheck::kNoWriter)
      << "the path beneath sees every writer";
  const int writer = ::open(viewed.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(files->checkWriters(viewed), WriterCheck::kWriterHolds);
  ::close(writer);

  ASSERT_EQ(files->open(viewed, OpenMode::kReadWrite, night), 0);
  ASSERT_EQ(night->watchWriters(watch), WriterCheck::kNoWriter) << "the watch is set all the same";
  ASSERT_EQ(night->close(), 0);
  const pid_t game = startGame(viewed, "", 0);
  EXPECT_TRUE(writerSeenWithin(5000));
  watch.reset();
  int status = 0;
  ASSERT_TRUE(reaped(game, status));
  EXPECT_EQ(dir.read("ghetto.dat"), "GAMErecords");
}

// The lock file held so: held, as by another start, until the holder lets go.
TEST_F(FileLeaseTest, ALockFileAnotherProgramLeasesIsHeldUntilItLetsGo) {
  dir.write("nightly.lck", "");
  testing::LeaseHolder reader(dir / "nightly.lck", 200);
  ASSERT_TRUE(reader.leased());
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(files->tryLock(at("nightly.lck"), lock), 0);
  EXPECT_EQ(lock, nullptr);
  for (int tries = 0; tries < 500 && !lock; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(files->tryLock(at("nightly.lck"), lock), 0);
  }
  EXPECT_NE(lock, nullptr) << "taken once the holder let go";
  EXPECT_TRUE(reader.end());
}

TEST_F(FileLeaseTest, TheHeldFileIsReadOnWhereItWasAndAWriterOfItIsSeen) {
  ASSERT_EQ(files->open(at("ghetto.dat"), OpenMode::kReadWrite, night), 0);
  std::uint8_t first[4];
  std::size_t got = 0;
  ASSERT_EQ(night->read(first, sizeof first, got), 0);
  ASSERT_EQ(night->watchWriters(watch), WriterCheck::kNoWriter);
  std::uint8_t rest[16];
  ASSERT_EQ(night->read(rest, sizeof rest, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), got), "records");
  EXPECT_NE(night->write(first, 1), 0) << "open for reading only from now on";
  EXPECT_EQ(night->close(), 0);

  const pid_t reader = ::fork();
  if (reader == 0) ::_exit(::open(at("ghetto.dat").c_str(), O_RDONLY) >= 0 ? 0 : 1);
  int status = 0;
  ASSERT_TRUE(reaped(reader, status)) << "a reader never waits";
  EXPECT_FALSE(writerSeenWithin(50)) << "a reader does not disturb the night";

  const pid_t game = startGame(at("ghetto.dat"), "", 0);
  EXPECT_TRUE(writerSeenWithin(5000)) << "the watch outlives the close of the file";
  EXPECT_EQ(files->rename(at("ghetto.$$$"), at("ghetto.dat")), error_code::kSharingViolation);
  EXPECT_EQ(dir.read("ghetto.$$$"), "new records") << "nothing moved";
  watch.reset();  // the game's open goes on, to the live file
  ASSERT_TRUE(reaped(game, status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("ghetto.dat"), "GAMErecords");
}

TEST_F(FileLeaseTest, AReplaceNobodyDisturbsPutsTheNewFileInPlace) {
  holdForTheNight();
  ASSERT_EQ(night->close(), 0);
  ASSERT_EQ(files->rename(at("ghetto.$$$"), at("ghetto.dat")), 0);
  EXPECT_EQ(dir.read("ghetto.dat"), "new records");
  EXPECT_FALSE(dir.exists("ghetto.$$$")) << "the old file is gone";
  EXPECT_FALSE(watch->writerCame());
  watch.reset();
  // A game that opens it now gets the new file.
  const pid_t game = startGame(at("ghetto.dat"), "", 0);
  int status = 0;
  ASSERT_TRUE(reaped(game, status));
  EXPECT_EQ(dir.read("ghetto.dat"), "GAMErecords");
}

// The game finds the old file just before the names change places and reaches its lease just
// after: the exchange is undone, and the game writes the live old file.
TEST_F(FileLeaseTest, AGameThatFoundTheOldFileAsTheNamesChangedPlacesKeepsIt) {
  holdForTheNight();
  ASSERT_EQ(night->close(), 0);
  // The game opens the old file by the name it has once exchanged, as an open that had found it
  // under the old name an instant before would.
  const pid_t game = startGame(at("ghetto.$$$"), at("ghetto.$$$"), inodeOf(at("ghetto.dat")));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(files->rename(at("ghetto.$$$"), at("ghetto.dat")), error_code::kSharingViolation);
  EXPECT_TRUE(watch->writerCame());
  EXPECT_EQ(dir.read("ghetto.$$$"), "new records") << "the exchange was undone";
  watch.reset();
  int status = 0;
  ASSERT_TRUE(reaped(game, status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("ghetto.dat"), "GAMErecords") << "the game's write is in the live file";
}

// ---- A game whose open stalls after it found the old file ---------------------------------------

// The game opens the player file for writing just before the replace, and its open stalls inside
// the system after it found the old file and took write access, before it reaches the lease (here
// a scanner holds it, as an on-access virus scanner does; a busy core does the same now and then).
// The stall ends at a moment of the replace, or only after the night let everything go; the game's
// open then returns, and the game stops (as a process the system leaves waiting) with the file
// open for writing and writes only once it goes on, after the night. Whatever the moment, its
// write is in the live player file.
struct StallEnd {
  const char* label;
  int milliseconds;  // after the replace began; -1: after the night let the file go
  friend void PrintTo(const StallEnd& c, std::ostream* os) { *os << c.label; }
};

class StalledGameTest : public FileLeaseTest, public ::testing::WithParamInterface<StallEnd> {};

// The game: opens the file at path for writing once told to, stops once its open has returned,
// and writes its mark at the start once it goes on.
pid_t startStalledGame(const std::string& path, int told) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  char byte = 0;
  if (::read(told, &byte, 1) != 1) ::_exit(3);
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) ::_exit(1);
  ::raise(SIGSTOP);
  if (::pwrite(fd, kGameWrote, sizeof kGameWrote - 1, 0) != sizeof kGameWrote - 1) ::_exit(2);
  ::_exit(::close(fd) == 0 ? 0 : 2);
}

// A game not yet reaped when the test ends, ended then: a test that stops early leaves no stopped
// game behind.
struct LeftGame {
  pid_t pid;
  ~LeftGame() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

// Waits until the child has stopped, at most a few seconds.
bool stopped(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WUNTRACED | WNOHANG) == pid) return WIFSTOPPED(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_P(StalledGameTest, AGameWhoseOpenStalledAfterItFoundTheOldFileKeepsItsWrite) {
  holdForTheNight();
  ASSERT_EQ(night->close(), 0);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd toldIn(ends[0]);
  UniqueFd toldOut(ends[1]);
  const pid_t game = startStalledGame(at("ghetto.dat"), toldIn.get());
  toldIn.reset();
  LeftGame left{game};
  int status = 0;
  {
    testing::OnAccessScanner scanner(dir / "ghetto.dat", game);
    if (!scanner.watching()) {
      toldOut.reset();
      reaped(game, status);
      left.pid = 0;
      GTEST_SKIP() << "needs fanotify's permission events (root)";
    }
    ASSERT_EQ(::write(toldOut.get(), "g", 1), 1);
    ASSERT_TRUE(scanner.holdsAnOpenWithin(5000)) << "the game's open found the old file";

    const int stallEnds = GetParam().milliseconds;
    const auto began = std::chrono::steady_clock::now();
    std::thread ending;
    if (stallEnds >= 0) {
      ending = std::thread([&] {
        std::this_thread::sleep_until(began + std::chrono::milliseconds(stallEnds));
        scanner.letGo();
      });
    }
    const IoCode renamed = files->rename(at("ghetto.$$$"), at("ghetto.dat"));
    // As the commit does: the directory synced (which takes a few milliseconds on a disk), then
    // the watch let go.
    EXPECT_EQ(files->syncDirectory(dir.path().string()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    watch.reset();
    if (ending.joinable()) ending.join();
    scanner.letGo();
    ASSERT_TRUE(stopped(game)) << "the game's open returned";
    // The game was inside its open of the old file when the names changed places.
    EXPECT_EQ(renamed, error_code::kSharingViolation);
    EXPECT_EQ(dir.read("ghetto.$$$"), "new records") << "nothing moved";
  }
  ::kill(game, SIGCONT);
  const bool ended = reaped(game, status);
  left.pid = 0;
  ASSERT_TRUE(ended);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("ghetto.dat"), "GAMErecords") << "the game's write is in the live file";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StalledGameTest,
    ::testing::Values(StallEnd{"AsTheReplaceBegins", 0}, StallEnd{"RightAfterTheExchange", 1},
                      StallEnd{"EarlyInTheGrace", 5}, StallEnd{"LateInTheGrace", 18},
                      StallEnd{"AsTheGraceEnds", 20}, StallEnd{"JustAfterTheGrace", 21},
                      StallEnd{"WhileTheDirectoryIsSynced", 25},
                      StallEnd{"AfterTheNightLetGo", -1}),
    [](const ::testing::TestParamInfo<StallEnd>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace ghetto
