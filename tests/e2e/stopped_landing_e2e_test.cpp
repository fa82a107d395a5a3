// The real program stopped at chosen moments after it replaced the player file (before its news
// lands, within the landing, before the journal goes), then the game does what it does between
// two starts (appends, empties, deletes, rewrites through a rename, the directory copied with
// `cp -a` to another place, the player file saved through a rename), then the next start: every
// notice of the night stands once (a notice the game showed and took away counts as shown), after
// the game's bytes, which stay as the game left them, and the start ends 0 with the journal gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commit/night_journal.hpp"
#include "e2e/due_game.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using testing::putFile;
using testing::readFile;
using testing::shellQuoted;
using testing::TempDir;

const std::string kGameLine = "`2The game's own line\r\n";

// The files the night writes news to, one found and one made by the thieves, and the town news.
struct NewsFile {
  const char* path;
  const char* marker;  // stands once at the end of each of the night's blocks
  const char* found;   // nullptr: the night makes it
  bool townNews = false;
};

const std::vector<NewsFile>& newsFiles() {
  static const std::vector<NewsFile> files = {
      {"data/robv7.dat", "more day(s)/night(s).", "`2Old news\r\n"},
      {"data/robv9.dat", "more day(s)/night(s).", nullptr},
      {"bionews.dat", "VreK", "`2Old town news\r\n", true},
  };
  return files;
}

void writeGame(const fs::path& game) {
  PlayerRecord second = testing::thiefEmployer();
  second.setName("Sneak");
  second.setPlayerNo(9);
  testing::writeGame(game,
                     testing::recordBytes({testing::thiefEmployer(), second, testing::risingNpc(),
                                           testing::human("Bystander", 1)}));
  for (const NewsFile& file : newsFiles()) {
    if (file.found) putFile(game, file.path, file.found);
  }
}

int occurrences(const std::string& text, const std::string& marker) {
  int count = 0;
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    ++count;
  }
  return count;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// One start of the program, stopped before change `at` (0: never), its changes logged.
testing::ProgramRun start(const fs::path& game, const fs::path& log, long at = 0,
                          bool torn = false) {
  std::string command = "env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" +
                        shellQuoted(GHETTO_STOP_AT_PRELOAD) +
                        " GHETTO_STOP_LOG=" + shellQuoted(log.string());
  if (at != 0) command += " GHETTO_STOP_AT=" + std::to_string(at);
  if (torn) command += " GHETTO_STOP_TORN=1";
  return testing::runInDirectory(game.string(),
                                 command + " timeout 60 " + shellQuoted(GHETTO_EXECUTABLE));
}

// ---- Where to stop
// -------------------------------------------------------------------------------

struct StopPoint {
  std::string name;
  long at;
  bool torn;
  std::string change = "";  // the change stopped before, as changeAt tells it
};

// A logged change as its call and its path within the game directory, so that the changes of two
// runs in two directories compare.
std::string changeAt(const std::vector<std::string>& log, long number) {
  if (number < 1 || number > static_cast<long>(log.size())) return "";
  std::istringstream fields(log[static_cast<std::size_t>(number) - 1]);
  long at = 0;
  std::string call, path;
  fields >> at >> call >> path;
  const std::size_t game = path.find("/game");
  return call + " " + (game == std::string::npos ? path : path.substr(game));
}

// The moments of a whole night's changes to stop at, found by their calls and paths.
std::vector<StopPoint> stopPoints(const std::vector<std::string>& night) {
  long replaced = 0, erased = 0;
  std::vector<long> newsWrites;
  for (const std::string& line : night) {
    std::istringstream fields(line);
    long number = 0;
    std::string call, path;
    fields >> number >> call >> path;
    if (call == "rename" && path.ends_with("/data/ghetto.dat")) replaced = number;
    if (replaced == 0) continue;
    if (call == "write" && path.find("robv") != std::string::npos) newsWrites.push_back(number);
    if (call == "write" && path.ends_with("/bionews.dat")) newsWrites.push_back(number);
    if (call == "remove" && path.ends_with("/ghetto.jnl")) erased = number;
  }
  EXPECT_NE(replaced, 0) << "the player file was never replaced";
  EXPECT_EQ(newsWrites.size(), newsFiles().size()) << "one landing write a file";
  EXPECT_NE(erased, 0) << "the journal was never erased";
  if (replaced == 0 || erased == 0 || newsWrites.size() < 2) return {};
  std::vector<StopPoint> stops = {
      {"before the landing", replaced + 1, false},
      {"before the second file's write", newsWrites[1], false},
      {"right after the last file's write", newsWrites.back() + 1, false},
      {"before the journal's removal", erased, false},
      {"within the first file's write", newsWrites[0], true},
  };
  for (StopPoint& stop : stops) stop.change = changeAt(night, stop.at);
  return stops;
}

