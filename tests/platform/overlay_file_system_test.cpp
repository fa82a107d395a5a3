/*
 * Checks a file system view that keeps changes in memory while the disk under it stays as it was.
 * The tests put files on an in-memory disk, work through the view, then compare what the view
 * reads back with what the disk still holds. The fixture also keeps the disk's log, so a write
 * that leaves the same bytes would still show. A table of refused opens checks the error codes and
 * that a failed open leaves nothing kept. The last test plays one night through the view and the
 * same night on a second disk, and compares the results file by file.
 */
#include "platform/overlay_file_system.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "data/extended_text.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/memory_probe.hpp"
#include "doubles/recording_console.hpp"
#include "pass/daily_gate.hpp"
#include "platform/runtime_error.hpp"
#include "platform/text_file.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;
using testing::MemoryProbe;

// Reads in pieces of at most 100 bytes until a read gives nothing. Any failed open gives
// "<missing>", whatever its code, and a failed read ends the loop too, so the result is then just
// the bytes read so far.
std::string readAll(FileSystem& files, const std::string& path) {
  std::unique_ptr<File> file;
  if (files.open(path, OpenMode::kRead, file) != 0) return "<missing>";
  std::string bytes;
  std::uint8_t buffer[100];
  for (std::size_t got = 0; file->read(buffer, sizeof buffer, got) == 0 && got > 0;)
    bytes.append(buffer, buffer + got);
  file->close();
  return bytes;
}

