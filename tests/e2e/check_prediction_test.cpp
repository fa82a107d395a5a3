// The night that ghetto-nightly --check runs on a copy in memory against the real night run
// afterwards at the same frozen moment: the same outcome, and the same counts of what it wrote.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/real6.hpp"
#include "e2e/check_json.hpp"
#include "e2e/due_game.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::TempDir;

// The clock stands still, so the check and the night draw the same numbers; the files keep their
// true times.
std::string frozen(const std::string& moment) {
  // The moment is read as UTC, so the local time zone has no part in it, and i0,0 makes the clock
  // advance by nothing at each reading. The monotonic clock stays real, so waits measured by it
  // still end.
  return "NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1 TZ=UTC timeout 120 " +
         testing::clockSetTo("@" + moment + " i0,0") + testing::shellQuoted(GHETTO_EXECUTABLE);
}

long long lineEnds(const std::string& bytes) {
  long long n = 0;
  // Counts CR LF pairs only; a bare LF adds nothing. Comparing i + 1 with the size keeps an empty
  // string out of the loop, where size() - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) n += bytes[i] == '\r' && bytes[i + 1] == '\n';
  return n;
}

// Every regular file under the game directory, by its path there.
std::map<std::string, std::string> files(const fs::path& game) {
  std::map<std::string, std::string> all;
  for (const auto& item : fs::recursive_directory_iterator(game)) {
    // Directories are left out, so a directory standing in a news file's place does not appear in
    // the map.
    if (item.is_regular_file())
      all[fs::relative(item.path(), game).string()] = testing::readFile(item.path());
  }
  return all;
}

// What a night wrote, counted as the check counts it.
std::map<std::string, long long> written(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after) {
  std::map<std::string, long long> counts;
  // Every count starts at 0 so that the map has the same keys as the one from predicted(). A count
  // that was merely absent would make the two maps unequal.
  for (const char* name : {"changed", "interestPlayers", "noticeLines", "promotions", "raids",
                           "records", "townNewsLines", "wallEntries"})
    counts[name] = 0;
  // A file the night created counts as empty before, so all its lines are new, header lines
  // included.
  const auto was = [&](const std::string& name) {
    const auto found = before.find(name);
    return found == before.end() ? std::string() : found->second;
  };
  for (const auto& [name, bytes] : after) {
    // The difference is the number of lines added, as news files grow at their end.
    const long long lines = lineEnds(bytes) - lineEnds(was(name));
    // Only this copy is lowered for recognizing the file, which lets DATA/ROBV1.DAT count too;
    // was() still needs the name in its true case.
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The same file name means two things: under data it holds players' notices, counted by line,
    // and in the game directory itself it holds raids at two lines each.
    if (lower.rfind("data/robv", 0) == 0) counts["noticeLines"] += lines;
    if (lower.rfind("robv", 0) == 0) counts["raids"] += lines / 2;
    if (lower == "bionews.dat") counts["townNewsLines"] += lines;
    // A wall entry takes 184 bytes, so growth by 368 bytes is two entries. The sizes are made
    // signed before subtracting.
    if (lower == "wall.dat")
      counts["wallEntries"] +=
          (static_cast<long long>(bytes.size()) - static_cast<long long>(was(name).size())) / 184;
  }
  const std::string player = after.count("DATA/GHETTO.DAT") ? "DATA/GHETTO.DAT" : "data/ghetto.dat";
  const auto old = testing::parseRecords(was(player));
  const auto now = testing::parseRecords(after.at(player));
  counts["records"] = static_cast<long long>(now.size());
  // Records are compared by position, up to the shorter of the two files.
  for (std::size_t i = 0; i < std::min(old.size(), now.size()); ++i) {
    counts["changed"] += old[i].bytes != now[i].bytes;
    if (old[i].isHuman() && widen(now[i].safeGold()) > widen(old[i].safeGold()))
      ++counts["interestPlayers"];
    // A level below 1 counts as 1, so a rise from 0 to 3 is 3 - 1 = 2 promotions, and from 5 to 6
    // it is one.
    if (old[i].isNpc() && now[i].level() > old[i].level())
      counts["promotions"] += now[i].level() - std::max<int>(old[i].level(), 1);
  }
  return counts;
}

