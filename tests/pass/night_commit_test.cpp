#include "pass/night_commit.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "doubles/fixed_clock.hpp"
#include "doubles/forwarding_file_system.hpp"
#include "doubles/memory_file_system.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "pass/daily_gate.hpp"
#include "pass/program.hpp"
#include "platform/runtime_error.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::MemoryFileSystem;

const std::string kJournal = "/game/ghetto.jnl";
const std::string kPlayers = "/game/data/ghetto.dat";
const std::string kNews = "/game/data/robv3.dat";
const std::string kOld = "old news\r\n";
const std::string kNotice = "`903/05/2024`5:`2\r\nthe thief's notice\r\n";
const std::string kTown = "town news so far\r\n";
const std::string kPromotion = "heading\r\npromoted\r\nrule\r\n";

FileIdentity identityOf(MemoryFileSystem& files, const std::string& path) {
  std::unique_ptr<File> file;
  EXPECT_EQ(files.open(path, OpenMode::kRead, file), 0);
  FileIdentity identity;
  EXPECT_EQ(file->identity(identity), 0);
  file->close();
  return identity;
}

class FinishLastNightTest : public ::testing::Test {
 protected:
  FinishLastNightTest() {
    files.addFile(kPlayers, "the new player file");
    files.addFile(kNews, kOld);
    files.addFile("/game/bionews.dat", kTown);
    journal.playerFile = identityOf(files, kPlayers);
    journal.entries = {{kNews, true, false, 0, kOld.size(), kNotice},
                       {"bionews.dat", true, false, 0, kTown.size(), kPromotion},
                       {"robv2.dat", false, true, 0, 0, "raided\r\n"}};
  }
  void store(const NightJournal& stored) { files.addFile(kJournal, journalBytes(stored)); }
  void expectWholeNight() {
    EXPECT_EQ(files.contents(kNews), kOld + kNotice);
    EXPECT_EQ(files.contents("/game/bionews.dat"), kTown + kPromotion);
    EXPECT_EQ(files.contents("/game/robv2.dat"), "raided\r\n");
    EXPECT_FALSE(files.fileExists(kJournal));
    EXPECT_EQ(files.openFiles(), 0);
  }
  void expectNoNight() {
    EXPECT_EQ(files.contents(kNews), kOld);
    EXPECT_EQ(files.contents("/game/bionews.dat"), kTown);
    EXPECT_FALSE(files.fileExists("/game/robv2.dat"));
    EXPECT_FALSE(files.fileExists(kJournal));
    EXPECT_EQ(files.openFiles(), 0);
  }

  MemoryFileSystem files{"/game"};
  NightJournal journal;
};

TEST_F(FinishLastNightTest, ANightWhosePlayerFileWasReplacedLandsEveryChange) {
  store(journal);
  finishLastNight(files);
  expectWholeNight();
}

TEST_F(FinishLastNightTest, ANightThatNeverReplacedThePlayerFileLandsNothing) {
  journal.playerFile.file += 1;  // the temporary file that never took the player file's place
  store(journal);
  finishLastNight(files);
  expectNoNight();
}

TEST_F(FinishLastNightTest, WithoutAPlayerFileNoNightHappened) {
  store(journal);
  files.remove(kPlayers);
  finishLastNight(files);
  expectNoNight();
}

TEST_F(FinishLastNightTest, AJournalCutShortIsThrownAway) {
  const std::string bytes = journalBytes(journal);
  files.addFile(kJournal, bytes.substr(0, bytes.size() - 1));
  finishLastNight(files);
  expectNoNight();
}

// Killed while landing: the first change is there, the second half there; each lands once.
TEST_F(FinishLastNightTest, ANightStoppedWhileLandingIsFinishedWithEveryChangeOnce) {
  store(journal);
  files.addFile(kNews, kOld + kNotice);
  files.addFile("/game/bionews.dat", kTown + kPromotion.substr(0, 9));
  finishLastNight(files);
  expectWholeNight();
  // Also a journal whose removal was lost: every change is there already.
  store(journal);
  finishLastNight(files);
  expectWholeNight();
}

// Anyone who may write the data directory could plant a journal: it never reaches other files,
// nor changes the night's files otherwise than a night does.
TEST_F(FinishLastNightTest, AJournalThatChangesAnythingButTheNightsFilesIsThrownAway) {
  files.addFile("/etc/passwd", "root:x:0:0\n");
  const JournalEntry planted[] = {
      {"/etc/passwd", false, false, 0, 11, "evil::0:0\n"},
      {"/game/data/../../etc/passwd", true, false, 0, 11, "evil::0:0\n"},
      {"/game/data/robv3x.dat", true, true, 0, 0, "x"},
      {"/game/data/robv03.dat", true, true, 0, 0, "x"},
      {"/game/data/bionews.dat", true, false, 0, 0, "x"},
      {"bionews.dat", true, true, 0, 0, "x"},  // the night never creates the town news
      {"wall.dat", false, false, 0, 0, "x"},   // the wall lands as records
      {"robv2.dat", true, true, 0, 0, "x"},    // the raid's lines are never checked
  };
  for (const JournalEntry& entry : planted) {
    SCOPED_TRACE(entry.path);
    NightJournal forged = journal;
    forged.entries.push_back(entry);
    store(forged);
    finishLastNight(files);
    expectNoNight();
    EXPECT_EQ(files.contents("/etc/passwd"), "root:x:0:0\n");
  }
}

