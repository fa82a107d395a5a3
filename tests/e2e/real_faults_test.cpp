// Real file faults met by the real executable: a file that is a directory, a missing town news
// file, a read-only news file, and a disk that fills up. Each must stop the night with the right
// report and exit code and leave the player file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "data/player_record.hpp"
#include "e2e/due_game.hpp"
#include "platform/unique_fd_posix.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/small_disk.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using testing::plainPlayers;
using testing::readFile;
using testing::risingNpc;
using testing::TempDir;
using testing::thiefEmployer;
using testing::writeGame;

// Checks the report, the exit code and the untouched player file.
void expectStopped(const fs::path& game, const std::string& playerBytes, int code,
                   const std::string& operations, const std::string& file) {
  const testing::ProgramRun run = testing::runNightly(game.string(), GHETTO_EXECUTABLE);
  EXPECT_EQ(run.exitCode, code) << run.err;
  const std::string path = (fs::canonical(game) / file).string();
  const std::regex report("Runtime error " + std::to_string(code) + " at (" + operations + ") " +
                          std::regex_replace(path, std::regex(R"([.$^\\|()\[\]{}*+?])"), R"(\$&)") +
                          "\\.\n");
  EXPECT_TRUE(std::regex_match(run.err, report)) << "report: " << run.err;
  EXPECT_TRUE(readFile(game / "data/ghetto.dat") == playerBytes) << "the player file changed";
}

struct RealFault {
  const char* name;
  std::function<PlayerRecord()> player;
  std::function<void(const fs::path&)> breakGame;
  int code;
  const char* operation;
  const char* file;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RealFault& fault, std::ostream* out) {
  *out << fault.name;
}

class RealFaultTest : public ::testing::TestWithParam<RealFault> {};

TEST_P(RealFaultTest, StopsWithTheReportAndKeepsThePlayerFile) {
  const RealFault& fault = GetParam();
  TempDir game;
  const std::string players =
      testing::recordBytes({fault.player(), testing::human("Bystander", 1)});
  writeGame(game.path(), players);
  fault.breakGame(game.path());
  expectStopped(game.path(), players, fault.code, fault.operation, fault.file);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RealFaultTest,
    ::testing::Values(
        // A directory where the thief's news file is expected: its creation is refused.
        RealFault{"NewsFileIsADirectory", thiefEmployer,
                  [](const fs::path& game) { fs::create_directory(game / "data/robv7.dat"); }, 5,
                  "create", "data/robv7.dat"},
        // The town news file is never created here: a promotion without it stops the night.
        RealFault{"TownNewsMissing", risingNpc,
                  [](const fs::path& game) { fs::remove(game / "bionews.dat"); }, 2, "append",
                  "bionews.dat"},
        RealFault{"TownNewsIsADirectory", risingNpc,
                  [](const fs::path& game) {
                    fs::remove(game / "bionews.dat");
                    fs::create_directory(game / "bionews.dat");
                  },
                  5, "append", "bionews.dat"},
        // A directory in the temporary file's place: nothing can be written, the old file stays.
        RealFault{"TemporaryFileIsADirectory", thiefEmployer,
                  [](const fs::path& game) { fs::create_directory(game / "data/ghetto.$$$"); }, 5,
                  "create", "data/ghetto.$$$"}),
    [](const ::testing::TestParamInfo<RealFault>& info) { return std::string(info.param.name); });

// The journal's name taken from under the night: a directory, in any case, stops a due night
// before its stamp, with the report its creation would give after the pass, so every start says
// so until it is mended and no day is lost; a link or a FIFO there is a leftover, and goes.
struct TakenJournalName {
  const char* name;
  std::function<void(const fs::path&)> take;
  const char* onDisk;  // the name the report gives; nullptr when the night runs
};

void PrintTo(const TakenJournalName& taken, std::ostream* out) {
  *out << taken.name;
}

class TakenJournalNameE2eTest : public ::testing::TestWithParam<TakenJournalName> {};

TEST_P(TakenJournalNameE2eTest, StopsBeforeTheStampOrIsClearedAsALeftover) {
  const TakenJournalName& taken = GetParam();
  TempDir game;
  const std::string players = testing::recordBytes({thiefEmployer()});
  writeGame(game.path(), players);
  taken.take(game.path());
  if (taken.onDisk != nullptr) {
    expectStopped(game.path(), players, 5, "create", taken.onDisk);
    EXPECT_EQ(readFile(game / "ghettime.dat"), "0\r\n") << "the stamp is not written";
    EXPECT_FALSE(fs::exists(game / "data/ghetto.$$$"));
    return;
  }
  const testing::ProgramRun run = testing::runNightly(game.path().string(), GHETTO_EXECUTABLE);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(game / "ghetto.jnl")));
  EXPECT_EQ(readFile(game / "ghettime.dat"), testing::todayStamp() + "\r\n");
  EXPECT_NE(readFile(game / "data/robv7.dat"), "<missing>") << "the night's news landed";
}

