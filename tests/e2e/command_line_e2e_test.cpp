// The real executable's answers to the arguments a sysop or a board gives it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every file under the directory with its bytes.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = fs::relative(item.path(), dir.path()).string();
    files[name] = item.is_regular_file() ? dir.read(name) : "<directory>";
  }
  return files;
}

testing::ProgramRun runWith(const TempDir& game, const std::string& argument) {
  TempDir capture;
  const std::string command = "cd '" + game.path().string() + "' && '" + GHETTO_EXECUTABLE + "' '" +
                              argument + "' >'" + (capture / "out").string() + "' 2>'" +
                              (capture / "err").string() + "'";
  const int status = std::system(command.c_str());
  testing::ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = capture.read("out");
  run.err = capture.read("err");
  return run;
}

// A game whose night is due.
void writeDemoGame(const TempDir& game) {
  const std::string command =
      "'" + std::string(GHETTO_DEMO_TOOL) + "' '" + game.path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(CommandLineE2eTest, HelpAndVersionPrintAndTouchNothing) {
  TempDir game;
  writeDemoGame(game);
  const auto before = snapshot(game);
  const std::string version = "ghetto-nightly " GHETTO_VERSION "\n";
  for (const std::string argument : {"--help", "-h", "/?", "--version"}) {
    SCOPED_TRACE(argument);
    const auto run = runWith(game, argument);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    if (argument == "--version") {
      EXPECT_EQ(run.out, version);
    } else {
      EXPECT_EQ(run.out.rfind(version + "\nUsage: ", 0), 0u) << run.out;
    }
    EXPECT_EQ(snapshot(game), before);
  }
}

// Written to a device that is always full, the answer fails like any other write: a line on
// standard error and the disk write error, and still no file touched.
TEST(CommandLineE2eTest, AnAnswerToAFullDeviceEndsWith101AndSaysSo) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this machine has no /dev/full";
  TempDir game;
  writeDemoGame(game);
  const auto before = snapshot(game);
  for (const std::string argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    const auto run = testing::runInDirectory(
        game.path().string(),
        "(" + testing::shellQuoted(GHETTO_EXECUTABLE) + " " + argument + " >/dev/full)");
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(run.err, "Runtime error 101 at write standard output.\n");
    EXPECT_EQ(snapshot(game), before);
  }
}

TEST(CommandLineE2eTest, ANodeNumberIsIgnoredAndTheNightRuns) {
  TempDir game;
  writeDemoGame(game);
  const auto run = runWith(game, "3");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Done!"), std::string::npos);
  EXPECT_EQ(game.read("ghettime.dat"), testing::todayStamp() + "\r\n");
}

}  // namespace
}  // namespace ghetto
