/*
 * Runs the nightly pass over a player file held in memory and checks the bytes it leaves, the
 * screen transcript and the log of file operations. A typical test writes records, calls
 * runMaintenancePass with a bundle of test doubles and compares the file with records that
 * afterUpkeep derives from the input. The pass under test writes a temporary file, then syncs,
 * closes and renames it over the player file, so many tests search the log for the order of those
 * steps. A player file that cannot be opened ends in an error screen and a returned refusal, while
 * a temporary file that cannot be created ends in a RuntimeError.
 */
#include "pass/maintenance_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/runtime_error.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::GameFixture;
using testing::human;

// Transcripts are compared whole, so colour codes, waits and line breaks count as much as the
// words. The date has to agree with the fixture's clock.
const std::string kStartScreen =
    "{clear}{13}Running maintenance on{15} VREKs {13}on [{9}03/05/2024{13}] \n"
    "\n"
    "{14}Scrubbing the alley and sidewalks...\n{wait 1000}\n"
    "{12}Collecting {11}taxes {12}for the boSS..\n{wait 500}"
    "{10}calculating [{15}five{2}] percent interest {10}on gold..\n{wait 500}";
const std::string kClosingLines = "{11}Done!\n{15}The ROVEDA is ready for Bussiness.\n{wait 1000}";
// Expected after kStartScreen, not instead of it: the opening lines are already shown when the
// open fails.
const std::string kOpenError = "{clear}{bell}{bell}{bell}{15}Error opening data file.\n{wait 2000}";

const char* kPlayerFile = "/game/data/ghetto.dat";
// In the same directory as the player file, so the final rename replaces a directory entry and
// moves no data between file systems.
const char* kTemporaryFile = "/game/data/ghetto.$$$";

class MaintenancePassTest : public GameFixture {
 protected:
  // Plain humans of level 1 that only the nightly upkeep changes, each with all it resets set.
  std::vector<PlayerRecord> plainHumans(int count) {
    std::vector<PlayerRecord> records;
    for (int i = 0; i < count; ++i) {
      // The pattern depends on the index, so swapped or repeated records show up in a byte
      // comparison, as does a change to a field the night should leave alone.
      PlayerRecord record = testing::patternedRecord(static_cast<std::uint8_t>(i));
      record.setName("Player " + std::to_string(i));
      record.setKind("HUMAN");
      record.setPlayerNo(static_cast<std::int16_t>(i + 1));
      record = testing::withDailyFlagsSet(record);
      record.setDailyFlag600(1);
      record.setStreakFlag(1);
      // Pairs with the 42 in afterUpkeep: with the streak flag set, the night adds one day to 41.
      record.setStreakDays(41);
      records.push_back(record);
    }
    return records;
  }
  // Such a human as the night leaves it.
  static PlayerRecord afterUpkeep(PlayerRecord record, std::uint8_t nightRoll) {
    // Starts from the record as it was before the night, so whatever is not set here is expected
    // back byte for byte.
    record = testing::withDailyFlagsReset(record);
    record.setDailyFlag600(0);
    record.setStreakDays(42);
    record.setHumanRoll(nightRoll);
    record.setHumanQuota(100000000);
    record.setLevelCode(10);
    return record;
  }
};

TEST_F(MaintenancePassTest, EveryRecordComesBackOnceInItsPlace) {
  const auto records = plainHumans(5);
  writePlayers(records);
  // A stored roll is the draw plus one: after the start roll, the draws 0, 1, 2, 0, 1 become 1, 2,
  // 3, 1, 2 in the records. An extra or missing draw would shift the later rolls.
  random.draws = {0, 0, 1, 2, 0, 1};  // start roll, then one roll per record
  runMaintenancePass(services);

  const auto after = readPlayers();
  ASSERT_EQ(after.size(), records.size());
  const std::uint8_t rolls[] = {1, 2, 3, 1, 2};
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].bytes, afterUpkeep(records[i], rolls[i]).bytes);
  }
  EXPECT_FALSE(files.contents(kTemporaryFile).has_value());
  EXPECT_EQ(console.transcript(), kStartScreen + kClosingLines);
  EXPECT_EQ(random.reseeds, 2);
  // Six draws for five records: one at the start and one for each record, all over the range 5.
  EXPECT_EQ(random.ranges, (std::vector<int>{5, 5, 5, 5, 5, 5}));
}