// With kReadWrite the bytes go after the file's present end, since the position is first moved to
// its size; with the creating modes they start the new file. The first failing open or write
// decides the result, otherwise the close does.
IoCode writeAll(FileSystem& files, const std::string& path, OpenMode mode,
                const std::string& bytes) {
  std::unique_ptr<File> file;
  if (IoCode code = files.open(path, mode, file)) return code;
  if (mode == OpenMode::kReadWrite) {
    std::uint64_t size = 0;
    file->size(size);
    file->seek(size);
  }
  if (IoCode code = file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
    return code;
  return file->close();
}

// Sets up a disk with two files and a view over it. The log is cleared once the files are in
// place, so that expectDiskUntouched judges what the test did and not the setup.
class OverlayFileSystemTest : public ::testing::Test {
 protected:
  OverlayFileSystemTest() {
    disk.addFile("news.dat", "old\r\n");
    disk.addFile("data/ghetto.dat", "players");
    disk.clearLog();
  }
  // Nothing but opens for reading, reads and closes reached the disk.
  void expectDiskUntouched() {
    for (const std::string& entry : disk.log()) {
      // rfind with position 0 matches only at the start of the entry, so this is a prefix test.
      EXPECT_TRUE(entry.rfind("open ", 0) == 0 || entry.rfind("read ", 0) == 0 ||
                  entry.rfind("close ", 0) == 0)
          << entry;
    }
    EXPECT_EQ(disk.contents("news.dat"), "old\r\n");
    EXPECT_EQ(disk.contents("data/ghetto.dat"), "players");
    EXPECT_EQ(disk.openFiles(), 0);
  }

  // The order matters: the probe is built on the disk and the view on both, and members are
  // constructed in the order they are declared.
  MemoryFileSystem disk;
  MemoryProbe probe{disk};
  OverlayFileSystem view{disk, probe};
};

TEST_F(OverlayFileSystemTest, WritesStayInMemoryAndAreReadBackThere) {
  EXPECT_EQ(writeAll(view, "news.dat", OpenMode::kReadWrite, "new\r\n"), 0);
  EXPECT_EQ(writeAll(view, "fresh.dat", OpenMode::kCreateNew, "made"), 0);
  EXPECT_EQ(readAll(view, "news.dat"), "old\r\nnew\r\n");
  // The full path names the same kept file as the relative "fresh.dat" it was made under.
  EXPECT_EQ(readAll(view, "/game/fresh.dat"), "made");
  EXPECT_TRUE(view.fileExists("fresh.dat"));
  EXPECT_FALSE(disk.fileExists("fresh.dat"));
  EXPECT_EQ(readAll(view, "data/ghetto.dat"), "players");  // read from the disk
  expectDiskUntouched();
  ASSERT_NE(view.keptAt("news.dat"), nullptr);
  // A file opened for reading alone gets no entry in the view, unlike the one written above.
  EXPECT_EQ(view.keptAt("data/ghetto.dat"), nullptr);
}

TEST_F(OverlayFileSystemTest, EraseRenameTruncateLockAndSyncChangeOnlyTheView) {
  // This file is on the disk and has not been opened yet, so the view must carry the disk's bytes
  // to the new name while the disk keeps the old one.
  EXPECT_EQ(view.rename("data/ghetto.dat", "data/ghetto.old"), 0);
  EXPECT_FALSE(view.fileExists("data/ghetto.dat"));
  EXPECT_EQ(readAll(view, "data/ghetto.old"), "players");
  EXPECT_EQ(view.erase("news.dat"), 0);
  EXPECT_FALSE(view.fileExists("news.dat"));
  // The disk still has news.dat, so this code shows that the view remembers the erasure instead of
  // looking below again.
  EXPECT_EQ(view.erase("news.dat"), error_code::kFileNotFound);
  std::unique_ptr<File> file;
  EXPECT_EQ(view.open("news.dat", OpenMode::kRead, file), error_code::kFileNotFound);
  EXPECT_EQ(writeAll(view, "news.dat", OpenMode::kCreateTruncate, "again"), 0);
  EXPECT_EQ(readAll(view, "news.dat"), "again");
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(view.tryLock("nightly.lck", lock), 0);
  EXPECT_NE(lock, nullptr);
  EXPECT_FALSE(disk.fileExists("nightly.lck"));
  EXPECT_EQ(view.syncDirectory("/game/data"), 0);
  expectDiskUntouched();
}

TEST_F(OverlayFileSystemTest, AnAppendCutsTheEndMarkInTheViewOnly) {
  // The byte 0x1a marks the end of the text. It stands at offset 6, after "text\r\n", so the
  // append cuts there and "more\r\n" takes the place of the mark and the junk.
  disk.addFile("marked.dat", "text\r\n\x1a junk");
  TextWriter writer;
  ASSERT_EQ(writer.openAppend(view, "marked.dat"), 0);
  ASSERT_EQ(writer.writeLine("more"), 0);
  ASSERT_EQ(writer.close(), 0);
  EXPECT_EQ(readAll(view, "marked.dat"), "text\r\nmore\r\n");
  EXPECT_EQ(disk.contents("marked.dat"), "text\r\n\x1a junk");
}

// A file the view only reads, or appends to, holds no more than was written, however large it is
// on the disk; its bytes read back as the disk's with the change.
TEST_F(OverlayFileSystemTest, AFileReadOrAppendedHoldsOnlyWhatWasWritten) {
  const std::string large(4 << 20, 'p');
  disk.addFile("data/ghetto.dat", large);
  std::unique_ptr<File> file;
  // Opening for writing is enough to make an entry for the file, which is why keptAt can be
  // followed below although nothing was written; the entry then holds 0 bytes of the 4 MiB.
  ASSERT_EQ(view.open("data/ghetto.dat", OpenMode::kReadWrite, file), 0);
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t read = 0;
  for (std::size_t got = 0; file->read(buffer.data(), buffer.size(), got) == 0 && got > 0;)
    read += got;
  EXPECT_EQ(read, large.size());
  ASSERT_EQ(file->close(), 0);
  EXPECT_EQ(view.keptAt("data/ghetto.dat")->contents->heldBytes(), 0u);

  EXPECT_EQ(writeAll(view, "data/ghetto.dat", OpenMode::kReadWrite, "more"), 0);
  EXPECT_EQ(view.keptAt("data/ghetto.dat")->contents->heldBytes(), 4u);
  EXPECT_EQ(readAll(view, "data/ghetto.dat"), large + "more");
  EXPECT_EQ(disk.contents("data/ghetto.dat"), large);
  EXPECT_EQ(disk.openFiles(), 0);
}

// Puts a bar before the bytes of each making, so one string shows both what was handed on and
// where a new file began.
class Recorder final : public WriteFollower {
 public:
  void restart() override { taken += "|"; }
  void take(const std::uint8_t* bytes, std::size_t size) override {
    taken.append(reinterpret_cast<const char*>(bytes), size);
  }
  std::string taken;
};

// Every file made at the followed path hands its writes to the follower, from each making on,
// and keeps only its size, through a rename too; its bytes are never read back.
TEST_F(OverlayFileSystemTest, AFollowedFileIsHandedOnAsWrittenAndNeverHeld) {
  const auto recorder = std::make_shared<Recorder>();
  view.follow("data/ghetto.$$$", recorder);
  EXPECT_EQ(writeAll(view, "data/ghetto.$$$", OpenMode::kCreateNew, "first try"), 0);
  // The path stays followed after its file is erased: the second making restarts the recorder,
  // giving "|first try|records".
  EXPECT_EQ(view.erase("data/ghetto.$$$"), 0);
  EXPECT_EQ(writeAll(view, "data/ghetto.$$$", OpenMode::kCreateNew, "records"), 0);
  EXPECT_EQ(view.rename("data/ghetto.$$$", "data/ghetto.dat"), 0);
  EXPECT_EQ(recorder->taken, "|first try|records");

  const OverlayFileSystem::Kept* kept = view.keptAt("data/ghetto.dat");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->contents->followed());
  // Seven is the length of "records", the second making; the erased "first try" does not count.
  EXPECT_EQ(kept->contents->size(), 7u);
  std::unique_ptr<File> file;
  ASSERT_EQ(view.open("data/ghetto.dat", OpenMode::kRead, file), 0);
  std::uint8_t buffer[8];
  std::size_t got = 0;
  // The open succeeds and the refusal comes at the read, because the bytes went to the follower
  // and the view has none to give.
  EXPECT_EQ(file->read(buffer, sizeof buffer, got), error_code::kDiskRead);
  EXPECT_EQ(writeAll(view, "news.dat", OpenMode::kCreateTruncate, "not followed"), 0);
  EXPECT_EQ(readAll(view, "news.dat"), "not followed");
  expectDiskUntouched();
}

