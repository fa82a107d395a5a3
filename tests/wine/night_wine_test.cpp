// Nights of the Windows program under wine beside the Linux program, on copies of the same game
// directory with the clock standing at the same moment: every file and every console byte must
// come out the same, and every refusal with the same code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "data/real6.hpp"
#include "e2e/due_game.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/small_disk.hpp"
#include "support/temp_dir.hpp"
#include "wine/two_hosts.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::TempDir;

using testing::frozenAt;
using testing::windowsAt;
using testing::windowsBuild;
using testing::windowsProgram;

// A moment for nights whose outcome does not hang on the draws.
constexpr const char* kMoment = "2030-05-06 07:08:09";
constexpr uid_t kNobody = 65534;

ProgramRun runWindows(const fs::path& game, const std::string& moment) {
  return testing::runInDirectory(game.string(),
                                 windowsAt(moment) + testing::shellQuoted(windowsProgram()));
}

ProgramRun runLinux(const fs::path& game, const std::string& moment) {
  return testing::runInDirectory(game.string(),
                                 frozenAt(moment) + testing::shellQuoted(GHETTO_EXECUTABLE));
}

struct Nights {
  ProgramRun linux;
  ProgramRun windows;
};

// The same night on both hosts at once, each in its own copy of the game.
Nights runBoth(const fs::path& linuxGame, const fs::path& windowsGame, const std::string& moment) {
  auto windows = std::async(std::launch::async, [&] { return runWindows(windowsGame, moment); });
  ProgramRun linux = runLinux(linuxGame, moment);
  return {linux, windows.get()};
}

// Every file under the directory by its path inside it; a directory as a mark of its own.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).generic_string();
    files[name] = entry.is_directory() ? "<directory>" : testing::readFile(entry.path());
  }
  return files;
}

std::string escapedForRegex(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.$^\\|()\[\]{}*+?])"), R"(\$&)");
}