TEST_F(MaintenancePassTest, EmptyPlayerFileIsReplacedByAnEmptyFile) {
  // With no records there is nothing to copy, yet the pass still runs to its closing lines and is
  // not treated as a failed open.
  writePlayers({});
  runMaintenancePass(services);
  EXPECT_EQ(fileText(kPlayerFile), "");
  EXPECT_EQ(console.transcript(), kStartScreen + kClosingLines);
}

TEST_F(MaintenancePassTest, ATrailingPartialRecordIsDropped) {
  const auto records = plainHumans(2);
  // The 633 extra bytes are too few for a record. They must be neither padded to a full one nor
  // copied, so the new file holds exactly two records.
  files.addFile(kPlayerFile, testing::recordBytes(records) + std::string(633, 'z'));
  runMaintenancePass(services);
  EXPECT_EQ(fileText(kPlayerFile).size(), 2 * PlayerRecord::kSize);
}

TEST_F(MaintenancePassTest, ALeftoverTemporaryFileIsRemovedAndTheNewOneMadeAfresh) {
  const auto records = plainHumans(1);
  writePlayers(records);
  // Longer than the single record written next, so bytes surviving from the leftover would show in
  // the comparison below. Its permissions and owner are unusual for the same reason.
  files.addFile(kTemporaryFile, std::string(5000, 'L'));
  files.setAccess(kTemporaryFile, FileAccess{0777, 666, 666});
  runMaintenancePass(services);
  // No draws are scripted here, so the expected roll of 1 relies on an unscripted draw giving 0.
  EXPECT_EQ(fileText(kPlayerFile), testing::recordBytes({afterUpkeep(records[0], 1)}));
  const auto& log = files.log();
  const auto erase = std::find(log.begin(), log.end(), std::string("erase ") + kTemporaryFile);
  // The search for the open starts at the erase. If the erase is absent, it starts at the end and
  // finds nothing, so this one check covers both presence and order.
  EXPECT_NE(std::find(erase, log.end(), std::string("open ") + kTemporaryFile), log.end())
      << "removed before it is created";
  EXPECT_EQ(files.accessOf(kPlayerFile).owner, 0) << "nothing of the leftover is kept";
}

// The read-only mark guards a file's bytes, not its entry: a leftover that took a read-only player
// file's mark goes like any other.
TEST_F(MaintenancePassTest, AReadOnlyLeftoverTemporaryFileIsRemovedToo) {
  const auto records = plainHumans(1);
  writePlayers(records);
  files.addFile(kTemporaryFile, std::string(5000, 'L'));
  files.setReadOnly(kTemporaryFile);
  runMaintenancePass(services);
  EXPECT_EQ(fileText(kPlayerFile), testing::recordBytes({afterUpkeep(records[0], 1)}));
  EXPECT_FALSE(files.contents(kTemporaryFile).has_value());
  EXPECT_FALSE(files.isReadOnly(kPlayerFile));
}

// The game, not the process that runs the night, decides who may use the player file.
TEST_F(MaintenancePassTest, TheNewPlayerFileKeepsTheOldOnesPermissionsOwnerAndGroup) {
  writePlayers(plainHumans(2));
  files.setAccess(kPlayerFile, FileAccess{0660, 1000, 50});
  runMaintenancePass(services);
  const FileAccess after = files.accessOf(kPlayerFile);
  EXPECT_EQ(after.permissions, 0660u);
  EXPECT_EQ(after.owner, 1000);
  EXPECT_EQ(after.group, 50);
  const auto& log = files.log();
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry); };
  // An entry that is absent yields the end of the log, so a missing setaccess fails here too.
  // Access must be set before the rename, or the player file would for a moment carry the wrong
  // permissions.
  EXPECT_LT(at(std::string("setaccess ") + kTemporaryFile),
            at(std::string("rename ") + kTemporaryFile + " " + kPlayerFile));
}

