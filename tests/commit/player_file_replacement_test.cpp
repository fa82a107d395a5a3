#include "commit/player_file_replacement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "commit/staged_news.hpp"
#include "data/player_record.hpp"
#include "doubles/faulty_file_system.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/memory_file_system.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "platform/checked_file.hpp"
#include "platform/file_system.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

const std::string kPlayers = "/game/data/ghetto.dat";
const std::string kTemporary = "/game/data/ghetto.$$$";
const std::string kJournal = "/game/ghetto.jnl";
const std::string kNews = "/game/data/robv3.dat";
const std::string kTown = "/game/bionews.dat";
const std::string kRaid = "/game/robv2.dat";
const std::string kOldNews = "old news\r\n";
const std::string kOldTown = "town news so far\r\n";
const std::string kGameWrites = "GAME";
constexpr int kRecords = 3;

// The end of the program when a stop request is taken.
struct Stopped {};

// The stop requests as the host takes them, each call logged among the file operations: until the
// hold, a stop removes what was armed and ends the program at once; while held it waits.
class HostStops final : public StopRequests {
 public:
  explicit HostStops(MemoryFileSystem& files) : files_(files) {}
  void removeOnStop(const std::string& path) override {
    files_.record("stops remove " + path);
    armed_.push_back(path);
  }
  void holdUntilEnd() override {
    files_.record("stops held");
    held_ = true;
  }
  void releaseHold() override {
    files_.record("stops released");
    held_ = false;
  }
  // A stop request arrives now.
  void arrive() {
    if (held_) {
      waited_ = true;
      return;
    }
    for (const std::string& path : armed_) files_.remove(path);
    throw Stopped{};
  }
  bool waited() const { return waited_; }

 private:
  MemoryFileSystem& files_;
  std::vector<std::string> armed_;
  bool held_ = false;
  bool waited_ = false;
};

// Passes every call on, and has a stop request arrive just before the chosen operation, counted
// from 1 over the calls on the file system and its files (0: none arrives).
class StopBefore final : public ForwardingFileSystem {
 public:
  StopBefore(FileSystem& target, HostStops& stops, std::size_t operation)
      : ForwardingFileSystem(target), stops_(stops), at_(operation) {}

  std::size_t operations() const { return count_; }
  // The operation the stop arrived before.
  const std::string& arrivedBefore() const { return arrivedBefore_; }

  CallVerdict before(const ForwardedCall& call) override {
    if (++count_ == at_) {
      arrivedBefore_ = call.name;
      stops_.arrive();
    }
    return {};
  }

 private:
  HostStops& stops_;
  std::size_t at_;
  std::size_t count_ = 0;
  std::string arrivedBefore_;
};

// The player file's records, the byte b in each, and as the night leaves them (b + 1).
std::string records(char first) {
  std::string bytes;
  for (int i = 0; i < kRecords; ++i) {
    bytes += std::string(PlayerRecord::kSize, static_cast<char>(first + i));
  }
  return bytes;
}
const std::string kOldPlayers = records('a');
const std::string kNewPlayers = records('b');

std::string withGameWrite(std::string bytes) {
  return bytes.replace(0, kGameWrites.size(), kGameWrites);
}

// A game directory with a player file, news files and the night's stops, and a night over it as
// the pass runs it (open, create, loop, commit), whose rule steps only change every record's
// bytes and, at the second record, write news: a notice, the town's news and the raid's lines in
// a file they create.
struct Game {
  Game() {
    files.addDirectory("/game/data");
    files.addFile(kPlayers, kOldPlayers);
    files.setAccess(kPlayers, FileAccess{0660, 1000, 50});
    files.addFile(kNews, kOldNews);
    files.addFile(kTown, kOldTown);
  }

  enum class Ended { kReplaced, kGaveWay };

