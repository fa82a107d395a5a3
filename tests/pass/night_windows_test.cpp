// The night's one move of the new player file over the old one, on the real Windows file system.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <sstream>

#include "doubles/fixed_clock.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "pass/program.hpp"
#include "platform/host.hpp"
#include "support/game_fixture.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

// A due night in a game directory on disk, run with that directory as the current one.
class WindowsNightTest : public ::testing::Test {
 protected:
  WindowsNightTest() {
    game.write("ghettime.dat", "0\r\n");
    game.write("data/ghetto.dat", players);
    saved = std::filesystem::current_path();
    std::filesystem::current_path(game.path());
  }
  ~WindowsNightTest() override { std::filesystem::current_path(saved); }

  int runNight() {
    testing::RecordingConsole console;
    testing::FixedClock clock;
    testing::ScriptedRandom random;
    Services services{console, clock, *files, random};
    return runProgram(services, report);
  }
  // The path as the program names it.
  std::string inGame(const std::string& name) const {
    return files->currentDirectory() + "\\" + name;
  }

  TempDir game;
  std::filesystem::path saved;
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
  const std::string players = testing::recordBytes(
      {testing::human("Ann", 1), testing::human("Bob", 2), testing::npc("Cal", -1)});
  std::ostringstream report;
};

TEST_F(WindowsNightTest, TheNewPlayerFileReplacesTheOld) {
  EXPECT_EQ(runNight(), 0) << report.str();
  EXPECT_EQ(report.str(), "");
  EXPECT_EQ(game.read("data/ghetto.dat").size(), players.size());
  EXPECT_NE(game.read("data/ghetto.dat"), players) << "the night's changes";
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
}

// The game holds the player file open while the night ends: the move is refused, the night stops
// with the report, and the old file stays whole beside the new one.
TEST_F(WindowsNightTest, AReplaceTheGameRefusesStopsTheNightAndKeepsTheOldFile) {
  const HANDLE held = CreateFileW((game / "data/ghetto.dat").c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const int code = runNight();
  CloseHandle(held);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(report.str(), "Runtime error 5 at rename " + inGame("data\\ghetto.$$$") + ".\n");
  EXPECT_TRUE(game.read("data/ghetto.dat") == players) << "the player file changed";
  EXPECT_EQ(game.read("data/ghetto.$$$").size(), players.size());
}

}  // namespace
}  // namespace ghetto