// ---- What the game does next
// ---------------------------------------------------------------------

enum class Game {
  kNothing,
  kAppends,
  kEmpties,
  kDeletes,
  kRewritesThroughARename,
  kMovesTheDirectory,
  kSavesThePlayerFileThroughARename
};

struct Case {
  const char* name;
  Game game;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

bool takesAway(Game game) {
  return game == Game::kEmpties || game == Game::kDeletes || game == Game::kRewritesThroughARename;
}

// Does it to every news file of the night that is there; returns where the game now is.
fs::path play(const fs::path& game, Game what) {
  for (const NewsFile& file : newsFiles()) {
    const fs::path path = game / file.path;
    if (!fs::exists(path)) continue;
    switch (what) {
      case Game::kAppends:
        putFile(game, file.path, readFile(path) + kGameLine);
        break;
      case Game::kEmpties:
        fs::resize_file(path, 0);
        break;
      case Game::kDeletes:
        fs::remove(path);
        break;
      case Game::kRewritesThroughARename:
        putFile(game, std::string(file.path) + ".new", kGameLine);
        fs::rename(game / (std::string(file.path) + ".new"), path);
        break;
      default:
        break;
    }
  }
  if (what == Game::kSavesThePlayerFileThroughARename) {
    putFile(game, "data/ghetto.new", readFile(game / "data/ghetto.dat"));
    fs::rename(game / "data/ghetto.new", game / "data/ghetto.dat");
  }
  if (what == Game::kMovesTheDirectory) {
    const fs::path moved = game.string() + ".moved";
    EXPECT_EQ(
        std::system(
            ("cp -a " + shellQuoted(game.string()) + " " + shellQuoted(moved.string())).c_str()),
        0);
    fs::remove_all(game);
    return moved;
  }
  return game;
}

// ---- One stop, the game, and the next start
// ------------------------------------------------------

std::string judgeOne(const StopPoint& stop, Game what, const std::map<std::string, int>& clean) {
  TempDir place;
  fs::path game = place / "game";
  fs::create_directory(game);
  writeGame(game);
  std::string why;
  (void)start(game, place / "stopped.log", stop.at, stop.torn);
  const std::vector<std::string> changes = lines(readFile(place / "stopped.log"));
  if (static_cast<long>(changes.size()) != stop.at || changeAt(changes, stop.at) != stop.change) {
    return "stopped before change " + std::to_string(changes.size()) + " (" +
           changeAt(changes, static_cast<long>(changes.size())) + "), not before " + stop.change +
           "; ";
  }
  const std::string lastDone = stop.at >= 2 ? changes[static_cast<std::size_t>(stop.at) - 2] : "";

  // What the stop left: the blocks there, and which made files were written but not yet synced.
  std::map<std::string, std::string> shown;
  for (const NewsFile& file : newsFiles()) shown[file.path] = readFile(game / file.path);
  std::map<std::string, bool> writtenNotLanded;
  if (const auto left = parseJournal(readFile(game / "ghetto.jnl"))) {
    for (std::size_t i = 0; i < left->night.entries.size(); ++i) {
      const JournalEntry& entry = left->night.entries[i];
      const std::string path =
          (entry.place == NightPlace::kDataDirectory ? "data/" : "") + entry.name;
      const LandingLog::Noted* noted = left->log.noted(i);
      writtenNotLanded[path] = noted != nullptr && noted->written;
    }
  } else {
    why += "no journal left by the stop; ";
  }

  game = play(game, what);
  std::map<std::string, std::string> gameLeft;
  for (const NewsFile& file : newsFiles()) gameLeft[file.path] = readFile(game / file.path);

  const testing::ProgramRun next = start(game, place / "next.log");
  if (next.exitCode != 0)
    why += "the next start ended " + std::to_string(next.exitCode) + ": " + next.err;
  if (fs::exists(game / "ghetto.jnl")) why += "the journal stayed; ";
  for (const NewsFile& file : newsFiles()) {
    const std::string after = readFile(game / file.path);
    const std::string& before = gameLeft[file.path];
    if (before != "<missing>" && after.compare(0, before.size(), before) != 0) {
      why += std::string(file.path) + ": the game's bytes changed; ";
    }
    const int seen = takesAway(what) ? occurrences(shown[file.path], file.marker) : 0;
    const int landed = occurrences(after, file.marker);
    const int wanted = clean.at(file.path);
    const bool writeNotNoted = lastDone.find(" write ") != std::string::npos &&
                               lastDone.ends_with("/" + std::string(file.path));
    // Taken away between its write and the note of it, or a made file emptied before its write
    // was synced (as empty as a power cut that lost the write leaves it): it lands again.
    const bool landsAgain =
        seen > 0 && !(file.townNews && what == Game::kDeletes) &&
        ((writeNotNoted && takesAway(what)) ||
         (!file.found && what == Game::kEmpties && writtenNotLanded[file.path]));
    // The town news is never made: gone before its news landed, the news is dropped, and said.
    if (file.townNews && what == Game::kDeletes && seen == 0) {
      if (landed != 0 || next.err.find("Dropped last night's news for") == std::string::npos) {
        why += "bionews.dat: " + std::to_string(landed) +
               " landed after its removal, said: " + next.err + "; ";
      }
      continue;
    }
    if (landsAgain ? landed != wanted : seen + landed != wanted) {
      why += std::string(file.path) + ": " + std::to_string(seen) + " shown and " +
             std::to_string(landed) + " landed, of " + std::to_string(wanted) + "; ";
    }
  }
  return why;
}

class StoppedLandingE2eTest : public ::testing::TestWithParam<Case> {};

TEST_P(StoppedLandingE2eTest, EveryNoticeOnceAfterTheGamesBytes) {
  // One whole night gives the changes to stop at and the notices a night writes.
  TempDir place;
  const fs::path game = place / "game";
  fs::create_directory(game);
  writeGame(game);
  ASSERT_EQ(start(game, place / "night.log").exitCode, 0);
  std::map<std::string, int> clean;
  for (const NewsFile& file : newsFiles()) {
    clean[file.path] = occurrences(readFile(game / file.path), file.marker);
    ASSERT_GT(clean[file.path], 0) << file.path << " got no notice";
  }
  const std::vector<StopPoint> stops = stopPoints(lines(readFile(place / "night.log")));
  ASSERT_FALSE(stops.empty());

  // The nights spend most of their time in console pauses, so they run side by side.
  std::vector<std::string> results(stops.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    runs.emplace_back([&, i] { results[i] = judgeOne(stops[i], GetParam().game, clean); });
  }
  for (std::thread& run : runs) run.join();
  for (std::size_t i = 0; i < stops.size(); ++i) {
    EXPECT_EQ(results[i], "") << "stopped " << stops[i].name << " (change " << stops[i].at << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Games, StoppedLandingE2eTest,
    ::testing::Values(Case{"Nothing", Game::kNothing}, Case{"Appends", Game::kAppends},
                      Case{"Empties", Game::kEmpties}, Case{"Deletes", Game::kDeletes},
                      Case{"RewritesThroughARename", Game::kRewritesThroughARename},
                      Case{"MovesTheDirectoryWithCpA", Game::kMovesTheDirectory},
                      Case{"SavesThePlayerFileThroughARename",
                           Game::kSavesThePlayerFileThroughARename}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ghetto