TEST_F(FinishLastNightTest, WithoutAJournalNothingIsTouched) {
  files.clearLog();
  finishLastNight(files);
  EXPECT_TRUE(files.log().empty());
}

// The journal stays, so the next start tries again once the file can take the change.
TEST_F(FinishLastNightTest, AChangeThatCannotLandStopsTheStartAndKeepsTheJournal) {
  store(journal);
  files.remove("/game/bionews.dat");
  try {
    finishLastNight(files);
    ADD_FAILURE() << "no RuntimeError";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kFileNotFound);
    EXPECT_EQ(error.location(), "append /game/bionews.dat");
  }
  EXPECT_TRUE(files.fileExists(kJournal));
  files.addFile("/game/bionews.dat", kTown);
  finishLastNight(files);
  expectWholeNight();
}

// ---- A host that syncs the landed files together ------------------------------------------------

// Fails the sync of one file, as a disk that cannot take its bytes does.
class FailingSync final : public testing::ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;
  IoCode sync() override { return error_code::kDiskWrite; }
};

// Puts every sync of a batch off to the batch's end, the most a host may, and fails the sync of
// the file at one path.
class PutOffSyncs final : public testing::ForwardingFileSystem {
 public:
  PutOffSyncs(FileSystem& target, std::string failing)
      : ForwardingFileSystem(target), failing_(std::move(failing)) {}

  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override {
    const IoCode code = target().open(path, mode, file);
    const bool failing = path == failing_ || joinPath(*this, currentDirectory(), path) == failing_;
    if (code == 0 && failing) {
      file = std::make_unique<FailingSync>(std::move(file));
    }
    return code;
  }
  std::unique_ptr<SyncBatch> syncBatch() override { return std::make_unique<HeldToTheEnd>(); }

 private:
  class HeldToTheEnd final : public SyncBatch {
   public:
    void add(std::unique_ptr<File> file, std::size_t tag, std::vector<Failure>&) override {
      held_.emplace_back(std::move(file), tag);
    }
    void finish(std::vector<Failure>& failed) override {
      for (auto& [file, tag] : held_) syncAndClose(*file, tag, failed);
      held_.clear();
    }

   private:
    std::vector<std::pair<std::unique_ptr<File>, std::size_t>> held_;
  };
  std::string failing_;
};

// Every change is written before the first sync, and the journal goes only after the last.
TEST_F(FinishLastNightTest, TheChangesAreWrittenFirstAndSyncedBeforeTheJournalGoes) {
  store(journal);
  PutOffSyncs host(files, "");
  finishLastNight(host);
  expectWholeNight();
  std::size_t lastWrite = 0;
  std::size_t firstSync = files.log().size();
  std::size_t lastSync = 0;
  std::size_t erase = 0;
  for (std::size_t i = 0; i < files.log().size(); ++i) {
    const std::string& line = files.log()[i];
    if (line.rfind("write ", 0) == 0) lastWrite = i;
    if (line.rfind("sync ", 0) == 0) {
      firstSync = std::min(firstSync, i);
      lastSync = i;
    }
    if (line == "erase " + kJournal) erase = i;
  }
  EXPECT_LT(lastWrite, firstSync);
  EXPECT_LT(lastSync, erase);
}

// A sync that fails at the end of the batch still names its file, and the journal stays for the
// next start, which lands nothing twice; an unchecked file's failed sync loses only that file.
TEST_F(FinishLastNightTest, ASyncThatFailsAtTheEndOfTheBatchStopsAsItWouldHaveAtOnce) {
  store(journal);
  PutOffSyncs host(files, kNews);
  try {
    finishLastNight(host);
    ADD_FAILURE() << "no RuntimeError";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kDiskWrite);
    EXPECT_EQ(error.location(), "sync " + kNews);
  }
  EXPECT_TRUE(files.fileExists(kJournal));
  EXPECT_EQ(files.openFiles(), 0);
  finishLastNight(files);
  expectWholeNight();

  MemoryFileSystem again("/game");
  again.addFile(kPlayers, "the new player file");
  again.addFile(kNews, kOld);
  again.addFile("/game/bionews.dat", kTown);
  again.addFile(kJournal, journalBytes(journal));
  PutOffSyncs raidLost(again, "/game/robv2.dat");
  EXPECT_NO_THROW(finishLastNight(raidLost));
  EXPECT_FALSE(again.fileExists(kJournal));
  EXPECT_EQ(again.contents(kNews), kOld + kNotice);
  EXPECT_EQ(again.openFiles(), 0);
}

// ---- Starts that write no journal -------------------------------------------------------------

struct QuietStart {
  const char* name;
  const char* stamp;  // nullptr: a first start
};

void PrintTo(const QuietStart& start, std::ostream* out) {
  *out << start.name;
}

class QuietStartTest : public ::testing::TestWithParam<QuietStart> {};

// A first start, a start with nothing due and a night that writes no news never touch the journal.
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
  for (const std::string& line : files.log()) {
    EXPECT_EQ(line.find("ghetto.jnl"), std::string::npos) << line;
  }
  EXPECT_FALSE(files.fileExists(kJournal));
}

INSTANTIATE_TEST_SUITE_P(Starts, QuietStartTest,
                         ::testing::Values(QuietStart{"FirstStart", nullptr},
                                           QuietStart{"NothingDue", "2032\r\n"},
                                           QuietStart{"NightWithoutNews", "2000\r\n"}),
                         [](const ::testing::TestParamInfo<QuietStart>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ghetto
