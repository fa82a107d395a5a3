/*
 * Tests readBytes, which gathers short reads and answers with a code; readFileStart, which opens,
 * reads and closes by name and throws a RuntimeError; and FreshFile, which makes a file and can
 * rename it over a target. Most files live in a MemoryFileSystem, whose log lets a test compare
 * the order of calls. Failures come from PieceFile or from a FaultyFileSystem wrapped round the
 * memory one, set by path and operation.
 */
#include "platform/checked_file.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doubles/faulty_file_system.hpp"
#include "doubles/memory_file_system.hpp"
#include "platform/memory_file.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

// An open file of bytes in memory that gives at most three bytes a read, counts its reads and
// fails the chosen one (counted from 1; 0: none) with code 29.
class PieceFile final : public MemoryFile {
 public:
  explicit PieceFile(const std::string& bytes, int failingRead = 0)
      : MemoryFile(std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                   std::make_shared<FileAccess>(), 3),
        failingRead_(failingRead) {}
  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    // The count goes up before it is compared, so the first read is number 1, a failingRead of 0
    // never matches, and a failed read is counted too.
    if (++reads_ == failingRead_) {
      // A failed read gives no bytes, so the 3 that the failure test expects must be a total
      // readBytes keeps over its reads.
      got = 0;
      return 29;
    }
    return MemoryFile::read(buffer, size, got);
  }
  IoCode identity(FileIdentity&) override { return 0; }
  int reads() const { return reads_; }

 private:
  int failingRead_;
  int reads_ = 0;
};

TEST(ReadBytesTest, ReadsPieceAfterPieceUntilTheSizeOrTheEnd) {
  PieceFile file("abcdefgh");
  std::string bytes;
  ASSERT_EQ(readBytes(file, bytes, 5), 0);
  EXPECT_EQ(bytes, "abcde");
  EXPECT_EQ(file.reads(), 2) << "3 bytes, then the 2 still wanted";
  ASSERT_EQ(readBytes(file, bytes, 100), 0);
  EXPECT_EQ(bytes, "fgh") << "from the file's position on, as far as its end";
  EXPECT_EQ(file.reads(), 4) << "the end is the read that gives nothing";
  ASSERT_EQ(readBytes(file, bytes, 0), 0);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(file.reads(), 4) << "nothing wanted, nothing read";
}

TEST(ReadBytesTest, FromAnOffsetReadsThereWhateverThePosition) {
  PieceFile file("abcdefgh");
  std::uint8_t buffer[8] = {};
  std::size_t got = 0;
  ASSERT_EQ(readBytes(file, buffer, sizeof buffer, got, 2), 0);
  EXPECT_EQ(std::string(buffer, buffer + got), "cdefgh");
  // The first call has read to the end, so this one shows that the offset counts from the file's
  // start: 4 bytes from offset 1 are bcde.
  ASSERT_EQ(readBytes(file, buffer, 4, got, 1), 0);
  EXPECT_EQ(std::string(buffer, buffer + got), "bcde");
}

