// Runs a first start and then a night with every rule over a file system that knows what is durable
// and what is only written, and cuts the power after each operation of both. Whatever the cut
// leaves, the player file is the whole old one or the whole new one, a new player file never
// survives without today's stamp, and the starts after the cut make the night exactly once: with
// the new player file every news file, the raid's lines, the town news and the wall hold the
// night's changes once, with the old one none of them.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "doubles/fixed_clock.hpp"
#include "doubles/memory_file_system.hpp"
#include "doubles/power_cut_file_system.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "pass/daily_gate.hpp"
#include "pass/program.hpp"
#include "support/game_fixture.hpp"
#include "support/representative_night.hpp"

namespace ghetto {
namespace {

using testing::DiskFiles;
using testing::DiskMoment;
using testing::MemoryFileSystem;
using testing::PowerCut;
using testing::PowerCutFileSystem;

const std::string kPlayerFile = "/game/data/ghetto.dat";
const std::string kStampFile = "/game/ghettime.dat";
const std::string kJournalFile = "/game/ghetto.jnl";
// Every file the representative night writes besides the player file and the stamp.
const std::vector<std::string> kNewsFiles = {"/game/data/robv1.dat", "/game/data/robv3.dat",
                                             "/game/robv2.dat", "/game/bionews.dat",
                                             "/game/wall.dat"};

// How much of the night's news the program holds: all of it, as the night does, or nothing but
// what is open, every piece of it going through the journal as the pass goes, a write each.
enum class Holding { kEverything, kNothing };

// One start of the program over the files, on the same day and with the same draws every time.
int start(FileSystem& files, Holding holding) {
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::ScriptedRandom random(testing::representativeDraws());
  Services services{console, clock, files, random};
  std::ostringstream errors;
  const int code = runProgram(services, errors,
                              holding == Holding::kEverything ? NewsLimits{} : NewsLimits{0, 1});
  EXPECT_EQ(errors.str(), "");
  return code;
}

// Whether the gate would take the stamp file for today's: its first line, also without its line
// end when the cut came between the two writes.
bool stampIsToday(const std::string& contents) {
  return contents.substr(0, contents.find('\r')) == dayStamp(testing::FixedClock().date);
}

const char* cutName(PowerCut cut) {
  switch (cut) {
    case PowerCut::kAllLost:
      return "everything unsynced lost";
    case PowerCut::kAllKept:
      return "everything kept";
    case PowerCut::kEntriesKept:
      return "entries kept without their data";
    case PowerCut::kDataKept:
      return "data kept, entries undone";
  }
  return "?";
}

constexpr PowerCut kCuts[] = {PowerCut::kAllLost, PowerCut::kAllKept, PowerCut::kEntriesKept,
                              PowerCut::kDataKept};

std::string at(const DiskFiles& files, const std::string& path) {
  const auto found = files.find(path);
  return found == files.end() ? "<missing>" : found->second;
}

class PowerCutTest : public ::testing::TestWithParam<Holding> {
 protected:
  static void SetUpTestSuite() {
    for (const Holding holding : {Holding::kEverything, Holding::kNothing}) {
      const auto h = static_cast<std::size_t>(holding);
      MemoryFileSystem memory("/game");
      testing::writeRepresentativeNight(memory);
      memory.remove(kStampFile);  // a first start, then the night
      PowerCutFileSystem files(memory);
      EXPECT_EQ(start(files, holding), 0);
      EXPECT_EQ(start(files, holding), 0);
      runs_[h] = new std::vector<DiskMoment>(files.moments());
      if (h != 0) continue;
      newPlayers_ = new std::string(memory.contents(kPlayerFile).value_or("<missing>"));
      final_ = new DiskFiles();
      for (const std::string& path : memory.filePaths()) (*final_)[path] = *memory.contents(path);
    }
    oldPlayers_ = new std::string(testing::recordBytes(testing::representativePlayers()));
    MemoryFileSystem before("/game");
    testing::writeRepresentativeNight(before);
    initial_ = new DiskFiles();
    for (const std::string& path : before.filePaths()) (*initial_)[path] = *before.contents(path);
  }
  static void TearDownTestSuite() {
    for (std::vector<DiskMoment>*& run : runs_) {
      delete run;
      run = nullptr;
    }
    delete oldPlayers_;
    delete newPlayers_;
    delete final_;
    delete initial_;
  }

  // The player file is whole, and new only with today's stamp beside it.
  static void expectSafe(const DiskFiles& files) {
    const std::string players = at(files, kPlayerFile);
    const bool isNew = players == *newPlayers_;
    EXPECT_TRUE(isNew || players == *oldPlayers_)
        << "the player file is neither the old nor the new one (" << players.size() << " bytes)";
    if (isNew) {
      EXPECT_TRUE(stampIsToday(at(files, kStampFile)))
          << "the new player file without its stamp: " << at(files, kStampFile);
    }
  }

  // The moments of the run that holds the news as the test's parameter says; both leave the same
  // files.
  static const std::vector<DiskMoment>& moments() {
    return *runs_[static_cast<std::size_t>(GetParam())];
  }