  Ended runNight(FileSystem& on) {
    Services services{console, clock, on, random, stops};
    NightJournalFile journal(services);
    StagedNews news(on, &journal);
    CheckedRecordFile player(on, kPlayers, PlayerRecord::kSize);
    PlayerFileReplacement replacement(services, news, journal, player, "/game/data");
    EXPECT_EQ(player.tryOpen(OpenMode::kReadWrite), 0);
    if (replacement.watchWriters() == WriterCheck::kWriterHolds) return giveWay(replacement);
    replacement.create();
    const std::uint64_t count = player.recordCount();
    PlayerRecord record;
    for (std::uint64_t i = 0; i < count; ++i) {
      player.readNext(record.bytes.data());
      for (std::uint8_t& byte : record.bytes) ++byte;
      if (i == 1) writeNews(news);
      replacement.writeRecords(record.bytes.data(), 1);
      if (replacement.writerCame()) return giveWay(replacement);
    }
    return replacement.commit({}) ? Ended::kReplaced : Ended::kGaveWay;
  }
  Ended runNight() { return runNight(files); }

  static Ended giveWay(PlayerFileReplacement& replacement) {
    replacement.giveWay();
    return Ended::kGaveWay;
  }
  static void writeNews(FileSystem& news) {
    CheckedTextWriter notice(news, kNews);
    notice.openAppend();
    notice.writeLine("a notice");
    notice.close();
    CheckedTextWriter town(news, kTown);
    town.openAppend();
    town.writeLine("promoted");
    town.close();
    CheckedTextWriter raid(news, "robv2.dat");
    raid.create();
    raid.writeLine("raided");
    raid.close();
  }

  // Every file as it was; nothing the night made is left.
  void expectNoNight(const std::string& players = kOldPlayers) const {
    EXPECT_EQ(files.contents(kPlayers), players);
    EXPECT_EQ(files.contents(kNews), kOldNews);
    EXPECT_EQ(files.contents(kTown), kOldTown);
    EXPECT_FALSE(files.contents(kRaid).has_value());
    EXPECT_FALSE(files.contents(kTemporary).has_value());
    EXPECT_FALSE(files.contents(kJournal).has_value());
  }
  // The new player file, with the old one's access, and every change of the news once.
  void expectWholeNight(const std::string& players = kNewPlayers) const {
    EXPECT_EQ(files.contents(kPlayers), players);
    const FileAccess access = files.accessOf(kPlayers);
    EXPECT_EQ(access.permissions, 0660u);
    EXPECT_EQ(access.owner, 1000);
    EXPECT_EQ(access.group, 50);
    EXPECT_EQ(files.contents(kNews), kOldNews + "a notice\r\n");
    EXPECT_EQ(files.contents(kTown), kOldTown + "promoted\r\n");
    EXPECT_EQ(files.contents(kRaid), "raided\r\n");
    EXPECT_FALSE(files.contents(kTemporary).has_value());
    EXPECT_FALSE(files.contents(kJournal).has_value());
  }
  // The log's position (counted from 1) of its first entry equal to entry.
  std::size_t positionOf(const std::string& entry) const {
    const auto& log = files.log();
    const auto found = std::find(log.begin(), log.end(), entry);
    EXPECT_NE(found, log.end()) << entry;
    return static_cast<std::size_t>(found - log.begin()) + 1;
  }

  MemoryFileSystem files{"/game"};
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random;
  HostStops stops{files};
};

using Ended = Game::Ended;