TEST(ReadBytesTest, AFailedReadAnswersItsCodeWithWhatCameBeforeIt) {
  PieceFile file("abcdefgh", 2);
  std::uint8_t buffer[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(readBytes(file, buffer, sizeof buffer, got), 29);
  EXPECT_EQ(got, 3u);
  // A new file is needed, as the first one's read count has already reached 2 and would not fail
  // again.
  PieceFile again("abcdefgh", 2);
  std::string bytes;
  EXPECT_EQ(readBytes(again, bytes, 8), 29);
  EXPECT_EQ(bytes, "abc");
}

// With a limit of 4 a single read fills the request, and no end is looked for. With 4096 the first
// read gives the 10 bytes there are and a second gives nothing, which marks the end.
TEST(ReadFileStartTest, ReadsAFileAsFarAsItsLimitAndClosesIt) {
  MemoryFileSystem files;
  files.addFile("/game/stamp.dat", "20240102\r\n");
  EXPECT_EQ(readFileStart(files, "stamp.dat", 4), "2024");
  EXPECT_EQ(readFileStart(files, "stamp.dat", 4096), "20240102\r\n");
  EXPECT_EQ(files.openFiles(), 0);
  const std::vector<std::string> expected = {
      "open /game/stamp.dat",  "read /game/stamp.dat", "close /game/stamp.dat",
      "open /game/stamp.dat",  "read /game/stamp.dat", "read /game/stamp.dat",
      "close /game/stamp.dat",
  };
  EXPECT_EQ(files.log(), expected);
}

TEST(ReadFileStartTest, EachStepReportsItsOwnOperation) {
  MemoryFileSystem files;
  try {
    readFileStart(files, "missing.dat", 80);
    FAIL() << "no RuntimeError";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kFileNotFound);
    EXPECT_EQ(error.location(), "open /game/missing.dat");
  }
  files.addFile("/game/stamp.dat", "20240102\r\n");
  // Each operation gets its own FaultyFileSystem, so one fault is set at a time. ADD_FAILURE lets
  // the loop go on, where FAIL would return before the close case ran.
  for (const char* operation : {"read", "close"}) {
    testing::FaultyFileSystem faulty(files);
    faulty.failOn("/game/stamp.dat", operation, 29);
    try {
      readFileStart(faulty, "stamp.dat", 80);
      ADD_FAILURE() << "no RuntimeError for " << operation;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), 29);
      EXPECT_EQ(error.location(), std::string(operation) + " /game/stamp.dat");
    }
  }
}

// The stop requests as the host takes them, logged among the file operations.
class LoggedStops final : public StopRequests {
 public:
  explicit LoggedStops(MemoryFileSystem& files) : files_(files) {}
  // Goes into the same log as the file calls, so a test can see whether the path was registered
  // before the open.
  void removeOnStop(const std::string& path) override { files_.record("stops remove " + path); }
  void holdUntilEnd() override { files_.record("stops held"); }
  void releaseHold() override { files_.record("stops released"); }

 private:
  MemoryFileSystem& files_;
};

IoCode writeText(File& file, const std::string& text) {
  return file.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The removal on a stop is registered before the open, so a stop between the two steps already
// covers the path. Erasing goes on until a call finds no entry, which takes two calls here with
// one leftover.
TEST(FreshFileTest, IsMadeNewArmedForAStopWrittenSyncedAndClosed) {
  MemoryFileSystem files;
  files.addFile("/game/ghetto.jnl", "a leftover");
  LoggedStops stops(files);
  FreshFile fresh(files, stops, "/game/ghetto.jnl");
  EXPECT_FALSE(fresh.isOpen());
  fresh.create(OpenMode::kCreateOwn);
  ASSERT_TRUE(fresh.isOpen());
  ASSERT_EQ(writeText(fresh.file(), "night"), 0);
  fresh.sync();
  fresh.close();
  EXPECT_FALSE(fresh.isOpen());
  EXPECT_EQ(files.contents("/game/ghetto.jnl"), "night");
  EXPECT_EQ(files.openFiles(), 0);
  const std::vector<std::string> expected = {
      "erase /game/ghetto.jnl",         // the leftover
      "erase /game/ghetto.jnl",         // none left
      "stops remove /game/ghetto.jnl",  // before the file is there
      "open /game/ghetto.jnl",         "write /game/ghetto.jnl",
      "sync /game/ghetto.jnl",         "close /game/ghetto.jnl",
  };
  EXPECT_EQ(files.log(), expected);
}

// Removal is accepted before create and while the file is still open. After it the name is gone,
// and once abandon has run no file is left open.
TEST(FreshFileTest, IsRemovedOpenOrNotAndAMissingOneIsNoFailure) {
  MemoryFileSystem files;
  FreshFile fresh(files, ignoredStopRequests(), "/game/ghetto.$$$");
  fresh.remove();  // never made
  fresh.create(OpenMode::kCreateNew);
  ASSERT_EQ(writeText(fresh.file(), "records"), 0);
  fresh.remove();
  EXPECT_FALSE(files.contents("/game/ghetto.$$$").has_value());
  fresh.abandon();
  EXPECT_FALSE(fresh.isOpen());
  EXPECT_EQ(files.openFiles(), 0);
}

// A sharing violation on the rename gives false instead of a RuntimeError and leaves both files as
// they were: the target still holds old and the new file stays. On success the answer is true, the
// target holds new and the temporary name is gone.
TEST(FreshFileTest, ReplacesItsTargetUnlessAWriterHoldsIt) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "free");
    MemoryFileSystem files;
    files.addFile("/game/ghetto.dat", "old");
    testing::FaultyFileSystem faulty(files);
    if (held) {
      faulty.failOn("/game/ghetto.$$$ -> /game/ghetto.dat", "rename",
                    error_code::kSharingViolation);
    }
    FreshFile fresh(faulty, ignoredStopRequests(), "/game/ghetto.$$$");
    fresh.create(OpenMode::kCreateNew);
    ASSERT_EQ(writeText(fresh.file(), "new"), 0);
    fresh.close();
    EXPECT_EQ(fresh.replaceUnlessInUse("/game/ghetto.dat"), !held);
    EXPECT_EQ(files.contents("/game/ghetto.dat"), held ? "old" : "new");
    EXPECT_EQ(files.contents("/game/ghetto.$$$").has_value(), held);
  }
}

