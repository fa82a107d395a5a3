// Kills the real executable with SIGKILL at many moments spread over a whole night and checks that
// the player file is always whole: the complete old file or a complete new one, never partial,
// never missing. The start after the kill leaves the night's news all or nothing: with the old
// player file no notice, raid line, town news or wall entry of the night anywhere; with the new
// one every notice exactly once. The next night must then run to its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "support/game_fixture.hpp"
#include "support/temp_dir.hpp"
#include "wall/wall_record.hpp"

namespace ghetto {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;
using testing::TempDir;

// How many kills, and how many game directories are killed at the same time. The program spends
// most of a night asleep in its console pauses, so many runs share the machine well.
constexpr int kKills = 256;
constexpr int kParallel = 32;
constexpr int kRecords = 300;

// ---- The game ----------------------------------------------------------------------------------

// A few hundred varied records. The pauses of the night are kept few (three humans with gold, two
// NPCs, a boss who is dethroned and so is not paid) so that one night takes only a few seconds.
std::vector<PlayerRecord> players() {
  std::vector<PlayerRecord> records;
  for (int i = 0; i < kRecords; ++i) {
    PlayerRecord record = testing::patternedRecord(static_cast<std::uint8_t>(i * 13));
    record.setName("Player " + std::to_string(i));
    record.setKind("HUMAN");
    // Every tenth number is negative, so the wall finds an author now and then.
    record.setPlayerNo(static_cast<std::int16_t>(i % 10 == 9 ? -i : i + 1));
    record.setScore(i * 3);
    record.setKills(i);
    if (i % 7 == 3) {
      record.setThiefDaysLeft(static_cast<std::uint8_t>(1 + i % 9));
      record.setHasThief(1);
    }
    if (i % 11 == 5) {
      record.setHasProstitute(1);
      record.setProstituteNightsLeft(static_cast<std::uint8_t>(1 + i % 8));
    }
    records.push_back(record);
  }
  for (int i : {20, 140, 260}) records[i].setSafeGold(real6FromText(std::to_string(1000 * i)));
  records[150].setIsBoss(1);  // standing 600, below the mark: dethroned
  records[150].setBossDays(40);
  for (int i : {77, 201}) {
    records[i].setKind("NPC");
    records[i].setLevel(1);
    records[i].setScore(5000);  // promoted whatever the draws
  }
  return records;
}

void writeGame(const TempDir& game, const std::string& playerBytes) {
  game.write("ghettime.dat", "0\r\n");
  game.write("data/ghetto.dat", playerBytes);
  game.write("data/boss.dat", "The mark\r\n100000\r\n");
  game.write("data/1line.dat", "`2Kilroy was here\r\n`4Wet paint\r\n`9No ball games\r\n");
  game.write("bionews.dat", "");
  game.write("wall.dat", "");
}

// ---- Running the program -----------------------------------------------------------------------

// Starts the program in the directory with its output thrown away.
pid_t startNightly(const std::string& directory) {
  const char* executable = GHETTO_EXECUTABLE;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the test is multi-threaded.
    const int sink = open("/dev/null", O_WRONLY);
    if (sink < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(sink, STDOUT_FILENO);
    dup2(sink, STDERR_FILENO);
    execl(executable, executable, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit code, or -1 when the program was killed or ran away.
int waitForExit(pid_t pid, Milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(Milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Judging the player file -------------------------------------------------------------------

// Bytes of a record that the night never writes: the game's own, and name and kind.
std::vector<std::pair<int, int>> untouchedRanges() {
  return {{0, 63},    {66, 66},   {68, 70},   {72, 80},   {89, 154},  {161, 164}, {167, 167},
          {172, 173}, {176, 435}, {437, 442}, {444, 486}, {490, 490}, {492, 492}, {501, 501},
          {503, 565}, {579, 587}, {592, 599}, {607, 610}, {612, 613}, {621, 633}};
}

enum class FileState { kOld, kNew, kBroken };

// The old file, or a new one that holds the same records in the same order; otherwise what is
// wrong with it.
FileState judge(const std::string& now, const std::string& old, std::string& why) {
  if (now == old) return FileState::kOld;
  if (now.size() != old.size()) {
    why = "size " + std::to_string(now.size()) + " instead of " + std::to_string(old.size());
    return FileState::kBroken;
  }
  for (std::size_t start = 0; start < old.size(); start += PlayerRecord::kSize) {
    for (const auto& [first, last] : untouchedRanges()) {
      for (int b = first; b <= last; ++b) {
        if (now[start + b] != old[start + b]) {
          why = "record " + std::to_string(start / PlayerRecord::kSize) + " byte " +
                std::to_string(b) + " changed";
          return FileState::kBroken;
        }
      }
    }
  }
  return FileState::kNew;
}

// ---- Judging the news --------------------------------------------------------------------------

// How often each kind of notice stands in each file the night writes besides the player file. The
// draws of a night follow the clock, so the texts differ from run to run; which notices a night
// writes does not, but for the raid (a draw) and the wall (draws too).
using NewsCounts = std::map<std::string, int>;

int occurrences(const std::string& text, const std::string& marker) {
  int count = 0;
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    ++count;
  }
  return count;
}

NewsCounts countNews(const TempDir& game) {
  NewsCounts counts;
  for (const char* directory : {"data", "."}) {
    for (const auto& entry : std::filesystem::directory_iterator(game / directory)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("robv", 0) != 0) continue;
      const std::string text = game.read(std::string(directory) + "/" + name);
      const std::string file = std::string(directory) + "/" + name;
      for (const char* marker : {"TREASURY DEPT", "Your thief transferred",
                                 "Your prostitute recruited", "Bummer pal", "evicted"}) {
        if (const int n = occurrences(text, marker)) counts[file + " " + marker] = n;
      }
      // No notice is ever cut short.
      if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
        counts[file + " ends without its line end"] = 1;
      }
    }
  }
  const std::string town = game.read("bionews.dat");
  if (const int n = occurrences(town, "Roveda Newz")) counts["bionews.dat promotions"] = n;
  if (!town.empty() && town.compare(town.size() - 2, 2, "\r\n") != 0) {
    counts["bionews.dat ends without its line end"] = 1;
  }
  const std::string wall = game.read("wall.dat");
  if (!wall.empty()) counts["wall.dat bytes"] = static_cast<int>(wall.size());
  if (game.exists("ghetto.jnl")) counts["ghetto.jnl left"] = 1;
  return counts;
}

// The counts of the whole night against those of a clean one: the raid's files, if any, each with
// one raid, the wall with at most one entry, everything else the same.
bool isWholeNight(const NewsCounts& counts, const NewsCounts& clean, std::string& why) {
  NewsCounts fixed, cleanFixed;
  for (const auto& [key, n] : counts) {
    if (key.rfind("./robv", 0) == 0) {
      if (n != 1) why += key + " " + std::to_string(n) + " times; ";
    } else if (key == "wall.dat bytes") {
      // The wall starts empty, so a whole night leaves no entry or exactly one.
      if (n != static_cast<int>(WallRecord::kSize)) {
        why += "wall.dat holds " + std::to_string(n) + " bytes; ";
      }
    } else {
      fixed[key] = n;
    }
  }
  for (const auto& [key, n] : clean) {
    if (key.rfind("./robv", 0) != 0 && key != "wall.dat bytes") cleanFixed[key] = n;
  }
  if (fixed != cleanFixed) {
    for (const auto& [key, n] : cleanFixed) {
      const auto found = fixed.find(key);
      const int got = found == fixed.end() ? 0 : found->second;
      if (got != n)
        why += key + " " + std::to_string(got) + " instead of " + std::to_string(n) + "; ";
    }
    for (const auto& [key, n] : fixed) {
      if (!cleanFixed.count(key)) why += key + " " + std::to_string(n) + " unexpected; ";
    }
  }
  return why.empty();
}

struct KillResult {
  Milliseconds at{0};
  bool exitedFirst = false;  // the night was over before the kill
  FileState afterKill = FileState::kBroken;
  bool temporaryLeft = false;
  bool journalLeft = false;
  int recoveryExit = -1;
  FileState afterRecovery = FileState::kBroken;
  NewsCounts news;
  int nextExit = -1;
  FileState afterNext = FileState::kBroken;
  bool temporaryAfterNext = true;
  std::string why;
};

KillResult killOnce(Milliseconds at, const std::string& old, const NewsCounts& clean) {
  KillResult result;
  result.at = at;
  TempDir game;
  writeGame(game, old);

  const auto started = Clock::now();
  const pid_t pid = startNightly(game.path().string());
  std::this_thread::sleep_until(started + at);
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) {
    result.exitedFirst = true;
  } else {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }

  std::string why;
  result.afterKill = judge(game.read("data/ghetto.dat"), old, why);
  if (result.afterKill == FileState::kBroken) result.why = "after the kill: " + why;
  result.temporaryLeft = game.exists("data/ghetto.$$$");
  result.journalLeft = game.exists("ghetto.jnl");

  // A start on the same day: it finishes a night that replaced the player file and throws away
  // the journal of one that did not (or runs the night, when the kill came before the stamp).
  result.recoveryExit = waitForExit(startNightly(game.path().string()), Milliseconds(60000));
  result.afterRecovery = judge(game.read("data/ghetto.dat"), old, why);
  result.news = countNews(game);
  std::string newsWhy;
  if (result.afterRecovery == FileState::kOld && !result.news.empty()) {
    result.why += "the old player file beside news of the night; ";
  } else if (result.afterRecovery == FileState::kNew &&
             !isWholeNight(result.news, clean, newsWhy)) {
    result.why += "the new player file without the whole night's news once: " + newsWhy;
  }

  // The next night, whatever state the kill left.
  game.write("ghettime.dat", "0\r\n");
  result.nextExit = waitForExit(startNightly(game.path().string()), Milliseconds(60000));
  result.afterNext = judge(game.read("data/ghetto.dat"), old, why);
  if (result.afterNext == FileState::kBroken && result.why.empty()) {
    result.why = "after the next night: " + why;
  }
  result.temporaryAfterNext = game.exists("data/ghetto.$$$");
  return result;
}

TEST(CrashSafetyTest, AKilledNightNeverLeavesAPartialOrMissingPlayerFile) {
  const std::string old = testing::recordBytes(players());
  ASSERT_EQ(old.size() % PlayerRecord::kSize, 0u);

  // One clean night shows how long a night takes, and which news a night writes.
  Milliseconds night{0};
  NewsCounts clean;
  {
    TempDir game;
    writeGame(game, old);
    const auto started = Clock::now();
    ASSERT_EQ(waitForExit(startNightly(game.path().string()), Milliseconds(60000)), 0);
    night = std::chrono::duration_cast<Milliseconds>(Clock::now() - started);
    std::string why;
    ASSERT_EQ(judge(game.read("data/ghetto.dat"), old, why), FileState::kNew) << why;
    clean = countNews(game);
    ASSERT_TRUE(isWholeNight(clean, clean, why)) << why;
    ASSERT_GT(clean.size(), 5u) << "the night wrote little news";
  }

  // One kill in each slice of the night, at a random place inside it.
  std::mt19937 generator(20240305);
  std::vector<Milliseconds> moments;
  for (int k = 0; k < kKills; ++k) {
    std::uniform_real_distribution<double> within(k, k + 1.0);
    moments.emplace_back(static_cast<long>(within(generator) * night.count() / kKills));
  }

  std::vector<KillResult> results(moments.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kParallel; ++w) {
    workers.emplace_back([&] {
      for (std::size_t k = next++; k < moments.size(); k = next++) {
        results[k] = killOnce(moments[k], old, clean);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  int oldFiles = 0, newFiles = 0, temporaries = 0, exitedFirst = 0, journals = 0;
  for (const KillResult& result : results) {
    SCOPED_TRACE("killed at " + std::to_string(result.at.count()) + " ms");
    EXPECT_NE(result.afterKill, FileState::kBroken) << result.why;
    EXPECT_EQ(result.recoveryExit, 0);
    EXPECT_NE(result.afterRecovery, FileState::kBroken) << result.why;
    EXPECT_TRUE(result.why.empty()) << result.why;
    EXPECT_EQ(result.nextExit, 0);
    EXPECT_EQ(result.afterNext, FileState::kNew) << result.why;
    EXPECT_FALSE(result.temporaryAfterNext);
    oldFiles += result.afterKill == FileState::kOld;
    newFiles += result.afterKill == FileState::kNew;
    temporaries += result.temporaryLeft;
    exitedFirst += result.exitedFirst;
    journals += result.journalLeft;
  }
  std::cout << kKills << " kills over a night of " << night.count() << " ms, " << kParallel
            << " at a time: the old file " << oldFiles << " times (ghetto.$$$ left " << temporaries
            << " times), the new file " << newFiles << " times, " << exitedFirst
            << " nights over before the kill; the journal of the night's news left " << journals
            << " times\n";
}

}  // namespace
}  // namespace ghetto
