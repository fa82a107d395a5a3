// The night shares the player file with the game on the board's other nodes: a due night waits
// while another program writes the player file, gives way before its replace to one that opens it
// for writing, and so never leaves the game's writes in a replaced file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "doubles/fixed_clock.hpp"
#include "doubles/memory_file_system.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "pass/daily_gate.hpp"
#include "pass/night_lock.hpp"
#include "pass/program.hpp"
#include "platform/file_system.hpp"
#include "support/game_fixture.hpp"
#include "support/representative_night.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

const std::string kPlayerFile = "/game/data/ghetto.dat";
const std::string kTemporaryFile = "/game/data/ghetto.$$$";
const std::string kStampFile = "/game/ghettime.dat";
const std::string kWaitLine = "{11}The game is in use; waiting for it to close the player file.\n";
const std::string kGaveUpLine =
    "Gave up after waiting 300 seconds for another program writing /game/data/ghetto.dat; nothing "
    "was changed.\n";
// The first look, and one after each pause of the wait.
constexpr int kLooks = kInUseWaitMilliseconds / kInUseRetryMilliseconds + 1;

std::map<std::string, std::string> allFiles(const MemoryFileSystem& files) {
  std::map<std::string, std::string> all;
  for (const std::string& path : files.filePaths()) all[path] = *files.contents(path);
  return all;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Records when the night holds the stop requests and lets them go, among the file operations.
class RecordingStops final : public StopRequests {
 public:
  explicit RecordingStops(MemoryFileSystem& files) : files_(files) {}
  void removeOnStop(const std::string&) override {}
  void holdUntilEnd() override { files_.record("stops held"); }
  void releaseHold() override { files_.record("stops released"); }

 private:
  MemoryFileSystem& files_;
};

// One human without gold, no wall entry: a night that writes nothing but the stamp and the player
// file, so "nothing changed" can be seen over every file.
class QuietNightTest : public testing::GameFixture {
 protected:
  QuietNightTest() {
    clock.date = {1997, 3, 5};  // stamp 2005
    writePlayers({testing::human("Ann", 1)});
    files.addFile("ghettime.dat", "2004\r\n");
    random.draws = std::deque<int>(100, 0);  // start roll 1: no wall entry
  }
  int run() { return runProgram(services, errors); }
  int nights() const { return static_cast<int>(occurrences(console.transcript(), "{clear}")); }
  // What an undisturbed night over the same files does.
  struct CleanRun {
    std::vector<std::string> log;
    std::string transcript;
    std::map<std::string, std::string> files;
  };
  CleanRun cleanRun() {
    MemoryFileSystem clean;
    for (const auto& [path, bytes] : allFiles(files)) clean.addFile(path, bytes);
    testing::RecordingConsole quiet;
    testing::ScriptedRandom draws;
    draws.draws = random.draws;
    testing::FixedClock sameClock(clock.date, clock.time);
    Services cleanServices{quiet, sameClock, clean, draws};
    std::ostringstream ignored;
    EXPECT_EQ(runProgram(cleanServices, ignored), 0);
    return CleanRun{clean.log(), quiet.transcript(), allFiles(clean)};
  }
  // The log's length just after the first entry that is exactly entry, in an undisturbed night.
  std::size_t justAfter(const std::string& entry) {
    const std::vector<std::string> log = cleanRun().log;
    const auto found = std::find(log.begin(), log.end(), entry);
    EXPECT_NE(found, log.end()) << entry;
    return static_cast<std::size_t>(found - log.begin()) + 1;
  }

  std::ostringstream errors;
};

struct HeldBefore {
  const char* label;
  int looksHeld;  // how many looks find the game writing the player file
  int exitCode;
  friend void PrintTo(const HeldBefore& c, std::ostream* os) { *os << c.label; }
};

class HeldBeforeTest : public QuietNightTest, public ::testing::WithParamInterface<HeldBefore> {};

// The night waits before it stores the stamp, so a night that gave up has changed nothing at all.
TEST_P(HeldBeforeTest, ADueNightWaitsForTheGameThenRunsOrGivesUpChangingNothing) {
  const HeldBefore& held = GetParam();
  files.holdForWriting(kPlayerFile, held.looksHeld);
  files.addFile("nightly.lck", "");
  const auto before = allFiles(files);

  EXPECT_EQ(run(), held.exitCode);
  std::string waits;
  for (int i = 0; i < std::min(held.looksHeld, kLooks - 1); ++i) waits += "{wait 100}";
  const std::string& transcript = console.transcript();
  ASSERT_EQ(transcript.substr(0, kWaitLine.size() + waits.size()), kWaitLine + waits);
  if (held.exitCode == kLockGaveUpExitCode) {
    EXPECT_EQ(transcript, kWaitLine + waits);
    EXPECT_EQ(errors.str(), kGaveUpLine);
    EXPECT_EQ(allFiles(files), before) << "the stamp included";
    for (const std::string& entry : files.log()) {
      EXPECT_TRUE(entry.rfind("lock ", 0) == 0 || entry.find(kStampFile) != std::string::npos)
          << entry;
      EXPECT_EQ(entry.rfind("write ", 0), std::string::npos) << entry;
    }
  } else {
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(transcript.substr(kWaitLine.size() + waits.size(), 7), "{clear}");
    EXPECT_EQ(nights(), 1);
    EXPECT_EQ(fileText(kStampFile), "2005\r\n");
  }
  EXPECT_FALSE(files.isWatched(kPlayerFile));
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldBeforeTest,
    ::testing::Values(HeldBefore{"ClosesAfterThreeLooks", 3, 0},
                      HeldBefore{"ClosesBeforeTheLastLook", kLooks - 1, 0},
                      HeldBefore{"HoldsThroughout", kLooks, kLockGaveUpExitCode}),
    [](const ::testing::TestParamInfo<HeldBefore>& info) { return std::string(info.param.label); });

TEST_F(QuietNightTest, ANightNobodyDisturbsShowsNothingOfTheWait) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.transcript().find("in use"), std::string::npos);
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(nights(), 1);
  EXPECT_FALSE(files.isWatched(kPlayerFile)) << "the watch ends with the night";
}

