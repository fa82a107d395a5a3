// ghetto-nightly.exe --check under wine beside the Linux program's check, on copies of the same
// game with the clock standing at the same moment: the same outcome and figures, nothing changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "e2e/check_json.hpp"
#include "e2e/due_game.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "wine/two_hosts.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::TempDir;

// A check never waits: two minutes are far more than one takes.
std::string frozenAt(const std::string& moment) {
  return testing::frozenAt(moment, "timeout 120 ");
}

// Maps each path below the directory to its bytes and last write time, so comparing two snapshots
// shows an added, removed or altered file, and also one rewritten with the same bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).generic_string();
    // A directory gets a fixed mark with no time. The times make a snapshot comparable only with
    // another of the same directory, since two copies of a game may be written at different
    // moments.
    files[name] =
        entry.is_directory()
            ? "<directory>"
            : testing::readFile(entry.path()) + " " +
                  std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
  }
  return files;
}

struct Checks {
  ProgramRun linux;
  ProgramRun windows;
};

// Runs the two checks one after the other, each in its own game directory. Both commands take the
// one moment, so a figure that depends on the time cannot differ because of the clock.
Checks checkBoth(const fs::path& linuxGame, const fs::path& windowsGame) {
  const std::string moment = "2030-05-06 07:08:09";
  Checks checks;
  checks.linux = testing::runInDirectory(
      linuxGame.string(),
      frozenAt(moment) + testing::shellQuoted(GHETTO_EXECUTABLE) + " --check --json");
  checks.windows = testing::runInDirectory(windowsGame.string(),
                                           testing::windowsAt(moment) +
                                               testing::shellQuoted(testing::windowsProgram()) +
                                               " --check --json");
  return checks;
}

using WineCheckTest = testing::TwoHostsTest;

TEST_F(WineCheckTest, TheDemoGameIsForeseenAlikeAndLeftAsItWas) {
  writeGames([](const fs::path& game) {
    const std::string command = testing::shellQuoted(GHETTO_DEMO_TOOL) + " " +
                                testing::shellQuoted(game.string()) + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  });
  // Taken once the game is fully written and before either check starts, so that whatever differs
  // afterwards came from the checks.
  const auto before = snapshot(windowsGame.path());
  const Checks checks = checkBoth(linuxGame.path(), windowsGame.path());
  EXPECT_EQ(snapshot(windowsGame.path()), before);
  // The checks below read severities and figures out of this text, so the test ends here, showing
  // both output streams, if it is not one JSON object.
  ASSERT_TRUE(testing::isOneJsonObject(checks.windows.out))
      << checks.windows.out << checks.windows.err;
  EXPECT_EQ(checks.windows.exitCode, checks.linux.exitCode) << checks.windows.out;
  // Fixed expectations beside the comparisons: two hosts that were wrong in the same way would
  // still agree with each other.
  EXPECT_EQ(testing::severityOf(checks.windows.out, "night-completes"), "ok");
  EXPECT_EQ(testing::severityOf(checks.windows.out, "lock-not-checked"), "ok");
  // Each pair holds a finding's id and the name of the figure to read from it.
  const std::pair<const char*, const char*> figures[] = {
      {"night-records", "changed"},       {"night-interest", "interestPlayers"},
      {"night-promotions", "promotions"}, {"night-notices", "noticeLines"},
      {"night-raids", "raids"},           {"night-town-news", "townNewsLines"},
      {"night-wall", "wallEntries"},      {"night-thieves", "thieves"}};
  for (const auto& [id, name] : figures) {
    EXPECT_EQ(testing::figureOf(checks.windows.out, id, name),
              testing::figureOf(checks.linux.out, id, name))
        << id << " " << name;
  }
}

TEST_F(WineCheckTest, AStopIsForeseenAlike) {
  writeGames([](const fs::path& game) {
    // The human is record 1 and the rising NPC record 2, which is the stopRecord expected below.
    testing::writeGame(game, testing::recordBytes({testing::human("A", 1), testing::risingNpc()}));
    // Without this file the night of a rising NPC stops with code 2 at the append, as the refusal
    // case TownNewsMissing shows; the check has to report that same code beforehand.
    fs::remove(game / "bionews.dat");
    testing::putFile(game, "data/ghetto.$$$", "left");
  });
  const auto before = snapshot(windowsGame.path());
  const Checks checks = checkBoth(linuxGame.path(), windowsGame.path());
  // The snapshot includes the leftover ghetto.$$$, so the check may report that file but not clear
  // it away.
  EXPECT_EQ(snapshot(windowsGame.path()), before);
  EXPECT_EQ(checks.windows.exitCode, 2) << checks.windows.out << checks.windows.err;
  EXPECT_EQ(testing::figureOf(checks.windows.out, "night-stops", "stopCode"), 2)
      << checks.windows.out;
  EXPECT_EQ(testing::figureOf(checks.windows.out, "night-stops", "stopRecord"), 2);
  EXPECT_EQ(testing::severityOf(checks.windows.out, "town-news-missing"), "stop");
  // The leftover counts only as a warning, while the missing town news is a stop.
  EXPECT_EQ(testing::severityOf(checks.windows.out, "leftover-temporary"), "warning");
}

}  // namespace
}  // namespace ghetto