std::map<std::string, long long> predicted(const std::string& json) {
  // Each pair is the finding that carries a figure and the figure's name there. The names must be
  // the ones written() counts, because the two maps are compared whole.
  const std::pair<const char*, const char*> figures[] = {
      {"night-records", "records"},          {"night-records", "changed"},
      {"night-interest", "interestPlayers"}, {"night-promotions", "promotions"},
      {"night-notices", "noticeLines"},      {"night-raids", "raids"},
      {"night-town-news", "townNewsLines"},  {"night-wall", "wallEntries"}};
  std::map<std::string, long long> counts;
  for (const auto& [id, name] : figures) counts[name] = testing::figureOf(json, id, name);
  return counts;
}

struct Game {
  const char* label;
  std::function<void(const fs::path&)> write;
  int code;          // the night's exit code; 0 for a night that completes
  long long record;  // the record it stops at, 0 when it completes
  const char* file;  // a part of the path the stop names
  friend void PrintTo(const Game& g, std::ostream* os) { *os << g.label; }
};

void demo(const fs::path& game) {
  const std::string command = testing::shellQuoted(GHETTO_DEMO_TOOL) + " " +
                              testing::shellQuoted(game.string()) + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Every name in upper case, as a copy from a DOS board may leave them (DATA/GHETTO.DAT).
void upperCase(const fs::path& dir) {
  for (const auto& item : fs::directory_iterator(dir)) {
    // The contents are renamed before the directory itself, while the path to them is still valid.
    if (item.is_directory()) upperCase(item.path());
    std::string name = item.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::rename(item.path(), dir / name);
  }
}

std::string playersOf(const std::vector<PlayerRecord>& records) {
  return testing::recordBytes(records);
}

// The nonzero codes are Turbo Pascal's runtime errors: 2 is a file not found, 5 file access denied
// and 205 a floating point overflow.
const Game kGames[] = {
    {"DemoGame", demo, 0, 0, ""},
    {"DemoGameAtAnotherMoment", demo, 0, 0, ""},
    {"DemoGameInUpperCase",
     [](const fs::path& g) {
       demo(g);
       // News files of the players, so the night appends to names found in another case.
       for (int n = 1; n <= 8; ++n)
         testing::putFile(g, "data/robv" + std::to_string(n) + ".dat", "");
       testing::putFile(g, "robv1.dat", "");
       // Comes last, so that the news files made just above are renamed too.
       upperCase(g);
     },
     0, 0, ""},
    {"PartialRecord",
     [](const fs::path& g) {
       testing::writeGame(g, testing::plainPlayers(12) + std::string(100, 'x'));
     },
     0, 0, ""},
    {"PromotionWithoutTownNews",
     [](const fs::path& g) {
       // Records count from 1: the NPC that is promoted is the third, and its promotion is where
       // the missing town news stops the night.
       testing::writeGame(
           g, playersOf({testing::human("A", 1), testing::thiefEmployer(), testing::risingNpc()}));
       fs::remove(g / "bionews.dat");
     },
     2, 3, "bionews.dat"},
    {"BossMarkTooLarge",
     [](const fs::path& g) {
       testing::writeGame(g, testing::plainPlayers(4));
       // The largest six-byte real is about 1.7E38, so 1E39 overflows. The night already stops at
       // the first record.
       testing::putFile(g, "data/boss.dat", "x\r\n1E39\r\n");
     },
     205, 1, "boss.dat"},
    {"NewsFileADirectory",
     [](const fs::path& g) {
       // The thief's employer is the third record, after two plain players the night can finish.
       testing::writeGame(g, playersOf({testing::human("A", 1), testing::human("B", 2),
                                        testing::thiefEmployer()}));
       fs::create_directory(g / "data/robv7.dat");
     },
     5, 3, "robv7.dat"},
    // Stopped before the stamp, before any record.
    {"JournalNameADirectory",
     [](const fs::path& g) {
       testing::writeGame(g, playersOf({testing::thiefEmployer()}));
       // The name is in upper case, so the night has to recognize it in another case than
       // ghetto.jnl.
       fs::create_directory(g / "GHETTO.JNL");
     },
     5, 0, "GHETTO.JNL"},
};

class PredictedNightTest : public ::testing::TestWithParam<Game> {};

TEST_P(PredictedNightTest, IsWhatTheRealNightThenDoes) {
  const Game& game = GetParam();
  TempDir dir;
  game.write(dir.path());
  // The second moment lies two seconds before the end of a month; with the clock standing still,
  // neither run crosses midnight.
  const std::string moment = std::string(game.label) == "DemoGameAtAnotherMoment"
                                 ? "2031-11-30 23:59:58"
                                 : "2030-05-06 07:08:09";
  const auto before = files(dir.path());
  const ProgramRun check =
      testing::runInDirectory(dir.path().string(), frozen(moment) + " --check --json");
  ASSERT_TRUE(testing::isOneJsonObject(check.out)) << check.out << check.err;
  // Fatal, because a check that changed the game would leave the night below with another starting
  // point, and comparing the two would mean nothing.
  ASSERT_EQ(files(dir.path()), before) << "the check changed a file";
  // The same moment gives the same draws, so check and night can be compared figure by figure.
  const ProgramRun night = testing::runInDirectory(dir.path().string(), frozen(moment));
  EXPECT_EQ(night.exitCode, game.code) << night.err;
  if (game.code == 0) {
    EXPECT_EQ(testing::severityOf(check.out, "night-completes"), "ok") << check.out;
    EXPECT_EQ(predicted(check.out), written(before, files(dir.path()))) << check.out;
  } else {
    EXPECT_EQ(testing::figureOf(check.out, "night-stops", "stopCode"), game.code) << check.out;
    EXPECT_EQ(testing::figureOf(check.out, "night-stops", "stopRecord"), game.record) << check.out;
    EXPECT_NE(night.err.find(game.file), std::string::npos) << night.err;
    // The check names the same stop the night reports.
    const std::string report = night.err.substr(0, night.err.find('\n'));
    EXPECT_NE(check.out.find(report.substr(0, report.size() - 1)), std::string::npos)
        << report << "\n"
        << check.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Games, PredictedNightTest, ::testing::ValuesIn(kGames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PredictedNightTest, AFirstStartForeseesTheNightOfTheStartAfterIt) {
  TempDir dir;
  demo(dir.path());
  fs::remove(dir.path() / "ghettime.dat");
  const std::string moment = "2030-05-06 07:08:09";
  const auto before = files(dir.path());
  const ProgramRun check =
      testing::runInDirectory(dir.path().string(), frozen(moment) + " --check --json");
  EXPECT_EQ(testing::severityOf(check.out, "first-start"), "warning") << check.out;
  EXPECT_EQ(check.exitCode, 1);
  // Without a stamp the first start does not yet run the foreseen night but leaves a stamp; the
  // next start, at the same frozen moment, runs it.
  const ProgramRun first = testing::runInDirectory(dir.path().string(), frozen(moment));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const auto stamped = files(dir.path());
  const ProgramRun second = testing::runInDirectory(dir.path().string(), frozen(moment));
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // Counted from the state after the first start, since the prediction is about the second one.
  auto counts = written(stamped, files(dir.path()));
  EXPECT_EQ(predicted(check.out), counts) << check.out;
  // The first start must have changed something, at the least by writing the stamp.
  EXPECT_NE(before, stamped);
}

}  // namespace
}  // namespace ghetto