// The night gives way, puts the stamp back byte for byte and waits; the game never closes the
// file, so the night gives up, and the stamp is what it was before this start.
TEST_F(QuietNightTest, AGameThatOpensThePlayerFileDuringTheNightGetsTheStampBackByteForByte) {
  const std::string oddStamp = "garbage\x1A\x01 and more\r\n";
  files.addFile("ghettime.dat", oddStamp);
  const std::string gameWrote = "written by the game";
  files.openForWritingAt(kPlayerFile, justAfter("open " + kTemporaryFile), gameWrote, kLooks);
  const std::string players = fileText(kPlayerFile);

  EXPECT_EQ(run(), kLockGaveUpExitCode);
  EXPECT_EQ(errors.str(), kGaveUpLine);
  EXPECT_EQ(fileText(kStampFile), oddStamp);
  EXPECT_EQ(fileText(kPlayerFile), gameWrote + players.substr(gameWrote.size()))
      << "the live file, with the game's write";
  EXPECT_FALSE(files.contents(kTemporaryFile).has_value());
  EXPECT_EQ(nights(), 1);
  EXPECT_EQ(occurrences(console.transcript(), kWaitLine), 1u) << "told once";
  EXPECT_EQ(files.openFiles(), 0);
}

// A stamp file grown far beyond a stamp is kept only as far as the gate could ever read it: it
// gets back its first 4 KiB, which read as they did.
TEST_F(QuietNightTest, AHugeStampGetsBackItsFirstFourKibibytes) {
  std::string huge = "1999\r\n";
  for (int i = 0; huge.size() < (1 << 20); ++i) huge += "line " + std::to_string(i) + "\r\n";
  files.addFile("ghettime.dat", huge);
  files.openForWritingAt(kPlayerFile, justAfter("open " + kTemporaryFile), "", kLooks);

  EXPECT_EQ(run(), kLockGaveUpExitCode);
  EXPECT_EQ(fileText(kStampFile), huge.substr(0, 4096));
}