TEST(PlayerFileReplacementTest, ReplacesThePlayerFileAndLandsTheNewsInOneOrder) {
  Game game;
  game.files.addFile(kTemporary, "a leftover");
  EXPECT_EQ(game.runNight(), Ended::kReplaced);
  game.expectWholeNight();
  EXPECT_EQ(game.files.openFiles(), 0);
  const std::vector<std::string> expected = {
      "open " + kPlayers,
      // create
      "erase " + kTemporary,
      "erase " + kTemporary,
      "stops remove " + kTemporary,
      "open " + kTemporary,
      "setaccess " + kTemporary,
      // the loop: the records and the staged news
      "read " + kPlayers,
      "open " + kNews,
      "read " + kNews,  // its end, for an end-of-file mark
      "close " + kNews,
      "open " + kTown,
      "read " + kTown,
      "close " + kTown,
      "open " + kRaid,  // only looked for: missing, it is created at the landing
      // commit
      "close " + kPlayers,
      "write " + kTemporary,
      "sync " + kTemporary,
      "close " + kTemporary,
      "erase " + kJournal,
      "stops remove " + kJournal,
      "open " + kJournal,
      "write " + kJournal,
      "sync " + kJournal,
      "syncdir /game",
      "stops held",
      "rename " + kTemporary + " " + kPlayers,
      "syncdir /game/data",
      // landing: the entries read back from the journal, group by group; each file's place is
      // looked at, then noted and synced before any write; the journal is read, and its notes
      // written, through the open that wrote it
      "truncate " + kJournal,
      "read " + kJournal,
      "open " + kNews,
      "read " + kNews,
      "open " + kTown,
      "read " + kTown,
      "open " + kRaid,  // made: the night made it, so it is made at once
      "syncdir /game",
      "write " + kJournal,  // the group's steps, in one write
      "sync " + kJournal,
      // one write each, noted as written, then synced
      "write " + kNews,
      "write " + kJournal,
      "sync " + kNews,
      "close " + kNews,
      "write " + kTown,
      "write " + kJournal,
      "sync " + kTown,
      "close " + kTown,
      "write " + kRaid,
      "write " + kJournal,
      "sync " + kRaid,
      "close " + kRaid,
      "write " + kJournal,  // landed
      "close " + kJournal,
      "erase " + kJournal,
      "syncdir /game",
  };
  EXPECT_EQ(game.files.log(), expected);
}

TEST(PlayerFileReplacementTest, ANightWithoutNewsNeverTouchesTheJournal) {
  Game game;
  MemoryFileSystem& files = game.files;
  Services services{game.console, game.clock, files, game.random, game.stops};
  NightJournalFile journal(services);
  StagedNews news(files, &journal);
  CheckedRecordFile player(files, kPlayers, PlayerRecord::kSize);
  PlayerFileReplacement replacement(services, news, journal, player, "/game/data");
  ASSERT_EQ(player.tryOpen(OpenMode::kReadWrite), 0);
  ASSERT_NE(replacement.watchWriters(), WriterCheck::kWriterHolds);
  replacement.create();
  const std::string record(PlayerRecord::kSize, 'n');
  replacement.writeRecords(reinterpret_cast<const std::uint8_t*>(record.data()), 1);
  files.clearLog();
  ASSERT_TRUE(replacement.commit({}));
  const std::vector<std::string> expected = {
      "close " + kPlayers,   "write " + kTemporary, "sync " + kTemporary,
      "close " + kTemporary, "stops held",          "rename " + kTemporary + " " + kPlayers,
      "syncdir /game/data",
  };
  EXPECT_EQ(files.log(), expected);
  EXPECT_EQ(files.contents(kPlayers), record);
  EXPECT_EQ(files.accessOf(kPlayers).owner, 1000);
}

// Until the hold, a stop leaves every file as it was and nothing the night made; from the hold on
// (just before the rename) it waits, and the night ends whole.
TEST(PlayerFileReplacementTest, AStopBeforeTheRenameLeavesNoNightAndOneFromItOnWaitsForAllOfIt) {
  std::size_t total = 0;
  {
    Game undisturbed;
    StopBefore counting(undisturbed.files, undisturbed.stops, 0);
    ASSERT_EQ(undisturbed.runNight(counting), Ended::kReplaced);
    total = counting.operations();
  }
  std::size_t lastStopped = 0;
  std::size_t firstWaited = 0;
  for (std::size_t at = 1; at <= total; ++at) {
    SCOPED_TRACE("a stop before operation " + std::to_string(at));
    Game night;
    StopBefore stopping(night.files, night.stops, at);
    bool stopped = false;
    try {
      EXPECT_EQ(night.runNight(stopping), Ended::kReplaced);
    } catch (const Stopped&) {
      stopped = true;
    }
    if (stopped) {
      night.expectNoNight();
      lastStopped = at;
      continue;
    }
    EXPECT_TRUE(night.stops.waited());
    night.expectWholeNight();
    if (firstWaited == 0) {
      firstWaited = at;
      EXPECT_EQ(stopping.arrivedBefore(), "rename") << "the first stop that waits";
    }
  }
  EXPECT_NE(firstWaited, 0u);
  EXPECT_EQ(lastStopped + 1, firstWaited)
      << "every stop before the hold ends the night, none after";
}