// Records when the night arms and holds the stop requests, among the file operations.
class RecordingStops final : public StopRequests {
 public:
  // Stop calls go into the file system's own log, which puts them in one sequence with the opens,
  // closes and renames. The file system is borrowed and must outlive this object.
  explicit RecordingStops(testing::MemoryFileSystem& files) : files_(files) {}
  void removeOnStop(const std::string& path) override { files_.record("stops remove " + path); }
  void holdUntilEnd() override { files_.record("stops held"); }
  void releaseHold() override { files_.record("stops released"); }

 private:
  testing::MemoryFileSystem& files_;
};

TEST_F(MaintenancePassTest, AStopRemovesTheTemporaryFileUntilTheRenameAndIsHeldFromThenOn) {
  writePlayers(plainHumans(2));
  RecordingStops stops(files);
  Services guarded{console, clock, files, random, stops};
  runMaintenancePass(guarded);
  const auto& log = files.log();
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry); };
  const auto armed = at(std::string("stops remove ") + kTemporaryFile);
  const auto held = at("stops held");
  // Has to be an ASSERT: held + 1 below would step past the end of the log if the entry were
  // missing.
  ASSERT_NE(held, log.end());
  // The erase is expected in the log even though this test makes no leftover.
  EXPECT_LT(at(std::string("erase ") + kTemporaryFile), armed)
      << "armed once the old entry is gone";
  // Armed before the file exists, so a stop arriving just after its creation still removes it.
  EXPECT_LT(armed, at(std::string("open ") + kTemporaryFile));
  EXPECT_LT(at(std::string("close ") + kTemporaryFile), held) << "the file is whole when held";
  // Nothing may come between the hold and the rename. A stop acting after the rename would
  // otherwise still be set to remove the temporary path while the night is being completed.
  EXPECT_EQ(held + 1, at(std::string("rename ") + kTemporaryFile + " " + kPlayerFile));
}

TEST_F(MaintenancePassTest, AnUnopenablePlayerFileArmsNoStop) {
  RecordingStops stops(files);
  Services guarded{console, clock, files, random, stops};
  // No player file was written, so the open fails. The pass reports this through its result, with
  // the path and code, and does not throw.
  const auto refusal = runMaintenancePass(guarded).refusal;
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->path, kPlayerFile);
  EXPECT_EQ(refusal->code, error_code::kFileNotFound);
  // rfind with position 0 tests for a prefix, so a result of 0 would mean a stop call was logged.
  for (const auto& entry : files.log()) EXPECT_NE(entry.rfind("stops", 0), 0u) << entry;
}

TEST_F(MaintenancePassTest, ThePlayerFileIsReplacedByOneRenameAfterASync) {
  writePlayers(plainHumans(2));
  runMaintenancePass(services);
  const auto& log = files.log();
  auto at = [&](const std::string& entry) {
    // Gives an index, with the log's size standing for a missing entry. The assertion on rename
    // uses this, and sync and close must then lie before it, so all three are present.
    return std::find(log.begin(), log.end(), entry) - log.begin();
  };
  const auto sync = at(std::string("sync ") + kTemporaryFile);
  const auto close = at(std::string("close ") + kTemporaryFile);
  const auto rename = at(std::string("rename ") + kTemporaryFile + " " + kPlayerFile);
  const auto syncDir = at("syncdir /game/data");
  ASSERT_LT(rename, static_cast<long>(log.size()));
  EXPECT_LT(sync, close);
  EXPECT_LT(close, rename);
  EXPECT_LT(rename, syncDir);
  EXPECT_LT(at(std::string("close ") + kPlayerFile), close) << "the player file closes first";
  EXPECT_EQ(std::find(log.begin(), log.end(), std::string("erase ") + kPlayerFile), log.end())
      << "the player file is never erased";
}