INSTANTIATE_TEST_SUITE_P(
    Names, TakenJournalNameE2eTest,
    ::testing::Values(
        TakenJournalName{"ADirectory",
                         [](const fs::path& game) { fs::create_directory(game / "ghetto.jnl"); },
                         "ghetto.jnl"},
        TakenJournalName{"ADirectoryInCapitals",
                         [](const fs::path& game) { fs::create_directory(game / "GHETTO.JNL"); },
                         "GHETTO.JNL"},
        TakenJournalName{"AFifo",
                         [](const fs::path& game) {
                           ASSERT_EQ(::mkfifo((game / "ghetto.jnl").c_str(), 0644), 0);
                         },
                         nullptr},
        TakenJournalName{"ALinkToADirectory",
                         [](const fs::path& game) {
                           fs::create_directory_symlink(game / "data", game / "ghetto.jnl");
                         },
                         nullptr},
        TakenJournalName{
            "ADanglingLink",
            [](const fs::path& game) { fs::create_symlink(game / "nowhere", game / "Ghetto.Jnl"); },
            nullptr}),
    [](const ::testing::TestParamInfo<TakenJournalName>& info) {
      return std::string(info.param.name);
    });

// Root ignores file permissions, so as root the night runs as the unprivileged user instead.
constexpr uid_t kNobody = 65534;

testing::ProgramRun runAsNobody(const fs::path& game, const std::string& executablePath) {
  TempDir capture;
  UniqueFd out(::open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  UniqueFd err(::open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  const char* executable = executablePath.c_str();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out.get(), STDOUT_FILENO);
    dup2(err.get(), STDERR_FILENO);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0 || chdir(game.c_str()) != 0) _exit(126);
    execl(executable, executable, static_cast<char*>(nullptr));
    _exit(127);
  }
  out.reset();
  err.reset();
  int status = 0;
  waitpid(pid, &status, 0);
  testing::ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = capture.read("out");
  run.err = capture.read("err");
  return run;
}

TEST(RealFaultPermissionTest, AReadOnlyNewsFileStopsTheNight) {
  TempDir game;
  const std::string players = testing::recordBytes({thiefEmployer()});
  writeGame(game.path(), players);
  game.write("data/robv7.dat", "old news\r\n");
  fs::permissions(game / "data/robv7.dat",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string report = "Runtime error 5 at append " +
                             (fs::canonical(game.path()) / "data/robv7.dat").string() + ".\n";
  if (geteuid() != 0) {
    expectStopped(game.path(), players, 5, "append", "data/robv7.dat");
  } else {
    // The game directory is handed to the unprivileged user; the news file stays read-only. The
    // program goes with it, since the build directory may be private to root.
    fs::copy_file(GHETTO_EXECUTABLE, game / "ghetto-nightly");
    for (const auto& entry : fs::recursive_directory_iterator(game.path())) {
      ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chown(game.path().c_str(), kNobody, kNobody), 0);
    const testing::ProgramRun run = runAsNobody(game.path(), (game / "ghetto-nightly").string());
    if (run.exitCode == 126) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_EQ(run.err, report);
    EXPECT_TRUE(readFile(game / "data/ghetto.dat") == players) << "the player file changed";
  }
  EXPECT_EQ(game.read("data/robv7.dat"), "old news\r\n");
}

using testing::SmallDisk;

TEST(RealFaultDiskTest, ADiskFullWhileWritingTheTemporaryFileKeepsTheOldPlayerFile) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  // About 40 KB of players on a 64 KB disk: the second copy cannot fit.
  const std::string players = plainPlayers(63);
  writeGame(disk.path(), players);
  expectStopped(disk.path(), players, 101, "write|sync|close", "data/ghetto.$$$");
}

// The night's news waits in memory until the new player file is written, so a full disk stops the
// night there, and no news file is begun.
TEST(RealFaultDiskTest, ADiskFullAtANightWithNewsKeepsEveryFileAsItWas) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string players = testing::recordBytes({thiefEmployer()});
  writeGame(disk.path(), players);
  disk.fill();
  expectStopped(disk.path(), players, 101, "write|sync|close", "data/ghetto.$$$");
  EXPECT_FALSE(fs::exists(disk.path() / "data/robv7.dat"));
  EXPECT_FALSE(fs::exists(disk.path() / "ghetto.jnl"));
}

}  // namespace
}  // namespace ghetto