// A writer that opens the player file at any moment from the night's open to the rename makes the
// night give way: the writer's bytes stay in the old player file and nothing of the night is left.
// One that comes after the rename writes the new file.
TEST(PlayerFileReplacementTest,
     AWriterThatComesBeforeTheRenameMakesItGiveWayAndAfterItGetsTheNewFile) {
  std::size_t renameAt = 0;
  std::size_t entries = 0;
  {
    Game undisturbed;
    ASSERT_EQ(undisturbed.runNight(), Ended::kReplaced);
    renameAt = undisturbed.positionOf("rename " + kTemporary + " " + kPlayers);
    entries = undisturbed.files.log().size();
  }
  for (std::size_t opensAt = 1; opensAt <= entries + 1; ++opensAt) {
    SCOPED_TRACE("the writer opens after log entry " + std::to_string(opensAt));
    Game night;
    night.files.openForWritingAt(kPlayers, opensAt, kGameWrites, 1);
    const Ended ended = night.runNight();
    if (opensAt <= renameAt) {
      EXPECT_EQ(ended, Ended::kGaveWay);
      night.expectNoNight(withGameWrite(kOldPlayers));
      EXPECT_EQ(night.files.log().back(), "stops released");
    } else {
      EXPECT_EQ(ended, Ended::kReplaced);
      night.expectWholeNight(opensAt <= entries ? withGameWrite(kNewPlayers) : kNewPlayers);
    }
    EXPECT_FALSE(night.files.isWatched(kPlayers));
  }
}

TEST(PlayerFileReplacementTest, AWriterHoldingThePlayerFileAtTheWatchMakesItGiveWayAtOnce) {
  Game game;
  game.files.holdForWriting(kPlayers, 1);
  EXPECT_EQ(game.runNight(), Ended::kGaveWay);
  game.expectNoNight();
  const std::vector<std::string> expected = {"open " + kPlayers, "erase " + kTemporary,
                                             "stops released"};
  EXPECT_EQ(game.files.log(), expected);
}

// A give-way that cannot remove the temporary file says so.
TEST(PlayerFileReplacementTest, AGiveWayThatCannotEraseTheTemporaryFileReportsTheErase) {
  std::size_t newsOpenedAt = 0;
  {
    Game undisturbed;
    undisturbed.runNight();
    newsOpenedAt = undisturbed.positionOf("open " + kNews);
  }
  Game game;
  testing::FaultyFileSystem faulty(game.files);
  faulty.failOn(kTemporary, "erase", error_code::kAccessDenied, 1);  // the erase of create passes
  game.files.openForWritingAt(kPlayers, newsOpenedAt, kGameWrites, 1);
  try {
    game.runNight(faulty);
    FAIL() << "no RuntimeError";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kAccessDenied);
    EXPECT_EQ(error.location(), "erase /game/data/ghetto.$$$");
  }
  EXPECT_EQ(game.files.contents(kPlayers), withGameWrite(kOldPlayers));
}

// ---- A failure at each step ------------------------------------------------------------------

struct StepFailure {
  const char* step;
  std::string path;       // as FaultyFileSystem names it
  const char* operation;  // FaultyFileSystem's name of it
  int after;              // calls of it that succeed first
  const char* location;   // the report's
  bool replaced;          // whether the new player file is in place
  bool journalLeft;       // whether the journal stays for the next start
};

void PrintTo(const StepFailure& failure, std::ostream* out) {
  *out << failure.step;
}

class StepFailureTest : public ::testing::TestWithParam<StepFailure> {};