TEST_F(QuietNightTest, WhereTheHostCannotTellOneLineSaysSoAndTheNightRunsAsBefore) {
  const CleanRun undisturbed = cleanRun();
  files.cannotTellWriters(kPlayerFile);

  EXPECT_EQ(run(), 0);
  EXPECT_EQ(errors.str(),
            "Cannot tell here whether another program writes /game/data/ghetto.dat; the night "
            "runs without waiting for it.\n");
  EXPECT_EQ(console.transcript(), undisturbed.transcript);
  files.remove("nightly.lck");
  auto after = allFiles(files);
  auto expected = undisturbed.files;
  expected.erase("/game/nightly.lck");
  after.erase("/game/nightly.lck");
  EXPECT_EQ(after, expected);
}

// A file system others reach another way (a user-space view of the directory, a network file
// system): the watch sees only the writers that come the way the night does. The night says once
// that it cannot tell and runs as an undisturbed night does; it still gives way to a writer it
// sees, and says the line only once.
const std::string kCannotTellLine =
    "Cannot tell here whether another program writes /game/data/ghetto.dat; the night runs "
    "without waiting for it.\n";

TEST_F(QuietNightTest, WhereOnlySomeWritersCanBeSeenOneLineSaysSoAndTheNightRunsAsBefore) {
  const CleanRun undisturbed = cleanRun();
  files.seeOnlyThisView(kPlayerFile);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(errors.str(), kCannotTellLine);
  EXPECT_EQ(console.transcript(), undisturbed.transcript);
  EXPECT_EQ(allFiles(files), undisturbed.files);
}

TEST_F(QuietNightTest, WhereOnlySomeWritersCanBeSeenThoseSeenAreWaitedFor) {
  files.openForWritingAt(kPlayerFile, justAfter("open " + kTemporaryFile), "", 1);
  files.seeOnlyThisView(kPlayerFile);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(errors.str(), kCannotTellLine) << "once, though the night ran twice";
  EXPECT_EQ(nights(), 2) << "it gave way once";
  EXPECT_EQ(fileText(kStampFile), "2005\r\n");
}

// The look before the night finds no writer, but the watch the pass sets on the open player file
// is refused (the read-only open it needs, or the lease): the same one line, once.
class WatchRefused final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

 protected:
  std::unique_ptr<File> fileFor(std::unique_ptr<File> opened,
                                ForwardingFile::Route route) override {
    return std::make_unique<Unwatchable>(std::move(opened), std::move(route));
  }

 private:
  class Unwatchable final : public ForwardingFile {
   public:
    using ForwardingFile::ForwardingFile;
    WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) override {
      watch.reset();
      return WriterCheck::kCannotTell;
    }
  };
};

TEST_F(QuietNightTest, AWatchThatCannotBeSetSaysSoInTheSameOneLine) {
  const CleanRun undisturbed = cleanRun();
  WatchRefused refusing(files);
  Services onRefusing{console, clock, refusing, random};
  EXPECT_EQ(runProgram(onRefusing, errors), 0);
  EXPECT_EQ(errors.str(),
            "Cannot tell here whether another program writes /game/data/ghetto.dat; the night "
            "runs without waiting for it.\n");
  EXPECT_EQ(console.transcript(), undisturbed.transcript);
  EXPECT_EQ(allFiles(files), undisturbed.files);
}

// Windows refuses the night's open of a player file the game writes (32): that is the game in
// use, never the error screen.
TEST_F(QuietNightTest, APlayerFileOpenRefusedAsInUseIsWaitedForNotTheErrorScreen) {
  files.excludeOtherWriters();
  files.openForWritingAt(kPlayerFile, justAfter("open " + kPlayerFile), "", 2);

  EXPECT_EQ(run(), 0);
  EXPECT_EQ(errors.str(), "");
  const std::string& transcript = console.transcript();
  EXPECT_EQ(transcript.find("Error opening"), std::string::npos);
  EXPECT_EQ(occurrences(transcript, kWaitLine), 1u);
  EXPECT_EQ(nights(), 2) << "the start screen of the refused try, then the night";
  EXPECT_EQ(fileText(kStampFile), "2005\r\n");
  EXPECT_EQ(readPlayers().size(), 1u);
}

