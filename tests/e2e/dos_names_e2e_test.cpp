// A night in a game directory copied from a DOS board, every name in upper case, against the same
// night in lower case: the screen and every byte of every file must be the same, and no file may
// appear twice in two cases. Both nights run under faketime at the same frozen moment, so the
// program's generator, seeded from the clock, draws the same numbers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <string>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A moment whose draws put graffiti on the wall and send the police to the boss's lounge.
constexpr const char* kFrozenMoment = "2026-03-05 23:11:18";

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Every file under the directory by its path relative to it, with its bytes.
std::map<std::string, std::string> files(const TempDir& dir) {
  std::map<std::string, std::string> found;
  for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
    if (!item.is_regular_file()) continue;
    const std::string name = fs::relative(item.path(), dir.path()).string();
    found[name] = dir.read(name);
  }
  return found;
}

// The demo game, with news files left from earlier nights and a temporary file left by a night
// that was stopped.
void writeGame(const TempDir& game, bool upperCase) {
  const auto name = [&](const std::string& written) {
    return upperCase ? upper(written) : written;
  };
  TempDir made;
  const std::string command =
      "'" + std::string(GHETTO_DEMO_TOOL) + "' '" + (made / "g").string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  fs::create_directory(game / name("data"));
  for (const auto& [path, bytes] : files(made)) game.write(name(path.substr(2)), bytes);
  for (int player = 1; player <= 12; ++player) {
    const std::string news = "robv" + std::to_string(player) + ".dat";
    game.write(name("data/" + news), "`2Older news\r\n");
    game.write(name(news), "`4An older raid\r\n");
  }
  game.write(name("data/ghetto.$$$"), "left by a stopped night");
}

struct FrozenNight {
  int status = -1;
  std::string screen;  // standard output and standard error
};

FrozenNight runFrozen(const TempDir& game) {
  TempDir capture;
  const std::string command = "cd '" + game.path().string() + "' && " +
                              testing::clockSetTo(kFrozenMoment) + "'" + GHETTO_EXECUTABLE +
                              "' >'" + (capture / "out").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, capture.read("out")};
}

TEST(DosNamesE2eTest, AnUpperCaseGameHasTheSameNightAsALowerCaseOne) {
  ASSERT_NE(testing::clockSetTo(kFrozenMoment), "") << "the test needs the clock library";
  TempDir lowerGame, upperGame;
  writeGame(lowerGame, false);
  writeGame(upperGame, true);
  const auto before = files(upperGame);

  auto lowerRun = std::async(std::launch::async, [&] { return runFrozen(lowerGame); });
  const FrozenNight upperNight = runFrozen(upperGame);
  const FrozenNight lowerNight = lowerRun.get();
  ASSERT_EQ(lowerNight.status, 0) << lowerNight.screen;
  ASSERT_EQ(upperNight.status, 0) << upperNight.screen;
  EXPECT_EQ(upperNight.screen, lowerNight.screen);
  EXPECT_NE(lowerNight.screen.find("Done!"), std::string::npos) << lowerNight.screen;

  const auto lowerAfter = files(lowerGame);
  const auto upperAfter = files(upperGame);
  ASSERT_EQ(upperAfter.size(), lowerAfter.size()) << "no name made twice in two cases";
  for (const auto& [name, bytes] : upperAfter) {
    SCOPED_TRACE(name);
    const bool existed = before.count(name) != 0;
    // What existed keeps its name; what the night made takes the program's.
    EXPECT_EQ(name, existed ? upper(name) : lower(name));
    const auto same = lowerAfter.find(lower(name));
    ASSERT_NE(same, lowerAfter.end());
    EXPECT_TRUE(bytes == same->second) << "the bytes differ";
  }
  // The night did its work: the player file is new, the wall and the news grew, the police came.
  EXPECT_TRUE(upperAfter.at("DATA/GHETTO.DAT") != before.at("DATA/GHETTO.DAT"));
  EXPECT_EQ(upperAfter.count("DATA/GHETTO.$$$"), 0u);
  EXPECT_NE(upperAfter.at("WALL.DAT"), before.at("WALL.DAT"));
  EXPECT_NE(upperAfter.at("BIONEWS.DAT"), before.at("BIONEWS.DAT"));
  EXPECT_NE(upperAfter.at("ROBV1.DAT"), before.at("ROBV1.DAT"));
}

}  // namespace
}  // namespace ghetto