  static std::vector<DiskMoment>* runs_[2];
  static std::string* oldPlayers_;
  static std::string* newPlayers_;
  static DiskFiles* final_;
  static DiskFiles* initial_;
};

std::vector<DiskMoment>* PowerCutTest::runs_[2] = {};
std::string* PowerCutTest::oldPlayers_ = nullptr;
std::string* PowerCutTest::newPlayers_ = nullptr;
DiskFiles* PowerCutTest::final_ = nullptr;
DiskFiles* PowerCutTest::initial_ = nullptr;

TEST_P(PowerCutTest, TheModelFollowsTheRun) {
  ASSERT_NE(*newPlayers_, *oldPlayers_) << "the night did not run";
  EXPECT_EQ(PowerCutFileSystem::remains(moments().back(), PowerCut::kAllKept), *final_);
  std::cout << moments().size() - 1 << " operations changed the disk\n";
}

TEST_P(PowerCutTest, EveryCutLeavesAWholePlayerFileAndNeverANewOneWithoutItsStamp) {
  std::map<std::string, int> states;
  for (std::size_t m = 0; m < moments().size(); ++m) {
    const DiskMoment& moment = moments()[m];
    SCOPED_TRACE("cut after " + std::to_string(m) + ": " + moment.operation);
    for (const PowerCut cut : kCuts) {
      SCOPED_TRACE(cutName(cut));
      expectSafe(PowerCutFileSystem::remains(moment, cut));
      // Every mix of the player file's and the stamp's own unsynced changes on top.
      for (const DiskFiles& files :
           PowerCutFileSystem::everyRemainder(moment, cut, {kPlayerFile, kStampFile})) {
        expectSafe(files);
        ++states[at(files, kPlayerFile) == *newPlayers_ ? "new player file" : "old player file"];
      }
    }
  }
  for (const auto& [state, count] : states) std::cout << state << ": " << count << " states\n";
}

// The stamp is stored before the pass, so a night cut short is not repeated that day; a stamp
// that did not survive lets the next starts make the night from the old player file.
TEST_P(PowerCutTest, TheStartsAfterAnyCutNeverRunTheNightTwice) {
  for (std::size_t m = 0; m < moments().size(); ++m) {
    const DiskMoment& moment = moments()[m];
    SCOPED_TRACE("cut after " + std::to_string(m) + ": " + moment.operation);
    for (const PowerCut cut : kCuts) {
      SCOPED_TRACE(cutName(cut));
      const DiskFiles left = PowerCutFileSystem::remains(moment, cut);
      MemoryFileSystem memory("/game");
      memory.addDirectory("/game/data");
      testing::restoreFiles(left, memory);
      // A lost first start makes the next start a first start again.
      EXPECT_EQ(start(memory, GetParam()), 0);
      EXPECT_EQ(start(memory, GetParam()), 0);
      const std::string players = memory.contents(kPlayerFile).value_or("<missing>");
      if (stampIsToday(at(left, kStampFile))) {
        EXPECT_TRUE(players == at(left, kPlayerFile)) << "a night ran on a day already stamped";
      } else {
        EXPECT_TRUE(players == *newPlayers_) << "the night did not run once from the old file";
      }
      EXPECT_TRUE(stampIsToday(memory.contents(kStampFile).value_or("")));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, PowerCutTest, ::testing::Values(Holding::kEverything, Holding::kNothing),
                         [](const ::testing::TestParamInfo<Holding>& info) {
                           return std::string(info.param == Holding::kEverything
                                                  ? "HoldingEverything"
                                                  : "HoldingNothing");
                         });

}  // namespace
}  // namespace ghetto

namespace ghetto {
namespace {

// Two starts after the cut, as above; then the night's other files are all of the night whose
// player file is there, or all of no night, and no journal is left.
TEST_P(PowerCutTest, AfterAnyCutTheNewsIsThatOfNoNightOrOfTheWholeNightEachChangeOnce) {
  ASSERT_NE(at(*final_, kNewsFiles[0]), at(*initial_, kNewsFiles[0])) << "the night wrote no news";
  std::vector<std::string> paths = {kPlayerFile, kStampFile, kJournalFile};
  paths.insert(paths.end(), kNewsFiles.begin(), kNewsFiles.end());
  std::map<std::string, int> outcomes;
  for (std::size_t m = 0; m < moments().size(); ++m) {
    const DiskMoment& moment = moments()[m];
    SCOPED_TRACE("cut after " + std::to_string(m) + ": " + moment.operation);
    for (const PowerCut cut : kCuts) {
      SCOPED_TRACE(cutName(cut));
      // Every mix of the unsynced changes of every file the night writes.
      for (const DiskFiles& left : PowerCutFileSystem::everyRemainder(moment, cut, paths)) {
        MemoryFileSystem memory("/game");
        memory.addDirectory("/game/data");
        testing::restoreFiles(left, memory);
        EXPECT_EQ(start(memory, GetParam()), 0);
        EXPECT_EQ(start(memory, GetParam()), 0);
        const bool isNew = memory.contents(kPlayerFile) == *newPlayers_;
        const DiskFiles& night = isNew ? *final_ : *initial_;
        for (const std::string& path : kNewsFiles) {
          EXPECT_TRUE(memory.contents(path).value_or("<missing>") == at(night, path))
              << path << " is not that of " << (isNew ? "the whole night" : "no night") << ":\n"
              << memory.contents(path).value_or("<missing>");
        }
        EXPECT_FALSE(memory.fileExists(kJournalFile));
        ++outcomes[isNew ? "the whole night" : "no night"];
      }
    }
  }
  for (const auto& [outcome, count] : outcomes)
    std::cout << outcome << ": " << count << " states\n";
}

}  // namespace
}  // namespace ghetto