// A game that opens the player file between the night's last look and its rename: the rename
// moves nothing, and the stop requests are taken again before the night waits.
TEST_F(QuietNightTest, AGiveWayAtTheRenameLetsTheStopRequestsGo) {
  RecordingStops stops(files);
  Services guarded{console, clock, files, random, stops};
  files.openForWritingAt(kPlayerFile, justAfter("close " + kTemporaryFile) + 1, "", 1);

  EXPECT_EQ(runProgram(guarded, errors), 0);
  const auto& log = files.log();
  const auto held = std::find(log.begin(), log.end(), "stops held");
  ASSERT_NE(held, log.end());
  ASSERT_GE(log.end() - held, 4);
  EXPECT_EQ(held[1], "rename " + kTemporaryFile + " " + kPlayerFile);
  EXPECT_EQ(held[2], "erase " + kTemporaryFile);
  EXPECT_EQ(held[3], "stops released");
  EXPECT_EQ(fileText(kStampFile), "2005\r\n") << "the night ran on the next try";
  EXPECT_EQ(nights(), 2);
}

// ---- A game that writes at any moment of a representative night ---------------------------------

struct SharedNight {
  int exitCode = -1;
  std::string errors;
  std::string transcript;
  std::map<std::string, std::string> files;
  std::size_t logSize = 0;
  bool watchLeft = true;
  int openFiles = -1;
};

// The game opens the player file for writing once the log holds opensAt entries (0: never),
// writes its bytes over the first record's opening bytes and keeps the file for two looks.
SharedNight runSharedNight(std::size_t opensAt, const std::string& gameWrites) {
  MemoryFileSystem files("/game");
  testing::writeRepresentativeNight(files);
  if (opensAt != 0) files.openForWritingAt(kPlayerFile, opensAt, gameWrites, 2);
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random(testing::representativeDraws());
  Services services{console, clock, files, random};
  std::ostringstream errors;

  SharedNight night;
  night.exitCode = runProgram(services, errors);
  night.errors = errors.str();
  night.transcript = console.transcript();
  night.files = allFiles(files);
  night.logSize = files.log().size();
  night.watchLeft = files.isWatched(kPlayerFile);
  night.openFiles = files.openFiles();
  return night;
}

TEST(NightSharingSweepTest, AGameThatWritesAtAnyMomentKeepsItsWriteAndTheNightRunsOnce) {
  const SharedNight clean = runSharedNight(0, "");
  ASSERT_EQ(clean.exitCode, 0) << clean.errors;
  const std::string& cleanPlayers = clean.files.at(kPlayerFile);
  // The name of the first record, as the game would write it.
  PlayerRecord renamed = testing::representativePlayers().front();
  renamed.setName("Renamed by the game");
  const std::string gameWrites(reinterpret_cast<const char*>(renamed.bytes.data()), 64);
  const std::string expectedPlayers = gameWrites + cleanPlayers.substr(gameWrites.size());

  int gaveWay = 0;
  for (std::size_t at = 1; at <= clean.logSize; ++at) {
    SCOPED_TRACE("the game opens the player file after operation " + std::to_string(at));
    const SharedNight night = runSharedNight(at, gameWrites);
    EXPECT_EQ(night.exitCode, 0) << night.errors;
    EXPECT_EQ(night.errors, "");
    EXPECT_TRUE(night.files.at(kPlayerFile) == expectedPlayers)
        << "the game's write is in the player file, and the night's work is there once";
    EXPECT_EQ(night.files.at(kStampFile), clean.files.at(kStampFile));
    EXPECT_EQ(night.files.count(kTemporaryFile), 0u);
    // A night that gave way left no news; the one that replaced the file left all of it, once.
    std::map<std::string, std::string> news = night.files;
    std::map<std::string, std::string> cleanNews = clean.files;
    news.erase(kPlayerFile);
    cleanNews.erase(kPlayerFile);
    EXPECT_TRUE(news == cleanNews) << "the night's news is not there exactly once";
    EXPECT_FALSE(night.watchLeft);
    EXPECT_EQ(night.openFiles, 0);
    const std::size_t waits = occurrences(night.transcript, kWaitLine);
    EXPECT_LE(waits, 1u);
    gaveWay += occurrences(night.transcript, "Running maintenance") > 1;
  }
  EXPECT_GT(gaveWay, 0) << "some moments fall inside the night";
}

// ---- A program that only reads a file the night writes -----------------------------------------

