// The real program over nights with tens of thousands of notices, its console's waits taken away:
// the night's news goes to the journal as the pass makes it, so the program lives within an
// address space far smaller than that news, and a night killed anywhere (while its journal grows,
// while it lands) leaves, after the next start, every notice once with the new player file and
// none with the old.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace ghetto {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;
using testing::TempDir;

// Players share a number a news file, so each file gets kNoticesAFile treasury notices; every
// kNpcEvery-th record is an NPC that climbs, for the town news.
constexpr int kNoticesAFile = 25;
constexpr int kNpcEvery = 25;

std::string players(int records) {
  const int numbers = records / kNoticesAFile;
  std::vector<PlayerRecord> all;
  all.reserve(static_cast<std::size_t>(records));
  for (int i = 0; i < records; ++i) {
    if (i % kNpcEvery == kNpcEvery - 1) {
      PlayerRecord climber =
          testing::npc("Climber " + std::to_string(i), static_cast<std::int16_t>(-1 - i % 500));
      climber.setScore(5000);  // promoted whatever the draws
      all.push_back(climber);
      continue;
    }
    PlayerRecord saver =
        testing::human("Saver " + std::to_string(i), static_cast<std::int16_t>(1 + i % numbers));
    saver.setSafeGold(real6FromText("1000"));
    all.push_back(saver);
  }
  return testing::recordBytes(all);
}

// Files the test writes are open in this process for a moment, and a child forked meanwhile would
// hold them open for writing as long as it runs (the next start would see the game writing its
// player file): no fork while a game is written.
std::mutex& forks() {
  static std::mutex forks;
  return forks;
}

void writeGame(const TempDir& game, const std::string& playerBytes) {
  const std::lock_guard<std::mutex> noFork(forks());
  game.write("ghettime.dat", "0\r\n");
  game.write("data/ghetto.dat", playerBytes);
  game.write("bionews.dat", "");
  game.write("wall.dat", "");
}

// Starts the program in the directory, its waits taken away, its output thrown away and its error
// stream kept in err; with an address space of at most limit bytes when limit is not 0.
pid_t startNightly(const TempDir& game, rlim_t limit = 0) {
  const char* executable = GHETTO_EXECUTABLE;
  static const std::string preload = std::string("LD_PRELOAD=") + GHETTO_NO_PAUSES_PRELOAD;
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable)
    environment.push_back(*variable);
  environment.push_back(const_cast<char*>(preload.c_str()));
  // The sanitizers' runtime must come first among the libraries, which the preload breaks; the
  // check is switched off, the runtime still runs.
  static const std::string order = "ASAN_OPTIONS=verify_asan_link_order=0";
  environment.push_back(const_cast<char*>(order.c_str()));
  environment.push_back(nullptr);
  const std::string errors = (game / "err").string();
  const std::lock_guard<std::mutex> noFork(forks());
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the test may be multi-threaded.
    const int sink = open("/dev/null", O_WRONLY);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (sink < 0 || err < 0 || chdir(game.path().c_str()) != 0) _exit(126);
    dup2(sink, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (limit != 0) {
      const rlimit space{limit, limit};
      if (setrlimit(RLIMIT_AS, &space) != 0) _exit(125);
    }
    execve(executable,
           const_cast<char* const*>(std::vector<const char*>{executable, nullptr}.data()),
           environment.data());
    _exit(127);
  }
  return pid;
}

// The exit code, or -1 when the program was killed or ran away.
int waitForExit(pid_t pid, Milliseconds limit = Milliseconds(120000)) {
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

int occurrences(const std::string& text, const std::string& marker) {
  int count = 0;
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    ++count;
  }
  return count;
}

// What the night's news came to: the news files, the notices in all of them, the files whose
// count is not kNoticesAFile, the town news's promotions, and whether a file ends cut short.
struct News {
  int files = 0;
  int notices = 0;
  int uneven = 0;
  int promotions = 0;
  bool cutShort = false;
};

News newsOf(const TempDir& game) {
  News news;
  for (const auto& entry : std::filesystem::directory_iterator(game / "data")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("robv", 0) != 0) continue;
    const std::string text = game.read("data/" + name);
    const int notices = occurrences(text, "TREASURY DEPT");
    ++news.files;
    news.notices += notices;
    news.uneven += notices != kNoticesAFile;
    news.cutShort |= text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0;
  }
  const std::string town = game.read("bionews.dat");
  news.promotions = occurrences(town, "Roveda Newz");
  news.cutShort |= !town.empty() && town.compare(town.size() - 2, 2, "\r\n") != 0;
  return news;
}