// What the host would refuse is refused here with its code, before anything is kept.
struct Refusal {
  const char* label;
  // Changes the disk or the probe before the view is made. It does nothing where the plain setup
  // already causes the refusal.
  std::function<void(MemoryFileSystem&, MemoryProbe&)> arrange;
  std::string path;
  OpenMode mode;
  IoCode code;
  // Lets a failing test print the label rather than the raw bytes of the struct.
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }
};

// The probe is told full paths while the opens use relative ones, so the view has to resolve a
// name before asking. A missing file in an existing directory gives kFileNotFound, but a missing
// directory gives kPathNotFound.
const Refusal kRefusals[] = {
    {"ReadOnlyFile", [](MemoryFileSystem& d, MemoryProbe&) { d.setReadOnly("/game/news.dat"); },
     "news.dat", OpenMode::kReadWrite, error_code::kAccessDenied},
    {"FileThisUserMayNotWrite",
     [](MemoryFileSystem&, MemoryProbe& p) { p.unwritable.insert("/game/news.dat"); }, "news.dat",
     OpenMode::kCreateTruncate, error_code::kAccessDenied},
    {"LinkInTheLastComponent",
     [](MemoryFileSystem&, MemoryProbe& p) { p.kinds["/game/link.dat"] = EntryType::kLink; },
     "link.dat", OpenMode::kCreateTruncate, error_code::kAccessDenied},
    {"Fifo",
     [](MemoryFileSystem&, MemoryProbe& p) { p.kinds["/game/fifo.dat"] = EntryType::kFifo; },
     "fifo.dat", OpenMode::kReadWrite, error_code::kAccessDenied},
    {"Directory", [](MemoryFileSystem& d, MemoryProbe&) { d.addDirectory("/game/dir.dat"); },
     "dir.dat", OpenMode::kCreateTruncate, error_code::kAccessDenied},
    {"MissingFile", [](MemoryFileSystem&, MemoryProbe&) {}, "missing.dat", OpenMode::kReadWrite,
     error_code::kFileNotFound},
    {"MissingDirectory", [](MemoryFileSystem&, MemoryProbe&) {}, "nowhere/new.dat",
     OpenMode::kCreateTruncate, error_code::kPathNotFound},
    {"DirectoryThisUserMayNotWrite",
     [](MemoryFileSystem&, MemoryProbe& p) { p.unwritable.insert("/game/data"); },
     "data/ghetto.$$$", OpenMode::kCreateNew, error_code::kAccessDenied},
    {"ExistingFileMadeNew", [](MemoryFileSystem&, MemoryProbe&) {}, "news.dat",
     OpenMode::kCreateNew, error_code::kAccessDenied},
};

class OverlayRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(OverlayRefusalTest, IsTheHostsCode) {
  MemoryFileSystem disk;
  disk.addFile("news.dat", "old");
  // Without this directory the case that may not write in it would fail for a missing path
  // instead.
  disk.addDirectory("data");
  MemoryProbe probe{disk};
  GetParam().arrange(disk, probe);
  OverlayFileSystem view{disk, probe};
  std::unique_ptr<File> file;
  EXPECT_EQ(view.open(GetParam().path, GetParam().mode, file), GetParam().code);
  EXPECT_EQ(file, nullptr);
  EXPECT_TRUE(view.kept().empty());
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Overlay, OverlayRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(OverlayFileSystemReadsTest, PiecesTellHowFarAReaderGot) {
  MemoryFileSystem disk;
  disk.addFile("records.dat", std::string(2000, 'r'));
  MemoryProbe probe{disk};
  // The third argument limits how much one read gives: 1000 bytes asked for yield 512, and the
  // next read brings readUpTo to 1024. A reader's progress thus shows in steps, although the file
  // has 2000 bytes.
  OverlayFileSystem view{disk, probe, 512};
  std::unique_ptr<File> file;
  ASSERT_EQ(view.open("records.dat", OpenMode::kReadWrite, file), 0);
  std::uint8_t buffer[1000];
  std::size_t got = 0;
  ASSERT_EQ(file->read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 512u);
  EXPECT_EQ(view.keptAt("records.dat")->readUpTo, 512u);
  ASSERT_EQ(file->read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(view.keptAt("records.dat")->readUpTo, 1024u);
}

// A whole night on the view keeps exactly what the same night writes on the disk itself.
TEST(OverlayFileSystemNightTest, KeepsWhatTheNightWritesAndLeavesTheDiskAsItWas) {
  // Run on both disks, so that the two nights start from the same files, including a leftover
  // temporary file that the night has to deal with.
  const auto makeGame = [](MemoryFileSystem& files) {
    PlayerRecord rich = testing::human("Rich", 1);
    rich.setSafeGold(real6FromText("1000"));
    rich.setThiefDaysLeft(3);
    PlayerRecord climber = testing::npc("Climber", 2);
    climber.setScore(5000);
    files.addFile("data/ghetto.dat", testing::recordBytes({rich, climber}));
    files.addFile("ghettime.dat", "0\r\n");
    files.addFile("bionews.dat", "");
    files.addFile("data/ghetto.$$$", "leftover");
  };
  MemoryFileSystem disk, real;
  makeGame(disk);
  makeGame(real);
  testing::FixedClock clock;
  testing::RecordingConsole console;
  // Each night has its own generator, so the numbers drawn by the first do not shift those of the
  // second.
  SeededRandom viewRandom, realRandom;
  MemoryProbe probe{disk};
  OverlayFileSystem view{disk, probe};
  Services onView{console, clock, view, viewRandom};
  Services onReal{console, clock, real, realRandom};
  std::ostringstream log;
  runDailyGate(onView, log);
  runDailyGate(onReal, log);

  // The second disk's files are the measure: each must read the same through the view, whether the
  // night wrote it or left it alone.
  for (const std::string& path : real.filePaths())
    EXPECT_EQ(readAll(view, path), real.contents(path)) << path;
  // The leftover is gone from the view but still on the disk, so its removal stayed in the view.
  EXPECT_FALSE(view.fileExists("data/ghetto.$$$"));
  EXPECT_EQ(disk.contents("data/ghetto.$$$"), "leftover");
  EXPECT_EQ(disk.contents("ghettime.dat"), "0\r\n");
  for (const std::string& entry : disk.log()) {
    EXPECT_TRUE(entry.rfind("open ", 0) == 0 || entry.rfind("read ", 0) == 0 ||
                entry.rfind("close ", 0) == 0)
        << entry;
  }
}

}  // namespace
}  // namespace ghetto