// A program that holds a file against writers but only reads it (a file server's lease, a sharing
// mode that lets others only read) refuses the night's opens of it for writing. The night waits
// for it as for a writer of the player file, looking again by opening that file, never by running
// the pass again; the file is let go after a few refused opens, or never.
struct HeldAgainstWriting {
  const char* label;
  const char* path;
  int startScreens;  // shown once the night ran, the refused try's included
  // The looks of the wait: one after the refused try, then one for each later refused open (the
  // raid's try is refused twice, once for each line).
  int waits;
  friend void PrintTo(const HeldAgainstWriting& c, std::ostream* os) { *os << c.label; }
};

// The representative night, with a raid file that is there already, so another program can hold
// it.
struct ReadersNight {
  ReadersNight() {
    testing::writeRepresentativeNight(files);
    files.addFile("/game/robv2.dat", "raided before\r\n");
  }
  int run() { return runProgram(services, errors); }

  MemoryFileSystem files{"/game"};
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random{testing::representativeDraws()};
  Services services{console, clock, files, random};
  std::ostringstream errors;
};

class HeldAgainstWritingTest : public ::testing::TestWithParam<HeldAgainstWriting> {
 protected:
  ReadersNight night;
};

TEST_P(HeldAgainstWritingTest, TheNightWaitsForItThenRunsOnceAsIfUndisturbed) {
  ReadersNight clean;
  ASSERT_EQ(clean.run(), 0) << clean.errors.str();
  ASSERT_EQ(clean.errors.str(), "");
  night.files.holdAgainstWriting(GetParam().path, 3);

  EXPECT_EQ(night.run(), 0) << night.errors.str();
  EXPECT_EQ(night.errors.str(), "");
  EXPECT_EQ(allFiles(night.files), allFiles(clean.files)) << "the night's work, exactly once";
  const std::string& transcript = night.console.transcript();
  EXPECT_EQ(occurrences(transcript, kWaitLine), 1u);
  const std::size_t waited = transcript.find(kWaitLine) + kWaitLine.size();
  std::string waits;
  for (int i = 0; i < GetParam().waits; ++i) waits += "{wait 100}";
  EXPECT_EQ(transcript.substr(waited, transcript.find("{clear}", waited) - waited), waits)
      << "the looks, then the night";
  EXPECT_EQ(occurrences(transcript, "Running maintenance"),
            static_cast<std::size_t>(GetParam().startScreens));
  EXPECT_EQ(transcript.find("Error opening"), std::string::npos);
  EXPECT_FALSE(night.files.isWatched(kPlayerFile));
  EXPECT_EQ(night.files.openFiles(), 0);
}

TEST_P(HeldAgainstWritingTest, HeldThroughoutTheNightGivesUpWith75HavingChangedNothing) {
  const auto before = allFiles(night.files);
  night.files.holdAgainstWriting(GetParam().path, 1'000'000);

  EXPECT_EQ(night.run(), kLockGaveUpExitCode);
  const std::string path = GetParam().path;
  EXPECT_EQ(night.errors.str(),
            path == kPlayerFile ? kGaveUpLine
                                : "Gave up after waiting 300 seconds for another program holding " +
                                      path + "; nothing was changed.\n");
  auto after = allFiles(night.files);
  after.erase("/game/nightly.lck");
  EXPECT_EQ(after, before) << "the stamp included";
  EXPECT_LE(occurrences(night.console.transcript(), "Running maintenance"), 1u)
      << "the wait looks at the file, it does not run the night again";
  EXPECT_EQ(night.files.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, HeldAgainstWritingTest,
                         ::testing::Values(
                             // Checked opens: the player file's, a notice's, the town news'.
                             HeldAgainstWriting{"ThePlayerFile", "/game/data/ghetto.dat", 2, 3},
                             HeldAgainstWriting{"APersonalNewsFile", "/game/data/robv3.dat", 2, 3},
                             HeldAgainstWriting{"TheTownNews", "/game/bionews.dat", 2, 3},
                             // Steps that drop what a refused file would have taken.
                             HeldAgainstWriting{"TheRaidLines", "/game/robv2.dat", 2, 2},
                             HeldAgainstWriting{"TheWall", "/game/wall.dat", 1, 3},
                             // Before the pass.
                             HeldAgainstWriting{"TheStamp", "/game/ghettime.dat", 1, 3}),
                         [](const ::testing::TestParamInfo<HeldAgainstWriting>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace ghetto
