#include "commit/night_commit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/check_sum.hpp"
#include "data/extended_text.hpp"
#include "data/news_files.hpp"
#include "data/player_record.hpp"
#include "doubles/faulty_file_system.hpp"
#include "doubles/fixed_clock.hpp"
#include "doubles/memory_file_system.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "pass/daily_gate.hpp"
#include "pass/program.hpp"
#include "platform/file_system.hpp"
#include "platform/runtime_error.hpp"
#include "support/game_fixture.hpp"
#include "support/representative_night.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

const std::string kJournal = "/game/ghetto.jnl";
const std::string kPlayers = "/game/data/ghetto.dat";
const std::string kNews = "/game/data/robv3.dat";
const std::string kNewNews = "/game/data/robv4.dat";
const std::string kTownNews = "/game/bionews.dat";
const std::string kRaid = "/game/robv2.dat";
const std::string kOld = "old news\r\n";
const std::string kTown = "town news so far\r\n";
const std::string kThief = "`903/05/2024`5:`2\r\nthe thief's notice\r\n";
const std::string kProstitute = "`303/05/2024`!:`2\r\nthe prostitute's notice\r\n";
const std::string kPromotion = "heading\r\npromoted\r\nrule\r\n";
const std::string kRaided = "raided\r\n";
const std::string kEvicted = "evicted\r\n";
const std::string kGameLine = "the game's own line\r\n";
constexpr std::uint64_t kRecords = 4;

std::string records(char first) {
  std::string bytes;
  for (std::uint64_t i = 0; i < kRecords; ++i) {
    bytes += std::string(PlayerRecord::kSize, static_cast<char>(first + i));
  }
  return bytes;
}

std::string recordOf(const std::string& bytes, std::uint64_t index) {
  return bytes.substr(index * PlayerRecord::kSize, PlayerRecord::kSize);
}

JournalEntry entry(NightPlace place, std::string name, const std::string& found,
                   std::vector<std::string> blocks) {
  JournalEntry entry;
  entry.place = place;
  entry.name = std::move(name);
  entry.foundSize = found.size();
  entry.keep = found.size();
  entry.foundTail = checkSum(found.substr(found.size() - std::min<std::size_t>(128, found.size())));
  entry.tailKnown = true;
  for (const std::string& block : blocks) {
    entry.bytes += block;
    entry.blockEnds.push_back(entry.bytes.size());
  }
  return entry;
}

// The night's news, one file of each kind, and the players' blocks in them.
struct Night {
  std::string path;
  std::vector<std::string> blocks;
  std::string found;  // what the file held before the night; empty: missing
};

const std::vector<Night>& nightFiles() {
  static const std::vector<Night> files = {
      {kNews, {kThief, kProstitute}, kOld},
      {kNewNews, {kThief}, ""},
      {kTownNews, {kPromotion}, kTown},
      {kRaid, {kRaided, kEvicted}, ""},
  };
  return files;
}

NightJournal theNight(MemoryFileSystem& files) {
  NightJournal journal;
  JournalEntry news = entry(NightPlace::kDataDirectory, "robv3.dat", kOld, {kThief, kProstitute});
  news.mayCreate = true;
  news.header = newsHeaderBytes();
  JournalEntry made = entry(NightPlace::kDataDirectory, "robv4.dat", "", {kThief});
  made.mayCreate = true;
  made.found = false;
  JournalEntry town = entry(NightPlace::kGameDirectory, "bionews.dat", kTown, {kPromotion});
  JournalEntry raid = entry(NightPlace::kGameDirectory, "robv2.dat", "", {kRaided, kEvicted});
  raid.checked = false;
  raid.mayCreate = true;
  raid.found = false;
  journal.entries = {news, made, town, raid};
  std::unique_ptr<File> file;
  EXPECT_EQ(files.open(kPlayers, OpenMode::kRead, file), 0);
  EXPECT_EQ(file->identity(journal.playerFile.after), 0);
  file->close();
  journal.playerFile.before = {0, 999};
  journal.playerFile.size = kRecords * PlayerRecord::kSize;
  for (std::uint64_t i = 0; i < kRecords; ++i) {
    journal.playerFile.samples.push_back(
        {i, checkSum(recordOf(records('a'), i)), checkSum(recordOf(records('A'), i))});
  }
  return journal;
}