// Each step reports its own operation and file, with the code the file system gave; before the
// rename the old player file and the old news stay, after it the new player file and the journal.
TEST_P(StepFailureTest, ReportsTheStepsOperationAndFile) {
  const StepFailure& failure = GetParam();
  Game game;
  testing::FaultyFileSystem faulty(game.files);
  constexpr IoCode kCode = 29;  // a write fault, which no step answers by itself
  faulty.failOn(failure.path, failure.operation, kCode, failure.after);
  try {
    game.runNight(faulty);
    FAIL() << "no RuntimeError";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kCode);
    EXPECT_EQ(error.location(), failure.location);
  }
  const MemoryFileSystem& files = game.files;
  EXPECT_EQ(files.contents(kPlayers), failure.replaced ? kNewPlayers : kOldPlayers);
  EXPECT_EQ(files.contents(kJournal).has_value(), failure.journalLeft);
  if (!failure.replaced) {
    EXPECT_EQ(files.contents(kNews), kOldNews);
    EXPECT_EQ(files.contents(kTown), kOldTown);
    EXPECT_FALSE(files.contents(kRaid).has_value());
  }
}

const std::string kRename = kTemporary + " -> " + kPlayers;

INSTANTIATE_TEST_SUITE_P(
    Steps, StepFailureTest,
    ::testing::Values(
        StepFailure{"EraseOfTheLeftover", kTemporary, "erase", 0, "create /game/data/ghetto.$$$",
                    false, false},
        StepFailure{"CreateOfTheTemporaryFile", kTemporary, "open", 0,
                    "create /game/data/ghetto.$$$", false, false},
        StepFailure{"AccessOfThePlayerFile", kPlayers, "access", 0, "access /game/data/ghetto.dat",
                    false, false},
        StepFailure{"AccessOfTheTemporaryFile", kTemporary, "setAccess", 0,
                    "access /game/data/ghetto.$$$", false, false},
        StepFailure{"CloseOfThePlayerFile", kPlayers, "close", 0, "close /game/data/ghetto.dat",
                    false, false},
        StepFailure{"WriteOfTheRecords", kTemporary, "write", 0, "write /game/data/ghetto.$$$",
                    false, false},
        StepFailure{"SyncOfTheTemporaryFile", kTemporary, "sync", 0, "sync /game/data/ghetto.$$$",
                    false, false},
        StepFailure{"IdentityOfTheTemporaryFile", kTemporary, "identity", 0,
                    "identity /game/data/ghetto.$$$", false, false},
        StepFailure{"CloseOfTheTemporaryFile", kTemporary, "close", 0,
                    "close /game/data/ghetto.$$$", false, false},
        StepFailure{"EraseOfAnOldJournal", kJournal, "erase", 0, "create /game/ghetto.jnl", false,
                    false},
        StepFailure{"CreateOfTheJournal", kJournal, "open", 0, "create /game/ghetto.jnl", false,
                    false},
        StepFailure{"WriteOfTheJournal", kJournal, "write", 0, "write /game/ghetto.jnl", false,
                    true},
        StepFailure{"SyncOfTheJournal", kJournal, "sync", 0, "sync /game/ghetto.jnl", false, true},
        // Closed once its news landed: the next start finds every block landed.
        StepFailure{"CloseOfTheJournal", kJournal, "close", 0, "close /game/ghetto.jnl", true,
                    true},
        StepFailure{"SyncOfTheGameDirectory", "/game", "syncDirectory", 0, "sync /game", false,
                    true},
        StepFailure{"Rename", kRename, "rename", 0, "rename /game/data/ghetto.$$$", false, true},
        StepFailure{"SyncOfTheDataDirectory", "/game/data", "syncDirectory", 0, "sync /game/data",
                    true, true},
        StepFailure{"LandingOfANotice", kNews, "write", 0, "write /game/data/robv3.dat", true,
                    true},
        StepFailure{"LandingOfTheTownNews", kTown, "sync", 0, "sync /game/bionews.dat", true, true},
        StepFailure{"SyncOfTheCreatedFilesDirectory", "/game", "syncDirectory", 1, "sync /game",
                    true, true},
        StepFailure{"EraseOfTheLandedJournal", kJournal, "erase", 1, "erase /game/ghetto.jnl", true,
                    true}),
    [](const ::testing::TestParamInfo<StepFailure>& info) { return std::string(info.param.step); });

}  // namespace
}  // namespace ghetto
