// The night's one move of the new player file over the old one, on the real Windows file system.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <sstream>

#include "doubles/fixed_clock.hpp"
#include "doubles/recording_console.hpp"
#include "doubles/scripted_random.hpp"
#include "pass/program.hpp"
#include "platform/console.hpp"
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

// The game as another node runs it: the player file open for writing, shared with readers and
// writers, until the night has paused closeAfterPauses times (never, for -1).
class GameHoldingConsole final : public Console {
 public:
  GameHoldingConsole(HANDLE game, int closeAfterPauses)
      : game_(game), closeAfter_(closeAfterPauses) {}
  ~GameHoldingConsole() override { closeGame(); }
  void clearScreen() override { shown.clearScreen(); }
  void setColor(int value) override { shown.setColor(value); }
  void write(std::string_view text) override { shown.write(text); }
  void endLine() override { shown.endLine(); }
  void bell() override { shown.bell(); }
  void pause(int milliseconds) override {
    shown.pause(milliseconds);
    if (++pauses_ == closeAfter_) closeGame();
  }
  void closeGame() {
    if (game_ != INVALID_HANDLE_VALUE) CloseHandle(game_);
    game_ = INVALID_HANDLE_VALUE;
  }

  testing::RecordingConsole shown;

 private:
  HANDLE game_;
  int closeAfter_;
  int pauses_ = 0;
};

class WindowsSharingTest : public WindowsNightTest {
 protected:
  HANDLE openForWriting() const {
    return CreateFileW((game / "data/ghetto.dat").c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  int runBesideTheGame(GameHoldingConsole& console) {
    testing::FixedClock clock;
    testing::ScriptedRandom random;
    Services services{console, clock, *files, random};
    return runProgram(services, report);
  }
};

const std::string kWaitLine = "{11}The game is in use; waiting for it to close the player file.\n";

// Before, the night's open was refused with 32: the error screen, exit 0, and the day's night lost.
TEST_F(WindowsSharingTest, ANightWaitsForTheGameToCloseThePlayerFileThenRuns) {
  const HANDLE held = openForWriting();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  GameHoldingConsole console(held, 5);
  EXPECT_EQ(runBesideTheGame(console), 0) << report.str();
  EXPECT_EQ(report.str(), "");
  const std::string& transcript = console.shown.transcript();
  EXPECT_EQ(transcript.substr(0, kWaitLine.size()), kWaitLine);
  EXPECT_EQ(transcript.find("Error opening"), std::string::npos);
  EXPECT_NE(transcript.find("Done!"), std::string::npos);
  EXPECT_NE(game.read("data/ghetto.dat"), players) << "the night's changes";
  EXPECT_NE(game.read("ghettime.dat"), "0\r\n");
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
}

TEST_F(WindowsSharingTest, ANightGivesUpWith75WhenTheGameKeepsThePlayerFileHavingChangedNothing) {
  const HANDLE held = openForWriting();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  GameHoldingConsole console(held, -1);
  EXPECT_EQ(runBesideTheGame(console), 75);
  console.closeGame();
  EXPECT_EQ(report.str(), "Gave up after waiting 300 seconds for another program writing " +
                              inGame("data\\ghetto.dat") + "; nothing was changed.\n");
  EXPECT_EQ(console.shown.transcript().find("{clear}"), std::string::npos);
  EXPECT_EQ(game.read("ghettime.dat"), "0\r\n");
  EXPECT_TRUE(game.read("data/ghetto.dat") == players);
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
}

// A program that only reads a news file and lets others only read it (a file server's client, a
// viewer): the night's open of it for writing is refused as a sharing violation. Before, the
// night stopped there with that error, its stamp written and its day lost; now it gives way, waits
// as for the game and runs once the reader closes the file, or gives up with 75 having changed
// nothing.
class WindowsReaderTest : public WindowsSharingTest {
 protected:
  WindowsReaderTest() {
    PlayerRecord employer = testing::human("Sly", 7);  // the thief's notice goes to robv7.dat
    employer.setThiefDaysLeft(5);
    employer.setHasThief(1);
    game.write("data/ghetto.dat", testing::recordBytes({employer}));
    game.write("data/robv7.dat", "old news\r\n");
  }
  HANDLE openForReadingOnly() const {
    return CreateFileW((game / "data/robv7.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

TEST_F(WindowsReaderTest, ANightWaitsForAReaderOfANewsFileThenRuns) {
  const HANDLE held = openForReadingOnly();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The reader closes the file some pauses into the wait, long after the night's own first pauses.
  GameHoldingConsole console(held, 40);
  EXPECT_EQ(runBesideTheGame(console), 0) << report.str();
  EXPECT_EQ(report.str(), "");
  const std::string& transcript = console.shown.transcript();
  EXPECT_NE(transcript.find(kWaitLine), std::string::npos) << "the night waited";
  EXPECT_NE(transcript.find("Done!"), std::string::npos);
  const std::string news = game.read("data/robv7.dat");
  EXPECT_EQ(news.rfind("old news\r\n", 0), 0u);
  EXPECT_GT(news.size(), std::string("old news\r\n").size()) << "the thief's notice landed";
  EXPECT_NE(game.read("ghettime.dat"), "0\r\n");
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
}

TEST_F(WindowsReaderTest, AReaderThatNeverClosesMakesTheNightGiveUpWith75HavingChangedNothing) {
  const std::string before = game.read("data/ghetto.dat");
  const HANDLE held = openForReadingOnly();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  GameHoldingConsole console(held, -1);
  EXPECT_EQ(runBesideTheGame(console), 75);
  console.closeGame();
  EXPECT_EQ(report.str(), "Gave up after waiting 300 seconds for another program holding " +
                              inGame("data\\robv7.dat") + "; nothing was changed.\n");
  EXPECT_EQ(game.read("ghettime.dat"), "0\r\n");
  EXPECT_TRUE(game.read("data/ghetto.dat") == before);
  EXPECT_EQ(game.read("data/robv7.dat"), "old news\r\n");
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
  EXPECT_FALSE(game.exists("ghetto.jnl"));
}

}  // namespace
}  // namespace ghetto
