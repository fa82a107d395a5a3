// Starts the real executable several times at once in one game directory, as the nodes of a board
// do just after midnight, over many game directories: each must see exactly one night, with every
// notice written once and a whole player file, and every other start must wait or find the night
// done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

constexpr int kRounds = 24;
constexpr int kStartsAtOnce = 5;
constexpr int kParallelRounds = 8;

const std::string kWaitLine =
    "\x1b[96mAnother start is running maintenance here; waiting for it to end.\n";

// Each notice and promotion below comes whatever the night's draws.
std::vector<PlayerRecord> players() {
  PlayerRecord saver = testing::human("Saver", 3);
  saver.setSafeGold(real6FromText("1000"));
  PlayerRecord employer = testing::human("Sly", 7);
  employer.setThiefDaysLeft(5);
  employer.setHasThief(1);
  PlayerRecord climber = testing::npc("Climber", 8);
  climber.setScore(5000);  // climbs from level 1 to 5 in one night
  return {saver, employer, climber, testing::human("Plain", 9)};
}

void writeGame(const TempDir& game) {
  game.write("ghettime.dat", "0\r\n");
  game.write("data/ghetto.dat", testing::recordBytes(players()));
  game.write("bionews.dat", "");
}

struct Start {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Forks every start first, then lets them all exec at the same moment; each may sleep its own
// delay before it does.
std::vector<Start> startAtOnce(const TempDir& game, const std::vector<int>& delaysMicroseconds) {
  TempDir capture;
  // One round forks at a time, so that no start waiting at its gate holds another round's gate
  // open; the gate closes on exec.
  static std::mutex forking;
  std::unique_lock<std::mutex> forkingRound(forking);
  int gate[2];
  if (::pipe2(gate, O_CLOEXEC) != 0) return {};
  std::vector<pid_t> pids;
  for (std::size_t i = 0; i < delaysMicroseconds.size(); ++i) {
    const std::string out = (capture / ("out" + std::to_string(i))).string();
    const std::string err = (capture / ("err" + std::to_string(i))).string();
    const std::string directory = game.path().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec: the test is multi-threaded.
      ::close(gate[1]);
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (outFd < 0 || errFd < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
      ::dup2(outFd, STDOUT_FILENO);
      ::dup2(errFd, STDERR_FILENO);
      char byte;
      while (::read(gate[0], &byte, 1) < 0) {
      }
      const struct timespec delay { 0, delaysMicroseconds[i] * 1000L };
      ::nanosleep(&delay, nullptr);
      ::execl(GHETTO_EXECUTABLE, GHETTO_EXECUTABLE, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pids.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // every start goes now
  forkingRound.unlock();

  std::vector<Start> starts(pids.size());
  for (std::size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    ::waitpid(pids[i], &status, 0);
    starts[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    starts[i].out = capture.read("out" + std::to_string(i));
    starts[i].err = capture.read("err" + std::to_string(i));
  }
  return starts;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct Round {
  std::vector<Start> starts;
  std::string stamp;
  std::string players;
  bool temporaryLeft = true;
  std::string saverNews;
  std::string employerNews;
  std::string townNews;
};

Round runRound(int round) {
  TempDir game;
  writeGame(game);
  // Half the rounds start together to the microsecond; the others spread over 30 ms.
  std::mt19937 generator(static_cast<unsigned>(round));
  std::uniform_int_distribution<int> spread(0, round % 2 == 0 ? 0 : 30000);
  std::vector<int> delays(kStartsAtOnce);
  for (int& delay : delays) delay = spread(generator);

  Round result;
  result.starts = startAtOnce(game, delays);
  result.stamp = game.read("ghettime.dat");
  result.players = game.read("data/ghetto.dat");
  result.temporaryLeft = game.exists("data/ghetto.$$$");
  result.saverNews = game.read("data/robv3.dat");
  result.employerNews = game.read("data/robv7.dat");
  result.townNews = game.read("bionews.dat");
  return result;
}

TEST(OneNightTest, StartsAtOnceMakeExactlyOneNight) {
  std::vector<Round> rounds(kRounds);
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kParallelRounds; ++w) {
    workers.emplace_back([&] {
      for (int r = next++; r < kRounds; r = next++) rounds[r] = runRound(r);
    });
  }
  for (std::thread& worker : workers) worker.join();

  int waited = 0;
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const Round& round = rounds[r];
    ASSERT_EQ(round.starts.size(), static_cast<std::size_t>(kStartsAtOnce));
    int nights = 0;
    for (const Start& start : round.starts) {
      EXPECT_EQ(start.exitCode, 0) << start.err;
      EXPECT_EQ(start.err, "");
      if (start.out.find("Running maintenance") != std::string::npos) {
        ++nights;
        EXPECT_EQ(start.out.find(kWaitLine), std::string::npos) << "the night's start waited";
      } else {
        // A start that came while the night ran, or after it.
        EXPECT_TRUE(start.out.empty() || start.out == kWaitLine) << start.out;
        waited += start.out == kWaitLine;
      }
    }
    EXPECT_EQ(nights, 1);
    EXPECT_EQ(round.stamp, testing::todayStamp() + "\r\n");
    EXPECT_FALSE(round.temporaryLeft);

    const std::vector<PlayerRecord> after = testing::parseRecords(round.players);
    ASSERT_EQ(round.players.size(), players().size() * PlayerRecord::kSize);
    EXPECT_EQ(after[1].thiefDaysLeft(), 4) << "the thief worked one night";
    EXPECT_EQ(after[2].level(), 5);
    EXPECT_EQ(occurrences(round.saverNews, "THE ROVEDA TREASURY"), 1u);
    EXPECT_EQ(occurrences(round.employerNews, "Your thief transferred"), 1u);
    EXPECT_EQ(occurrences(round.townNews, " was promoted to "), 4u);
  }
  std::cout << kRounds << " rounds of " << kStartsAtOnce << " starts at once: " << waited
            << " starts waited for the night\n";
}

}  // namespace
}  // namespace ghetto