// The path as the Windows program names it: wine shows the root of the file system as Z:.
std::string windowsPath(const fs::path& path) {
  std::string text = "Z:" + fs::canonical(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

class WineNightTest : public testing::TwoHostsTest {
 protected:
  void expectSameNight(const Nights& nights) {
    EXPECT_EQ(nights.windows.exitCode, nights.linux.exitCode) << nights.windows.err;
    EXPECT_EQ(nights.windows.out, nights.linux.out) << "console bytes";
    EXPECT_EQ(nights.windows.err, nights.linux.err);
    EXPECT_EQ(snapshot(windowsGame.path()), snapshot(linuxGame.path()));
  }
};

TEST_F(WineNightTest, TheDemoToolWritesTheSameGame) {
  const ProgramRun windows = testing::runInDirectory(
      windowsGame.path().string(),
      testing::wineLimit() + testing::wineLoader() + " " +
          testing::shellQuoted((windowsBuild() / "make-demo-game.exe").string()) + " game");
  const ProgramRun linux = testing::runInDirectory(
      linuxGame.path().string(), testing::shellQuoted(GHETTO_DEMO_TOOL) + " game");
  ASSERT_EQ(windows.exitCode, 0) << windows.err;
  ASSERT_EQ(linux.exitCode, 0) << linux.err;
  EXPECT_EQ(snapshot(windowsGame / "game"), snapshot(linuxGame / "game"));
}

// The demo game holds every rule; the raid and the graffiti come on some nights, so the night
// runs at several moments, which between them bring both.
TEST_F(WineNightTest, DemoNightsAreTheSameOnBothHosts) {
  bool raided = false;
  bool graffiti = false;
  for (const char* moment : {"2027-01-01 00:00:01", "2031-07-19 03:17:42"}) {
    SCOPED_TRACE(moment);
    fs::remove_all(linuxGame / "game");
    fs::remove_all(windowsGame / "game");
    ASSERT_EQ(testing::runInDirectory(linuxGame.path().string(),
                                      testing::shellQuoted(GHETTO_DEMO_TOOL) + " game")
                  .exitCode,
              0);
    fs::copy(linuxGame / "game", windowsGame / "game", fs::copy_options::recursive);
    const Nights nights = runBoth(linuxGame / "game", windowsGame / "game", moment);
    EXPECT_EQ(nights.windows.exitCode, 0) << nights.windows.err;
    EXPECT_EQ(nights.windows.out, nights.linux.out) << "console bytes";
    EXPECT_EQ(nights.windows.err, "");
    EXPECT_EQ(snapshot(windowsGame / "game"), snapshot(linuxGame / "game"));
    raided = raided || nights.windows.out.find("raided the lounge") != std::string::npos;
    graffiti = graffiti || fs::file_size(windowsGame / "game/wall.dat") > 0;
  }
  EXPECT_TRUE(raided) << "no night brought the raid";
  EXPECT_TRUE(graffiti) << "no night brought the graffiti";
}

// Safe gold of every size the game meets, from a tiny fraction to beyond the cap, and NPCs whose
// interest is only shown: the interest amounts, the balances and the money texts must come out to
// the bit on both hosts.
TEST_F(WineNightTest, MoneyComesOutToTheBitOnBothHosts) {
  const char* const amounts[] = {
      "1",           "12345",         "617.25",        "0.05",        "2.5",         "999999.5",
      "1000000.5",   "123456789.123", "1099511627776", "47619047619", "49999999999", "50000000000",
      "50000000001", "1e-30",         "-25",           "3e15"};
  std::vector<PlayerRecord> records;
  std::int16_t playerNo = 1;
  for (const char* amount : amounts) {
    PlayerRecord human = testing::human("Saver " + std::to_string(playerNo), playerNo);
    human.setSafeGold(real6FromText(amount));
    records.push_back(human);
    PlayerRecord npc = testing::npc("Hoarder " + std::to_string(playerNo), -playerNo);
    npc.setSafeGold(real6FromText(amount));
    npc.setScore(5000);
    records.push_back(npc);
    ++playerNo;
  }
  writeGames(
      [&](const fs::path& game) { testing::writeGame(game, testing::recordBytes(records)); });
  const Nights nights = runBoth(linuxGame.path(), windowsGame.path(), kMoment);
  EXPECT_EQ(nights.windows.exitCode, 0) << nights.windows.err;
  expectSameNight(nights);
  // And right, not only the same: 12,345 gold becomes 12,962.25.
  const auto after = testing::parseRecords(testing::readFile(windowsGame / "data/ghetto.dat"));
  ASSERT_EQ(after.size(), records.size());
  const std::array<std::uint8_t, 6> balance = {0x8E, 0x00, 0x00, 0x00, 0x89, 0x4A};
  EXPECT_EQ(after[2].safeGold().bytes, balance);
  EXPECT_NE(nights.windows.out.find("[\x1b[93m617\x1b[32m] interest"), std::string::npos);
}

struct Refusal {
  const char* name;
  PlayerRecord (*player)();
  void (*breakGame)(const fs::path&);
  int code;
  const char* operation;
  const char* file;  // inside the game directory, with '/'
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class WineRefusalTest : public WineNightTest, public ::testing::WithParamInterface<Refusal> {};

// Both hosts stop with the same code at the same operation, each naming the file its own way, and
// leave the player file as it was.
TEST_P(WineRefusalTest, StopsLikeTheLinuxProgram) {
  const Refusal& refusal = GetParam();
  const std::string players =
      testing::recordBytes({refusal.player(), testing::human("Bystander", 1)});
  writeGames([&](const fs::path& game) {
    testing::writeGame(game, players);
    refusal.breakGame(game);
  });
  const Nights nights = runBoth(linuxGame.path(), windowsGame.path(), kMoment);
  EXPECT_EQ(nights.linux.exitCode, refusal.code) << nights.linux.err;
  EXPECT_EQ(nights.windows.exitCode, refusal.code) << nights.windows.err;
  std::string file = refusal.file;
  EXPECT_EQ(nights.linux.err, "Runtime error " + std::to_string(refusal.code) + " at " +
                                  refusal.operation + " " +
                                  (fs::canonical(linuxGame.path()) / file).string() + ".\n");
  for (char& c : file) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(nights.windows.err, "Runtime error " + std::to_string(refusal.code) + " at " +
                                    refusal.operation + " " + windowsPath(windowsGame.path()) +
                                    "\\" + file + ".\n");
  EXPECT_EQ(nights.windows.out, nights.linux.out) << "console bytes";
  EXPECT_TRUE(testing::readFile(windowsGame / "data/ghetto.dat") == players)
      << "the player file changed";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WineRefusalTest,
    ::testing::Values(
        Refusal{"TownNewsMissing", testing::risingNpc,
                [](const fs::path& game) { fs::remove(game / "bionews.dat"); }, 2, "append",
                "bionews.dat"},
        Refusal{"NewsFileIsADirectory", testing::thiefEmployer,
                [](const fs::path& game) { fs::create_directory(game / "data/robv7.dat"); }, 5,
                "create", "data/robv7.dat"},
        Refusal{"TemporaryFileIsADirectory", testing::thiefEmployer,
                [](const fs::path& game) { fs::create_directory(game / "data/ghetto.$$$"); }, 5,
                "create", "data/ghetto.$$$"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Ctrl+C while the temporary file is being written (wine turns SIGINT into it; the job control
// keeps the shell from starting the night with interrupts ignored; faketime would take the signal
// itself, timeout hands it on): the night stops with the line and the code a POSIX host gives,
// the old player file whole, no ghetto.$$$ left. The wait for the file is bounded as the night is.
TEST_F(WineNightTest, AnInterruptMidNightKeepsTheOldPlayerFile) {
  const fs::path& game = windowsGame.path();
  std::vector<PlayerRecord> bosses;
  for (std::int16_t playerNo = 1; playerNo <= 3; ++playerNo) {
    bosses.push_back(testing::human("Boss " + std::to_string(playerNo), playerNo));
    bosses.back().setIsBoss(1);  // no boss.dat: two one-second waits each
  }
  const std::string players = testing::recordBytes(bosses);
  testing::writeGame(game, players);
  const ProgramRun run = testing::runInDirectory(
      game.string(), "(set -m; " + testing::wineLimit() + testing::wineLoader() + " " +
                         testing::shellQuoted(windowsProgram()) +
                         " & night=$!; tries=0; while [ ! -e 'data/ghetto.$$$' ] &&"
                         " [ $tries -lt 2400 ]; do sleep 0.05; tries=$((tries + 1)); done;"
                         " kill -INT $night; wait $night)");
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_EQ(run.err, "The night was stopped by signal 2; the player file is as it was.\n");
  EXPECT_TRUE(testing::readFile(game / "data/ghetto.dat") == players) << "the player file changed";
  // Removed while still open, the file goes when the system has closed the ended program's
  // handle, which wine's server does a moment after the process is gone.
  bool removed = false;
  for (int tries = 0; tries < 100 && !removed; ++tries) {
    removed = !fs::exists(game / "data/ghetto.$$$");
    if (!removed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(removed) << "ghetto.$$$ was left";
}

// Root writes read-only files on Linux and under wine alike, so as root the night runs as the
// unprivileged user, with a wine prefix of its own (scripts/test-windows makes it).
TEST_F(WineNightTest, AReadOnlyNewsFileStopsTheNightWithFive) {
  const fs::path& game = windowsGame.path();
  const std::string players = testing::recordBytes({testing::thiefEmployer()});
  testing::writeGame(game, players);
  std::ofstream(game / "data/robv7.dat", std::ios::binary) << "old news\r\n";
  fs::permissions(game / "data/robv7.dat",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string command = windowsAt(kMoment) + testing::shellQuoted(windowsProgram());
  if (::geteuid() == 0) {
    const char* prefix = std::getenv("GHETTO_WINE_NOBODY_PREFIX");
    if (prefix == nullptr) GTEST_SKIP() << "no wine prefix of the unprivileged user";
    fs::copy_file(windowsProgram(), game / "ghetto-nightly.exe");
    fs::copy(testing::frozenClockDir(), game / "frozen-clock", fs::copy_options::recursive);
    ASSERT_EQ(::chown(game.c_str(), kNobody, kNobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
      ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" +
              testing::shellQuoted(prefix) + " WINEPREFIX=" + testing::shellQuoted(prefix) + " " +
              windowsAt(kMoment, (game / "frozen-clock").string()) + "./ghetto-nightly.exe";
  }
  const ProgramRun run = testing::runInDirectory(game.string(), command);
  EXPECT_EQ(run.exitCode, 5) << run.err;
  EXPECT_EQ(run.err, "Runtime error 5 at append " + windowsPath(game) + "\\data\\robv7.dat.\n");
  EXPECT_TRUE(testing::readFile(game / "data/ghetto.dat") == players) << "the player file changed";
  EXPECT_EQ(testing::readFile(game / "data/robv7.dat"), "old news\r\n");
}

// A disk that fills up while the temporary file is written, or before a night with news: 101, and
// the old player file stays. The news waits in memory for the new player file, so the full disk
// shows on the temporary file, and no news file is begun.
TEST_F(WineNightTest, AFullDiskStopsTheNightWith101) {
  struct Case {
    const char* name;
    std::string players;
    bool fillFirst;
    const char* operations;
    const char* file;
  };
  // About 40 KB of players on a 64 KB disk: the second copy cannot fit.
  const Case cases[] = {
      {"TemporaryFile", testing::plainPlayers(63), false, "write|sync|close", "data\\ghetto.$$$"},
      // wine keeps a new file's DOS attributes beside it, so on a full disk the creation fails.
      {"NightWithNews", testing::recordBytes({testing::thiefEmployer()}), true,
       "create|write|sync|close", "data\\ghetto.$$$"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    testing::writeGame(disk.path(), c.players);
    if (c.fillFirst) disk.fill();
    const ProgramRun run = runWindows(disk.path(), kMoment);
    EXPECT_EQ(run.exitCode, 101) << run.err;
    const std::regex report("Runtime error 101 at (" + std::string(c.operations) + ") " +
                            escapedForRegex(windowsPath(disk.path()) + "\\" + c.file) + "\\.\n");
    EXPECT_TRUE(std::regex_match(run.err, report)) << run.err;
    EXPECT_TRUE(testing::readFile(disk.path() / "data/ghetto.dat") == c.players)
        << "the player file changed";
    EXPECT_FALSE(std::filesystem::exists(disk.path() / "data/robv7.dat"));
    EXPECT_FALSE(std::filesystem::exists(disk.path() / "ghetto.jnl"));
  }
}

}  // namespace
}  // namespace ghetto
