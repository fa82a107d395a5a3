#include "pass/night_lock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "pass/program.hpp"
#include "platform/file_system.hpp"
#include "platform/runtime_error.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

const std::string kWaitLine =
    "{11}Another start is running maintenance here; waiting for it to end.\n";
const std::string kLockFile = "/game/nightly.lck";
constexpr int kTries = kLockWaitMilliseconds / kLockRetryMilliseconds;

class NightLockTest : public testing::GameFixture {
 protected:
  NightLockTest() {
    clock.date = {1997, 3, 5};  // stamp 2005
    writePlayers({testing::human("Ann", 1)});
    random.draws = {0};  // start roll 1: no wall entry
  }
  int run() { return runProgram(services, errors); }
  bool passRan() const {
    return console.transcript().find("Running maintenance") != std::string::npos;
  }
  std::map<std::string, std::string> allFiles() const {
    std::map<std::string, std::string> all;
    for (const std::string& path : files.filePaths()) all[path] = fileText(path);
    return all;
  }

  std::ostringstream errors;
};

TEST_F(NightLockTest, AStartOnItsOwnShowsNothingOfTheLockAndLetsItGo) {
  files.addFile("ghettime.dat", "2005\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.transcript(), "");
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(fileText(kLockFile), "") << "created empty";
  EXPECT_FALSE(files.isLocked(kLockFile));
  EXPECT_EQ(files.log().front(), "lock " + kLockFile) << "taken before the gate reads the stamp";

  // A lock file left by an earlier start is used as it stands.
  files.addFile(kLockFile, "left by hand");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fileText(kLockFile), "left by hand");
}

// Notes whether the lock is held when the player file is replaced and the replace made durable.
class LockWatch final : public ForwardingFileSystem {
 public:
  explicit LockWatch(testing::MemoryFileSystem& memory)
      : ForwardingFileSystem(memory), memory_(memory) {}
  CallVerdict before(const ForwardedCall& call) override {
    if (call.name == "rename" || call.name == "syncDirectory")
      heldAtReplace.push_back(memory_.isLocked(kLockFile));
    return {};
  }
  std::vector<bool> heldAtReplace;

 private:
  testing::MemoryFileSystem& memory_;
};

TEST_F(NightLockTest, TheLockIsHeldThroughTheReplace) {
  files.addFile("ghettime.dat", "2004\r\n");
  LockWatch watched(files);
  Services watchedServices{console, clock, watched, random};
  EXPECT_EQ(runProgram(watchedServices, errors), 0);
  ASSERT_TRUE(passRan());
  // The stamp's directory, the rename, the data directory.
  EXPECT_EQ(watched.heldAtReplace, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(files.isLocked(kLockFile));
}

struct HeldLock {
  const char* label;
  int refusedTries;  // how often another start refuses this one the lock
  const char* stamp;
  int exitCode;
  bool passRuns;
  friend void PrintTo(const HeldLock& c, std::ostream* os) { *os << c.label; }
};

class HeldLockTest : public NightLockTest, public ::testing::WithParamInterface<HeldLock> {};

// The start that holds the lock either did the night (today's stamp) or stopped before storing it.
TEST_P(HeldLockTest, ASecondStartWaitsThenRunsTheGateOrGivesUpChangingNothing) {
  const HeldLock& held = GetParam();
  files.addFile("ghettime.dat", held.stamp);
  files.holdLock(kLockFile, held.refusedTries);
  const auto before = allFiles();

  EXPECT_EQ(run(), held.exitCode);
  // The notice once, then one pause per refused try, then the gate's own output.
  std::string waits;
  for (int i = 0; i < std::min(held.refusedTries, kTries); ++i) waits += "{wait 100}";
  const std::string& transcript = console.transcript();
  ASSERT_EQ(transcript.substr(0, kWaitLine.size() + waits.size()), kWaitLine + waits);
  const std::string after = transcript.substr(kWaitLine.size() + waits.size());
  EXPECT_EQ(after.empty() ? "" : after.substr(0, 7), held.passRuns ? "{clear}" : "");
  EXPECT_EQ(passRan(), held.passRuns);
  EXPECT_FALSE(files.isLocked(kLockFile));
  if (held.exitCode == kLockGaveUpExitCode) {
    EXPECT_EQ(errors.str(),
              "Gave up after waiting 300 seconds for another start holding /game/nightly.lck; "
              "nothing was changed.\n");
    EXPECT_EQ(allFiles(), before);
    for (const std::string& entry : files.log()) EXPECT_EQ(entry, "lock " + kLockFile);
  } else {
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(fileText("/game/ghettime.dat"), "2005\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, HeldLockTest,
    ::testing::Values(HeldLock{"NightDoneMeanwhile", 3, "2005\r\n", 0, false},
                      HeldLock{"NightNotDone", 3, "2004\r\n", 0, true},
                      HeldLock{"FreedOnTheLastTry", kTries, "2005\r\n", 0, false},
                      HeldLock{"HeldThroughout", kTries + 1, "2004\r\n", kLockGaveUpExitCode,
                               false}),
    [](const ::testing::TestParamInfo<HeldLock>& info) { return std::string(info.param.label); });

TEST_F(NightLockTest, ALockFileThatCannotBeMadeStopsBeforeTheGate) {
  files.addFile("ghettime.dat", "2004\r\n");
  files.addDirectory(kLockFile);
  EXPECT_EQ(run(), error_code::kAccessDenied);
  EXPECT_EQ(errors.str(), "Runtime error 5 at lock /game/nightly.lck.\n");
  EXPECT_EQ(console.transcript(), "");
  EXPECT_EQ(fileText("/game/ghettime.dat"), "2004\r\n");
}

// Only a due night needs the lock: with today's stamp a start ends in order without it, reading
// the stamp and nothing else; a first start (no stamp yet) is due and still needs it.
TEST_F(NightLockTest, ALockFileThatCannotBeMadeIsNoFailureWhenNothingIsDue) {
  files.addFile("ghettime.dat", "2005\r\n");
  files.addDirectory(kLockFile);
  const auto before = allFiles();
  files.clearLog();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(console.transcript(), "");
  EXPECT_EQ(allFiles(), before);
  for (const std::string& entry : files.log()) {
    EXPECT_TRUE(entry.rfind("lock ", 0) == 0 ||
                entry.find("/game/ghettime.dat") != std::string::npos)
        << entry;
  }

  files.remove("ghettime.dat");
  EXPECT_EQ(run(), error_code::kAccessDenied);
  EXPECT_EQ(errors.str(), "Runtime error 5 at lock /game/nightly.lck.\n");
  EXPECT_FALSE(files.contents("ghettime.dat").has_value());
}

}  // namespace
}  // namespace ghetto