// The same night as a stage that held little put it in the journal: the found news file's two
// notices and the raid's two lines each in two pieces, the second of each after the town news,
// as the pieces before leave the file.
NightJournal inPieces(NightJournal night) {
  const auto split = [](const JournalEntry& whole, const std::string& before) {
    JournalEntry first = whole;
    JournalEntry second = whole;
    const std::uint64_t cut = whole.blockEnds.front();
    first.bytes = whole.bytes.substr(0, cut);
    first.blockEnds = {cut};
    const std::string left = before + first.bytes;
    second.found = true;
    second.foundSize = second.keep = left.size();
    second.foundTail = checkSum(left.substr(left.size() - std::min<std::size_t>(128, left.size())));
    second.tailKnown = true;
    second.bytes = whole.bytes.substr(cut);
    second.blockEnds = {second.bytes.size()};
    return std::pair{first, second};
  };
  const auto [news, laterNews] = split(night.entries[0], kOld);
  const auto [raid, laterRaid] = split(night.entries[3], "");
  night.entries = {news, night.entries[1], raid, night.entries[2], laterNews, laterRaid};
  return night;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class FinishLastNightTest : public ::testing::Test {
 protected:
  FinishLastNightTest() {
    files.addDirectory("/game/data");
    files.addFile(kPlayers, records('A'));
    files.addFile(kNews, kOld);
    files.addFile(kTownNews, kTown);
    journal = theNight(files);
  }
  void store(const NightJournal& stored) { files.addFile(kJournal, journalBytes(stored)); }
  std::string finish(FileSystem& on) {
    std::ostringstream errors;
    finishLastNight(on, errors);
    return errors.str();
  }
  std::string finish() { return finish(files); }
  void expectWholeNight() {
    EXPECT_EQ(files.contents(kNews), kOld + kThief + kProstitute);
    EXPECT_EQ(files.contents(kNewNews), kThief);
    EXPECT_EQ(files.contents(kTownNews), kTown + kPromotion);
    EXPECT_EQ(files.contents(kRaid), kRaided + kEvicted);
    EXPECT_FALSE(files.fileExists(kJournal));
    EXPECT_EQ(files.openFiles(), 0);
  }
  void expectNoNight() {
    EXPECT_EQ(files.contents(kNews), kOld);
    EXPECT_FALSE(files.fileExists(kNewNews));
    EXPECT_EQ(files.contents(kTownNews), kTown);
    EXPECT_FALSE(files.fileExists(kRaid));
    EXPECT_FALSE(files.fileExists(kJournal));
    EXPECT_EQ(files.openFiles(), 0);
  }

  MemoryFileSystem files{"/game"};
  NightJournal journal;
};

TEST_F(FinishLastNightTest, ANightWhosePlayerFileIsInPlaceLandsEveryChange) {
  store(journal);
  EXPECT_EQ(finish(), "");
  expectWholeNight();
}

TEST_F(FinishLastNightTest, ANightThatNeverReplacedThePlayerFileLandsNothing) {
  // The player file as the night found it, the night's records only in the temporary file that
  // never took its place.
  files.addFile(kPlayers, records('a'));
  journal = theNight(files);
  journal.playerFile.before = journal.playerFile.after;
  journal.playerFile.after.file += 1;
  store(journal);
  EXPECT_EQ(finish(), "");
  expectNoNight();
}

TEST_F(FinishLastNightTest, WithoutAPlayerFileNoNightHappened) {
  store(journal);
  files.remove(kPlayers);
  finish();
  expectNoNight();
}

TEST_F(FinishLastNightTest, AJournalCutShortIsThrownAway) {
  const std::string bytes = journalBytes(journal);
  files.addFile(kJournal, bytes.substr(0, bytes.size() - 1));
  finish();
  expectNoNight();
}

// Copied with its files to another disk, restored from a backup, or saved by the game through a
// new file renamed over it: the player file is another file, and what it holds tells.
struct Moved {
  const char* name;
  std::string players;  // the player file in place, of another identity than either
  bool lands;
  bool told;                       // a line says the news was dropped for it cannot be told
  std::uint64_t identity = 12345;  // 999: the old player file's, given anew
};

void PrintTo(const Moved& moved, std::ostream* out) {
  *out << moved.name;
}

class MovedPlayerFileTest : public FinishLastNightTest,
                            public ::testing::WithParamInterface<Moved> {};

TEST_P(MovedPlayerFileTest, WhatThePlayerFileHoldsTellsWhetherTheNightReplacedIt) {
  store(journal);
  files.addFile(kPlayers, GetParam().players);
  files.setIdentity(kPlayers, GetParam().identity);
  const std::string errors = finish();
  if (GetParam().lands) {
    expectWholeNight();
  } else {
    expectNoNight();
  }
  EXPECT_EQ(errors.find("cannot be told") != std::string::npos, GetParam().told) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Copies, MovedPlayerFileTest,
    ::testing::Values(Moved{"CopiedAfterTheNight", records('A'), true, false},
                      // The game played since and saved the file anew: one player's record changed.
                      Moved{"SavedAnewByTheGame", records('A').replace(0, 5, "xxxxx"), true, false},
                      Moved{"CopiedBeforeTheReplace", records('a'), false, false},
                      Moved{"EveryRecordChangedSince", records('Z'), false, true},
                      // Saved through a new file after the replace, which took the number the
                      // replaced file had freed: its records tell.
                      Moved{"SavedAnewUnderTheOldIdentity", records('A'), true, false, 999},
                      Moved{"TheOldFileStill", records('a'), false, false, 999},
                      Moved{"TheOldIdentityOtherwiseChanged", records('Z'), false, false, 999}),
    [](const ::testing::TestParamInfo<Moved>& info) { return std::string(info.param.name); });

// Anyone who may write the game directory could plant a journal: it never reaches other files,
// nor changes the night's files otherwise than a night does.
TEST_F(FinishLastNightTest, AJournalThatChangesAnythingButTheNightsFilesIsThrownAway) {
  files.addFile("/etc/passwd", "root:x:0:0\n");
  const auto planted = [](NightPlace place, std::string name, bool checked, bool mayCreate,
                          bool found) {
    JournalEntry planted = entry(place, std::move(name), "", {"evil::0:0\n"});
    planted.checked = checked;
    planted.mayCreate = mayCreate;
    planted.found = found;
    return planted;
  };
  const JournalEntry forgeries[] = {
      planted(NightPlace::kGameDirectory, "/etc/passwd", false, false, true),
      planted(NightPlace::kDataDirectory, "../../etc/passwd", true, false, true),
      planted(NightPlace::kDataDirectory, "robv3x.dat", true, true, true),
      planted(NightPlace::kDataDirectory, "robv03.dat", true, true, true),
      planted(NightPlace::kDataDirectory, "bionews.dat", true, false, true),
      planted(NightPlace::kGameDirectory, "bionews.dat", true, true, false),  // never created
      planted(NightPlace::kGameDirectory, "wall.dat", false, false, true),    // lands as records
      planted(NightPlace::kGameDirectory, "robv2.dat", true, true, false),    // never checked
  };
  for (const JournalEntry& forged : forgeries) {
    SCOPED_TRACE(forged.name);
    NightJournal forgedNight = journal;
    forgedNight.entries.push_back(forged);
    store(forgedNight);
    finish();
    expectNoNight();
    EXPECT_EQ(files.contents("/etc/passwd"), "root:x:0:0\n");
  }
}

TEST_F(FinishLastNightTest, WithoutAJournalNothingIsTouched) {
  files.clearLog();
  finish();
  EXPECT_TRUE(files.log().empty());
}

// A file that cannot take its news any more loses that news alone, told in one line; the rest
// lands and the start goes on.
TEST_F(FinishLastNightTest, AFileThatCannotTakeItsNewsIsDroppedWithALine) {
  store(journal);
  files.remove(kTownNews);  // the town news is never created here
  files.addDirectory(kNewNews);
  const std::string errors = finish();
  EXPECT_EQ(errors,
            "Dropped last night's news for /game/data/robv4.dat (access denied, 5): 1 block(s), "
            "39 bytes.\nDropped last night's news for /game/bionews.dat (file not found, 2): 1 "
            "block(s), 25 bytes.\n");
  EXPECT_EQ(files.contents(kNews), kOld + kThief + kProstitute);
  EXPECT_EQ(files.contents(kRaid), kRaided + kEvicted);
  EXPECT_FALSE(files.fileExists(kTownNews));
  EXPECT_FALSE(files.fileExists(kJournal));
}

// ---- Only a night's own journal is read ----------------------------------------------------

// Who made the journal, and who else may write it: a night of this game, as the user the start
// runs as, the game directory's owner or a member of its group, or a stranger.
struct Maker {
  const char* name;
  FileAccess journal;  // its bits, owner and group
  bool lands;
};

void PrintTo(const Maker& maker, std::ostream* out) {
  *out << maker.name;
}

class JournalMakerTest : public FinishLastNightTest, public ::testing::WithParamInterface<Maker> {
 protected:
  // The game is user 100's, of group 50; the start runs as user 200; a night gives its own files
  // 0660 (a player file the group may write).
  JournalMakerTest() {
    files.setProcessUser(200);
    files.setDirectoryOwner("/game", 100, 50);
    files.setOwnFileBits(0660);
  }
};

TEST_P(JournalMakerTest, OnlyANightsOwnLandsAndAStrangersIsErasedUnread) {
  store(journal);
  files.setAccess(kJournal, GetParam().journal);
  files.clearLog();
  const std::string errors = finish();
  EXPECT_EQ(errors, "");
  if (GetParam().lands) {
    expectWholeNight();
    return;
  }
  expectNoNight();
  for (const std::string& line : files.log()) {
    EXPECT_NE(line, "read " + kJournal) << "a stranger's journal is never read";
    EXPECT_NE(line, "open " + kPlayers) << "nor is the player file asked about for it";
  }
}

INSTANTIATE_TEST_SUITE_P(Makers, JournalMakerTest,
                         ::testing::Values(Maker{"TheUserTheStartRunsAs", {0660, 200, 50}, true},
                                           Maker{"TheGameDirectorysOwner", {0660, 100, 50}, true},
                                           Maker{"AMemberOfTheGamesGroup", {0660, 300, 50}, true},
                                           Maker{"AnotherUser", {0660, 65534, 65534}, false},
                                           Maker{"RootInAnotherGroup", {0660, 0, 65534}, false},
                                           Maker{"OthersMayWriteIt", {0662, 100, 50}, false},
                                           Maker{"ANightsOwnOfOtherBits", {0640, 100, 50}, false},
                                           Maker{"AnotherGroupMayWriteIt", {0660, 100, 77}, false}),
                         [](const ::testing::TestParamInfo<Maker>& info) {
                           return std::string(info.param.name);
                         });

// A stranger's journal that this start may not erase is left as it is with one line, and none of
// it is used; the start goes on.
TEST_F(FinishLastNightTest, AStrangersJournalThatCannotBeErasedIsLeftWithALine) {
  store(journal);
  files.setAccess(kJournal, {0666, 65534, 65534});
  const std::string planted = *files.contents(kJournal);
  testing::FaultyFileSystem faulty(files);
  faulty.failOn(kJournal, "erase", error_code::kAccessDenied);
  std::ostringstream errors;
  const LastNight last = finishLastNight(faulty, errors);
  EXPECT_EQ(last.outcome, JournalOutcome::kStrangersLeft);
  EXPECT_EQ(errors.str(),
            "Left /game/ghetto.jnl as it is: no night of this game made it (owner 65534, mode "
            "0666), and this start may not erase it (access denied, 5); nothing in it is used.\n");
  EXPECT_EQ(files.contents(kJournal), planted);
  EXPECT_EQ(files.contents(kNews), kOld);
  EXPECT_FALSE(files.fileExists(kNewNews));
  EXPECT_EQ(files.contents(kTownNews), kTown);
  EXPECT_EQ(files.openFiles(), 0);
}

// Each record of a journal says how long it is: one that would reach past what any night of the
// player file writes is erased after reading only up to that record, however large the file; one
// that holds its night is read as far as its notes go.
TEST_F(FinishLastNightTest, AJournalIsReadOnlyAsFarAsANightOfThePlayerFileWrites) {
  // The mark, then an entry's tag and a length past the bound, then a megabyte.
  std::string head = std::string(kJournalMark) + kLands;
  const std::uint64_t tooLong = largestNight(kRecords) + 1;
  for (std::size_t i = 0; i < 8; ++i) head += static_cast<char>(tooLong >> (8 * i));
  files.addFile(kJournal, head + std::string(1 << 20, '\0'));
  files.clearLog();
  std::ostringstream errors;
  LastNight last = finishLastNight(files, errors);
  EXPECT_EQ(last.outcome, JournalOutcome::kTooLarge);
  EXPECT_EQ(last.largest, largestNight(kRecords));
  EXPECT_EQ(std::count(files.log().begin(), files.log().end(), "read " + kJournal), 1)
      << "only the first piece";
  expectNoNight();

  // A night followed by a megabyte of what is no note: landed, the rest never read.
  files.addFile(kJournal, journalBytes(journal) + std::string(1 << 20, 'x'));
  files.clearLog();
  last = finishLastNight(files, errors);
  EXPECT_EQ(last.outcome, JournalOutcome::kLanded);
  EXPECT_LE(std::count(files.log().begin(), files.log().end(), "read " + kJournal), 3)
      << "the night and its first note, then the night again for the landing";
  expectWholeNight();
}

// The bound holds for the heaviest night a record can make: every record a saver of a large sum
// with the longest name, a raided boss, a thief and a prostitute at work, or an NPC that climbs
// four levels, all writing their news.
TEST(LargestNightTest, NoNightWritesMoreThanItsPlayerFileAllows) {
  constexpr std::int16_t kCount = 64;
  const std::string name(decltype(PlayerRecord::kName)::kCapacity, 'N');
  std::vector<PlayerRecord> players;
  for (std::int16_t i = 1; i <= kCount; ++i) {
    PlayerRecord record = i % 2 == 0 ? testing::npc(name, i) : testing::human(name, i);
    record.setSafeGold(real6FromText("1000000000000000000000000000000"));
    record.setScore(5000);
    record.setIsBoss(1);
    record.setInLounge(1);
    record.setBossDays(9);
    record.setThiefDaysLeft(6);
    record.setHasThief(1);
    record.setHasProstitute(1);
    record.setProstituteNightsLeft(7);
    players.push_back(record);
  }
  MemoryFileSystem memory("/game");
  testing::writeRepresentativeNight(memory);
  memory.addFile(kPlayers, testing::recordBytes(players));
  testing::FaultyFileSystem files(memory);
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random(testing::representativeDraws());
  Services services{console, clock, files, random};
  std::ostringstream errors;
  ASSERT_EQ(runProgram(services, errors), 0) << errors.str();

  std::size_t written = 0;
  for (const testing::FileOperation& operation : files.operations()) {
    if (operation.name == "write" && operation.path == kJournal) written += operation.bytes;
  }
  const std::size_t night = written - kJournalMark.size();
  EXPECT_GT(night, std::size_t{kCount} * 1024) << "every record wrote its news";
  EXPECT_LE(night, largestNight(kCount));
}

// ---- Stopped anywhere, then the game ---------------------------------------------------------

// Every operation from the chosen one on fails, as if the process had been killed there: what
// was done before it stays, nothing after it happens. A torn kill writes half of that write.
class KilledAt final : public ForwardingFileSystem {
 public:
  KilledAt(FileSystem& target, std::size_t at, bool torn)
      : ForwardingFileSystem(target), at_(at), torn_(torn) {}

  // Each change is a step; a step past the chosen one, and every call from then on that reads,
  // syncs or changes, fails.
  CallVerdict before(const ForwardedCall& call) override {
    const std::string path(call.path);
    const std::string_view name = call.name;
    if (name == "open") {
      const bool creates = !readsOnly(*call.mode) && call.mode != OpenMode::kReadWrite;
      if ((creates && !step("create " + path)) || dead()) return {error_code::kDiskWrite};
    } else if (name == "erase" || name == "rename" || name == "truncate") {
      if (!step(std::string(name) + " " + path)) return {error_code::kDiskWrite};
    } else if (name == "write" || name == "writeAt") {
      if (step("write " + path)) return {};
      return {error_code::kDiskWrite, tornNow() && call.size > 1 ? call.size / 2 : 0};
    } else if (name == "read" || name == "readAt" || name == "size") {
      if (dead()) return {error_code::kDiskRead};
    } else if (name == "sync" || name == "syncDirectory") {
      if (dead()) return {error_code::kDiskWrite};
    }
    return {};
  }

  std::size_t steps() const { return steps_; }
  // The last change made before the kill.
  const std::string& lastDone() const { return lastDone_; }

 private:
  bool dead() const { return steps_ > at_; }
  bool step(const std::string& what) {
    ++steps_;
    if (dead()) return false;
    lastDone_ = what;
    return true;
  }
  bool tornNow() const { return torn_ && steps_ == at_ + 1; }

  std::size_t at_;
  bool torn_;
  std::size_t steps_ = 0;
  std::string lastDone_;
};

// What the game does to every news file between the stopped start and the next one.
enum class Game { kNothing, kAppends, kEmpties, kDeletes, kRewritesThroughARename };

struct AfterTheStop {
  const char* name;
  Game game;
  bool torn;
  bool pieces = false;  // the night's news in pieces, a file's later piece in a later group
};

void PrintTo(const AfterTheStop& after, std::ostream* out) {
  *out << after.name;
}

// Whether the game takes away what the file held (after showing it to its player).
bool takesAway(Game game) {
  return game == Game::kEmpties || game == Game::kDeletes || game == Game::kRewritesThroughARename;
}

// The game changes its files in place, as it opens them, except for the rewrite.
void play(MemoryFileSystem& files, Game game, const std::string& path) {
  std::unique_ptr<File> file;
  const bool there = files.open(path, OpenMode::kReadWrite, file) == 0;
  std::uint64_t size = 0;
  if (there) {
    EXPECT_EQ(file->size(size), 0);
  }
  switch (game) {
    case Game::kNothing:
      break;
    case Game::kAppends:
      if (there) {
        EXPECT_EQ(file->seek(size), 0);
        EXPECT_EQ(
            file->write(reinterpret_cast<const std::uint8_t*>(kGameLine.data()), kGameLine.size()),
            0);
      }
      break;
    case Game::kEmpties:
      if (there) {
        EXPECT_EQ(file->truncate(0), 0);
      }
      break;
    case Game::kDeletes:
      if (there) {
        file->close();
        files.remove(path);
      }
      break;
    case Game::kRewritesThroughARename:
      files.addFile(path + ".new", kGameLine);
      EXPECT_EQ(files.rename(path + ".new", path), 0);
      break;
  }
  if (file) file->close();
}

class StoppedLandingTest : public FinishLastNightTest,
                           public ::testing::WithParamInterface<AfterTheStop> {};

// A landing stopped before, within or after its writes, then the game appends to, empties,
// deletes or rewrites every file: the next start lands every block exactly once over both starts
// (a block the game took away after it landed counts as shown), after the game's bytes, and
// keeps every byte the game wrote.
TEST_P(StoppedLandingTest, EveryBlockLandsExactlyOnce) {
  std::size_t total = 0;
  {
    store(GetParam().pieces ? inPieces(journal) : journal);
    KilledAt counting(files, static_cast<std::size_t>(-1), false);
    finish(counting);
    total = counting.steps();
    expectWholeNight();
  }
  for (std::size_t at = 0; at <= total; ++at) {
    SCOPED_TRACE("killed before change " + std::to_string(at));
    MemoryFileSystem game("/game");
    game.addDirectory("/game/data");
    game.addFile(kPlayers, records('A'));
    game.addFile(kNews, kOld);
    game.addFile(kTownNews, kTown);
    NightJournal night = GetParam().pieces ? inPieces(theNight(game)) : theNight(game);
    game.addFile(kJournal, journalBytes(night));
    KilledAt killed(game, at, GetParam().torn);
    std::string lastDone;
    try {
      std::ostringstream errors;
      finishLastNight(killed, errors);
    } catch (const RuntimeError&) {
    }
    lastDone = killed.lastDone();
    SCOPED_TRACE("the last change done: " + lastDone);
    // The files a stop left made by an entry written but not yet synced, by their place in the
    // night's files (a later piece of a made file is no making).
    std::vector<bool> writtenNotLanded(nightFiles().size(), false);
    if (const auto left = parseJournal(game.contents(kJournal).value_or(""))) {
      for (std::size_t i = 0; i < left->night.entries.size(); ++i) {
        const JournalEntry& entry = left->night.entries[i];
        const std::string path = entry.place == NightPlace::kDataDirectory
                                     ? "/game/data/" + entry.name
                                     : "/game/" + entry.name;
        const LandingLog::Noted* noted = left->log.noted(i);
        for (std::size_t f = 0; f < nightFiles().size(); ++f) {
          if (nightFiles()[f].path == path && noted != nullptr && noted->written && !entry.found)
            writtenNotLanded[f] = true;
        }
      }
    }
    std::map<std::string, std::string> shown;
    for (const Night& file : nightFiles()) {
      shown[file.path] = game.contents(file.path).value_or("");
      play(game, GetParam().game, file.path);
    }
    std::map<std::string, std::string> gameLeft;
    for (const Night& file : nightFiles())
      gameLeft[file.path] = game.contents(file.path).value_or("");

    std::ostringstream errors;
    finishLastNight(game, errors);
    EXPECT_FALSE(game.fileExists(kJournal));
    EXPECT_EQ(game.openFiles(), 0);
    for (std::size_t f = 0; f < nightFiles().size(); ++f) {
      const Night& file = nightFiles()[f];
      SCOPED_TRACE(file.path);
      const std::string after = game.contents(file.path).value_or("");
      // The game's bytes stay as it left them, the night's follow.
      if (GetParam().game != Game::kNothing) {
        EXPECT_EQ(after.compare(0, gameLeft[file.path].size(), gameLeft[file.path]), 0) << after;
      }
      for (const std::string& block : file.blocks) {
        const std::size_t seen =
            takesAway(GetParam().game) ? occurrences(shown[file.path], block) : 0;
        const std::size_t landed = occurrences(after, block);
        if (file.path == kTownNews && GetParam().game == Game::kDeletes) {
          // Never created here: a town news file the game removed takes no news.
          EXPECT_EQ(landed, 0u);
          continue;
        }
        // Killed between a write and its note: taken as not written, so a block the game took
        // away in that instant lands again.
        const bool betweenWriteAndNote =
            lastDone == "write " + file.path || lastDone == "write " + file.path.substr(6);
        if (betweenWriteAndNote && seen == 1) {
          EXPECT_LE(seen + landed, 2u) << after;
          continue;
        }
        // A file the landing made, written but not yet synced, then emptied by the game: as
        // empty as a power cut that lost the write leaves it, so it lands again rather than
        // never.
        if (file.found.empty() && writtenNotLanded[f] && GetParam().game == Game::kEmpties) {
          EXPECT_EQ(landed, 1u) << after;
          continue;
        }
        EXPECT_EQ(seen + landed, 1u) << "block " << block << " in:\n" << after;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Games, StoppedLandingTest,
    ::testing::Values(AfterTheStop{"Nothing", Game::kNothing, false},
                      AfterTheStop{"Appends", Game::kAppends, false},
                      AfterTheStop{"Empties", Game::kEmpties, false},
                      AfterTheStop{"Deletes", Game::kDeletes, false},
                      AfterTheStop{"RewritesThroughARename", Game::kRewritesThroughARename, false},
                      AfterTheStop{"TornWriteThenNothing", Game::kNothing, true},
                      AfterTheStop{"TornWriteThenAppends", Game::kAppends, true},
                      AfterTheStop{"InPiecesThenNothing", Game::kNothing, false, true},
                      AfterTheStop{"InPiecesThenAppends", Game::kAppends, false, true},
                      AfterTheStop{"InPiecesThenEmpties", Game::kEmpties, false, true},
                      AfterTheStop{"InPiecesThenDeletes", Game::kDeletes, false, true},
                      AfterTheStop{"InPiecesThenRewritesThroughARename",
                                   Game::kRewritesThroughARename, false, true},
                      AfterTheStop{"InPiecesTornWriteThenAppends", Game::kAppends, true, true}),
    [](const ::testing::TestParamInfo<AfterTheStop>& info) {
      return std::string(info.param.name);
    });

// ---- Starts that write no journal -------------------------------------------------------------

struct QuietStart {
  const char* name;
  const char* stamp;  // nullptr: a first start
  bool due;           // the night runs: its journal's name is cleared before its stamp
};

void PrintTo(const QuietStart& start, std::ostream* out) {
  *out << start.name;
}

class QuietStartTest : public ::testing::TestWithParam<QuietStart> {};

// A first start and a start with nothing due never touch the journal; a night that writes no news
// only looks whether its name is free before the stamp, and never makes one.
TEST_P(QuietStartTest, NeverTouchesTheJournal) {
  MemoryFileSystem files("/game");
  files.addFile(kPlayers, testing::recordBytes({testing::human("Nobody", 5)}));
  if (GetParam().stamp) files.addFile("/game/ghettime.dat", GetParam().stamp);
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random(std::deque<int>(100, 3));
  Services services{console, clock, files, random};
  std::ostringstream errors;
  EXPECT_EQ(runProgram(services, errors), 0) << errors.str();
  std::vector<std::string> touched;
  for (const std::string& line : files.log()) {
    if (line.find("ghetto.jnl") != std::string::npos) touched.push_back(line);
  }
  EXPECT_EQ(touched, GetParam().due ? std::vector<std::string>{"open /game/ghetto.jnl"}
                                    : std::vector<std::string>{});
  EXPECT_FALSE(files.fileExists(kJournal));
}

INSTANTIATE_TEST_SUITE_P(Starts, QuietStartTest,
                         ::testing::Values(QuietStart{"FirstStart", nullptr, false},
                                           QuietStart{"NothingDue", "2032\r\n", false},
                                           QuietStart{"NightWithoutNews", "2000\r\n", true}),
                         [](const ::testing::TestParamInfo<QuietStart>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ghetto