TEST_F(MaintenancePassTest, MoreThan32767RecordsAreAllProcessed) {
  const int count = 40000;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    PlayerRecord record = testing::patternedRecord(static_cast<std::uint8_t>(i));
    record.setKind("HUMAN");
    // Numbers past 32767 wrap when cast: the last record, 39999, gets -25537. The check below
    // casts in the same way.
    record.setPlayerNo(static_cast<std::int16_t>(i));
    bytes.append(record.bytes.begin(), record.bytes.end());
  }
  files.addFile(kPlayerFile, bytes);
  runMaintenancePass(services);
  const auto after = readPlayers();
  ASSERT_EQ(after.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(after[count - 1].playerNo(), static_cast<std::int16_t>(count - 1));
  // The player number would survive a bare copy, so this second field is checked to show that the
  // upkeep reached the last record.
  EXPECT_EQ(after[count - 1].dailyValue488(), -100);
}

struct OpenFailure {
  const char* what;
  // A plain function pointer, so the lambdas below cannot capture and receive the fixture's file
  // system as an argument.
  void (*arrange)(testing::MemoryFileSystem&);
};

class PlayerFileOpenTest : public MaintenancePassTest,
                           public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(PlayerFileOpenTest, ShowsTheErrorScreenAndTouchesNothing) {
  GetParam().arrange(files);
  // Holds no value when there is no such file, so the later comparison also proves that the pass
  // did not create one.
  const auto before = files.contents(kPlayerFile);
  runMaintenancePass(services);
  EXPECT_EQ(console.transcript(), kStartScreen + kOpenError);
  EXPECT_EQ(files.contents(kPlayerFile), before);
  EXPECT_FALSE(files.contents(kTemporaryFile).has_value()) << "no temporary file is made";
  EXPECT_EQ(files.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerFileOpenTest,
    ::testing::Values(OpenFailure{"missing file", [](testing::MemoryFileSystem&) {}},
                      OpenFailure{"missing data directory",
                                  [](testing::MemoryFileSystem& f) { f.remove("/game/data"); }},
                      OpenFailure{"read-only file",
                                  [](testing::MemoryFileSystem& f) {
                                    f.addFile("/game/data/ghetto.dat", std::string(634, 'r'));
                                    // A rename could replace a read-only file, but the pass must
                                    // refuse it at the open, before a temporary file is made.
                                    f.setReadOnly("/game/data/ghetto.dat");
                                  }},
                      OpenFailure{"directory of that name", [](testing::MemoryFileSystem& f) {
                                    f.addDirectory("/game/data/ghetto.dat");
                                  }}));

TEST_F(MaintenancePassTest, ATemporaryFileThatCannotBeCreatedStopsWithThePlayerFileWhole) {
  writePlayers(plainHumans(2));
  const auto before = files.contents(kPlayerFile);
  // A directory of that name: the hosts refuse to erase it (a read-only file they erase).
  files.addDirectory(kTemporaryFile);
  try {
    runMaintenancePass(services);
    FAIL() << "expected a run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kAccessDenied);
    // The refused erase is not what gets reported: the error names the creation that fails after
    // it.
    EXPECT_EQ(error.location(), std::string("create ") + kTemporaryFile);
  }
  EXPECT_EQ(files.contents(kPlayerFile), before);
  EXPECT_EQ(files.openFiles(), 0);
}

TEST_F(MaintenancePassTest, DataDirectoryIsFormedFromTheCurrentDirectory) {
  // The fixture's own file system holds no player file here, so reaching the closing lines shows
  // that the path was built from this one's current directory.
  testing::MemoryFileSystem other("/boards/ghetto");
  other.addFile("/boards/ghetto/data/ghetto.dat", testing::recordBytes(plainHumans(1)));
  Services elsewhere{console, clock, other, random};
  runMaintenancePass(elsewhere);
  EXPECT_TRUE(other.contents("/boards/ghetto/data/ghetto.dat").has_value());
  EXPECT_EQ(console.transcript(), kStartScreen + kClosingLines);
}

}  // namespace
}  // namespace ghetto