// One failing step: path and operation set the fault, and location is the text the RuntimeError
// must carry. Operation and location differ for erase and open, which both happen inside create
// and are reported as create.
struct FreshStep {
  const char* step;
  std::string path;       // as FaultyFileSystem names it
  const char* operation;  // FaultyFileSystem's name of it
  const char* location;   // the report's
};

void PrintTo(const FreshStep& step, std::ostream* out) {
  *out << step.step;
}

class FreshFileStepTest : public ::testing::TestWithParam<FreshStep> {};

// Each step reports its own operation on the file's full path: the removal of the old entries
// and the open as the file's creation.
TEST_P(FreshFileStepTest, ReportsTheStepsOperation) {
  const FreshStep& step = GetParam();
  MemoryFileSystem files;
  files.addFile("/game/ghetto.dat", "old");
  testing::FaultyFileSystem faulty(files);
  faulty.failOn(step.path, step.operation, 29);
  FreshFile fresh(faulty, ignoredStopRequests(), "ghetto.$$$");
  // The steps run in the order a replacement needs, and the first to fail throws, so later ones
  // are not reached. Getting past them all means that the fault was swallowed.
  try {
    fresh.create(OpenMode::kCreateNew);
    fresh.sync();
    fresh.close();
    (void)fresh.replaceUnlessInUse("ghetto.dat");
    fresh.remove();
    FAIL() << "no RuntimeError";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), 29);
    EXPECT_EQ(error.location(), step.location);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FreshFileStepTest,
    ::testing::Values(FreshStep{"EraseOfTheOldEntries", "/game/ghetto.$$$", "erase",
                                "create /game/ghetto.$$$"},
                      FreshStep{"Open", "/game/ghetto.$$$", "open", "create /game/ghetto.$$$"},
                      FreshStep{"Sync", "/game/ghetto.$$$", "sync", "sync /game/ghetto.$$$"},
                      FreshStep{"Close", "/game/ghetto.$$$", "close", "close /game/ghetto.$$$"},
                      FreshStep{"Rename", "/game/ghetto.$$$ -> /game/ghetto.dat", "rename",
                                "rename /game/ghetto.$$$"}),
    [](const ::testing::TestParamInfo<FreshStep>& info) { return std::string(info.param.step); });

}  // namespace
}  // namespace ghetto