// Fifty thousand notices, some five MB of news, in an address space of 16 MiB, the program's code
// and libraries included: held until the landing, the news alone would not fit.
TEST(ManyNoticesE2eTest, ANightOfManyNoticesLivesWithinASmallAddressSpace) {
  if (testing::underAddressSanitizer())
    GTEST_SKIP() << "the sanitizers' runtime reserves terabytes of addresses";
  constexpr int kRecords = 50000;
  TempDir game;
  writeGame(game, players(kRecords));
  ASSERT_EQ(waitForExit(startNightly(game, 16 << 20)), 0) << game.read("err");
  EXPECT_EQ(game.read("err"), "");
  EXPECT_FALSE(game.exists("ghetto.jnl"));
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
  const News news = newsOf(game);
  const int npcs = kRecords / kNpcEvery;
  EXPECT_EQ(news.notices, kRecords - npcs);
  EXPECT_EQ(news.uneven, 0) << "of " << news.files << " news files";
  EXPECT_GE(news.promotions, npcs);
  EXPECT_FALSE(news.cutShort);
}

// Killed at moments spread over the whole night (the pass putting news in its journal, the
// replace, the landing), then started again: the new player file with every notice once, or the
// old one with none.
TEST(ManyNoticesE2eTest, AKilledNightOfManyNoticesLandsEveryNoticeOnceOrNone) {
  constexpr int kRecords = 20000;
  constexpr int kKills = 24;
  constexpr int kParallel = 6;
  const std::string old = players(kRecords);
  Milliseconds night{0};
  News clean;
  {
    TempDir game;
    writeGame(game, old);
    const auto started = Clock::now();
    ASSERT_EQ(waitForExit(startNightly(game)), 0) << game.read("err");
    night = std::chrono::duration_cast<Milliseconds>(Clock::now() - started);
    clean = newsOf(game);
    ASSERT_EQ(clean.notices, kRecords - kRecords / kNpcEvery);
    ASSERT_EQ(clean.uneven, 0);
  }
  std::vector<std::string> failures(kKills);
  std::atomic<int> next{0};
  std::atomic<int> replacedAtTheKill{0};
  std::atomic<int> journalsAtTheKill{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kParallel; ++w) {
    workers.emplace_back([&] {
      for (int k = next++; k < kKills; k = next++) {
        const Milliseconds at(static_cast<long>((k + 0.5) * night.count() / kKills));
        TempDir game;
        writeGame(game, old);
        const auto started = Clock::now();
        const pid_t pid = startNightly(game);
        std::this_thread::sleep_until(started + at);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        replacedAtTheKill += game.read("data/ghetto.dat") != old;
        journalsAtTheKill += game.exists("ghetto.jnl");
        const int recovery = waitForExit(startNightly(game));
        const bool replaced = game.read("data/ghetto.dat") != old;
        const News news = newsOf(game);
        std::string& why = failures[static_cast<std::size_t>(k)];
        if (recovery != 0) why += "the next start ended " + std::to_string(recovery) + "; ";
        if (game.exists("ghetto.jnl")) why += "the journal stayed; ";
        if (news.cutShort) why += "a file ends cut short; ";
        if (replaced && (news.notices != clean.notices || news.uneven != 0 ||
                         news.promotions != clean.promotions)) {
          why += "the new player file with " + std::to_string(news.notices) + " notices in " +
                 std::to_string(news.files) + " files (" + std::to_string(news.uneven) +
                 " uneven) and " + std::to_string(news.promotions) + " promotions; ";
        }
        if (!replaced && (news.files != 0 || news.promotions != 0))
          why += "the old player file beside news of the night; ";
        if (!why.empty()) why = "killed at " + std::to_string(at.count()) + " ms: " + why;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::string& why : failures) EXPECT_EQ(why, "");
  std::cout << kKills << " kills over a night of " << night.count() << " ms: the player file "
            << "replaced at " << replacedAtTheKill << ", a journal there at " << journalsAtTheKill
            << "\n";
}

}  // namespace
}  // namespace ghetto
