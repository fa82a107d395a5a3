// The real executable in the surroundings a board, cron or a shared game directory give it:
// closed standard streams, links and FIFOs planted under the game's file names, a player file
// owned by the game, signals. Every run has a time limit, so a night that hangs fails the test
// instead of holding the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "e2e/due_game.hpp"
#include "platform/unique_fd_posix.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::readFile;
using testing::risingNpc;
using testing::TempDir;
using testing::thiefEmployer;

// ---- Running the program -------------------------------------------------------------------

struct OpenStreams {
  bool in = true;
  bool out = true;
  bool err = true;
};

struct Ended {
  bool timedOut = false;
  int exitCode = -1;  // -1 when ended by a signal
  std::string out;
  std::string err;
};

// One run of the real program in a game directory, started at construction. Streams left open
// go to /dev/null (input) and to capture files (output, error); the others are closed.
class Night {
 public:
  explicit Night(const fs::path& game, OpenStreams open = {}) {
    const UniqueFd out(::open((capture_ / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const UniqueFd err(::open((capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const UniqueFd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    pid_ = ::fork();
    if (pid_ == 0) {
      // The program's own handling of signals is under test: start it with the defaults.
      for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM})
        ::signal(signal, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      const int sources[] = {in.get(), out.get(), err.get()};
      const bool keep[] = {open.in, open.out, open.err};
      for (int fd = 0; fd <= 2; ++fd) {
        if (keep[fd]) {
          ::dup2(sources[fd], fd);
        } else {
          ::close(fd);
        }
      }
      if (::chdir(game.c_str()) != 0) ::_exit(126);
      ::execl(GHETTO_EXECUTABLE, GHETTO_EXECUTABLE, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Night() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Night(const Night&) = delete;
  Night& operator=(const Night&) = delete;

  // Waits until the condition holds; false when the time ran out or the program ended first.
  bool waitUntil(const std::function<bool()>& condition, seconds limit = seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
        return condition();
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }

  // Never once the program is reaped: its number may belong to another process by then.
  void signal(int number) const {
    if (!reaped_) ::kill(pid_, number);
  }
  std::string outSoFar() const { return readFile(capture_ / "out"); }

  Ended finish(seconds limit = seconds(30)) {
    Ended ended;
    if (!reaped_ && !waitUntil([] { return false; }, limit) && !reaped_) {
      ended.timedOut = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      reaped_ = true;
    }
    if (WIFEXITED(status_)) ended.exitCode = WEXITSTATUS(status_);
    ended.out = readFile(capture_ / "out");
    ended.err = readFile(capture_ / "err");
    return ended;
  }

 private:
  TempDir capture_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

Ended runNight(const fs::path& game, OpenStreams open = {}) {
  return Night(game, open).finish();
}

// ---- Games ---------------------------------------------------------------------------------

// Keeps the title without a boss.dat: two one-second waits per record.
PlayerRecord reigningBoss(std::int16_t playerNo) {
  PlayerRecord record = testing::human("Boss " + std::to_string(playerNo), playerNo);
  record.setIsBoss(1);
  return record;
}

std::vector<PlayerRecord> plainPlayers(int count) {
  std::vector<PlayerRecord> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(testing::human("Plain " + std::to_string(i), static_cast<std::int16_t>(i)));
  }
  return records;
}

// A due night over these players; the player file's bytes.
std::string writeGame(const fs::path& game, const std::vector<PlayerRecord>& players) {
  const std::string bytes = testing::recordBytes(players);
  testing::writeGame(game, bytes);
  return bytes;
}

std::string reportFor(const fs::path& game, int code, const std::string& operation,
                      const std::string& file) {
  return "Runtime error " + std::to_string(code) + " at " + operation + " " +
         (fs::canonical(game) / file).string() + ".\n";
}

std::string stamped() {
  return testing::todayStamp() + "\r\n";
}

// The night went through: every record back once, in its place, and nothing else in the files
// (console text in particular).
void expectNightDone(const fs::path& game, const std::vector<PlayerRecord>& before,
                     const Ended& ended) {
  ASSERT_FALSE(ended.timedOut) << "the night hung";
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  const std::string bytes = readFile(game / "data/ghetto.dat");
  const auto after = testing::parseRecords(bytes);
  ASSERT_EQ(bytes.size(), before.size() * PlayerRecord::kSize);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].name(), before[i].name()) << "record " << i;
    EXPECT_EQ(after[i].playerNo(), before[i].playerNo()) << "record " << i;
  }
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());
  EXPECT_FALSE(fs::exists(fs::symlink_status(game / "data/ghetto.$$$")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(game / "ghetto.jnl")));
}

// The night stopped with the report; the player file is the old one, byte for byte.
void expectStopped(const fs::path& game, const std::string& oldPlayers, const Ended& ended,
                   int code, const std::string& operation, const std::string& file) {
  ASSERT_FALSE(ended.timedOut) << "the night hung";
  EXPECT_EQ(ended.exitCode, code) << ended.err;
  EXPECT_EQ(ended.err, reportFor(game, code, operation, file));
  EXPECT_TRUE(readFile(game / "data/ghetto.dat") == oldPlayers) << "the player file changed";
}

// ---- Closed standard streams ---------------------------------------------------------------

struct ClosedStreams {
  const char* name;
  OpenStreams open;
};

void PrintTo(const ClosedStreams& c, std::ostream* out) {
  *out << c.name;
}

const ClosedStreams kClosedStreams[] = {{"Input", {false, true, true}},
                                        {"Output", {true, false, true}},
                                        {"Error", {true, true, false}},
                                        {"All", {false, false, false}}};

std::string streamsName(const ::testing::TestParamInfo<ClosedStreams>& info) {
  return info.param.name;
}

class ClosedStreamsTest : public ::testing::TestWithParam<ClosedStreams> {};

// A few hundred records with console lines among them (the treasury's), so that a game file
// taking a stream's place would get console text while it is open.
TEST_P(ClosedStreamsTest, ACompletingNightWritesOnlyItsOwnFiles) {
  TempDir game;
  auto players = plainPlayers(300);
  for (int i : {50, 150, 250}) players[i].setSafeGold(real6FromText("1000"));
  writeGame(game.path(), players);
  const Ended ended = runNight(game.path(), GetParam().open);
  expectNightDone(game.path(), players, ended);
  if (GetParam().open.err) {
    EXPECT_EQ(ended.err, "");
  }
  if (GetParam().open.out) {
    EXPECT_NE(ended.out.find("Running maintenance on"), std::string::npos);
  }
}

TEST_P(ClosedStreamsTest, ANightStoppedAtAPromotionKeepsTheOldPlayerFile) {
  TempDir game;
  std::vector<PlayerRecord> players = plainPlayers(300);
  players[150] = risingNpc();
  const std::string old = writeGame(game.path(), players);
  fs::remove(game / "bionews.dat");
  const Ended ended = runNight(game.path(), GetParam().open);
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 2);
  if (GetParam().open.err) {
    EXPECT_EQ(ended.err, reportFor(game.path(), 2, "append", "bionews.dat"));
  }
  EXPECT_TRUE(readFile(game / "data/ghetto.dat") == old) << "the player file changed";
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());
  EXPECT_FALSE(fs::exists(game / "bionews.dat"));
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreamsTest, ::testing::ValuesIn(kClosedStreams),
                         streamsName);

// ---- Entries planted under the game's file names ----------------------------------------

enum class Plant {
  kLink,          // a symbolic link to a file outside the game directory
  kDanglingLink,  // a symbolic link to a name outside it where nothing is yet
  kFifo,          // a FIFO, which would hold any open that waits on it
};

void PrintTo(Plant plant, std::ostream* out) {
  *out << (plant == Plant::kLink           ? "link"
           : plant == Plant::kDanglingLink ? "dangling link"
                                           : "FIFO");
}

struct Planted {
  const char* name;
  PlayerRecord (*player)();
  const char* file;
  Plant plant;
  int code;  // 0: the night completes
  const char* operation;
};

void PrintTo(const Planted& c, std::ostream* out) {
  *out << c.name;
}

class PlantedTest : public ::testing::TestWithParam<Planted> {};

// Anyone who may write the game directory can plant these, and boards often run the night as
// root; the same holds for any user, so the test runs as whoever runs the suite. The night never
// writes through a link nor waits on a FIFO: it completes, or stops with the report and the old
// player file, leaving the planted entry as it was.
TEST_P(PlantedTest, NothingIsWrittenThroughItAndNothingWaitsOnIt) {
  const Planted& c = GetParam();
  TempDir game;
  TempDir elsewhere;
  const std::vector<PlayerRecord> players = {c.player(), testing::human("Bystander", 1)};
  const std::string old = writeGame(game.path(), players);
  const fs::path target = elsewhere / "precious";
  const fs::path planted = game / c.file;
  fs::remove(planted);
  if (c.plant == Plant::kFifo) {
    ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
  } else {
    if (c.plant == Plant::kLink) elsewhere.write("precious", "precious bytes\r\n");
    fs::create_symlink(target, planted);
  }

  const Ended ended = runNight(game.path());
  if (c.code == 0) {
    expectNightDone(game.path(), players, ended);
  } else {
    expectStopped(game.path(), old, ended, c.code, c.operation, c.file);
    EXPECT_EQ(fs::symlink_status(planted).type(),
              c.plant == Plant::kFifo ? fs::file_type::fifo : fs::file_type::symlink);
  }
  EXPECT_EQ(readFile(target), c.plant == Plant::kLink ? "precious bytes\r\n" : "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PlantedTest,
    ::testing::Values(
        // Whatever has the temporary file's name is removed, and a fresh file made.
        Planted{"TemporaryFileLink", thiefEmployer, "data/ghetto.$$$", Plant::kLink, 0, ""},
        Planted{"TemporaryFileDanglingLink", thiefEmployer, "data/ghetto.$$$", Plant::kDanglingLink,
                0, ""},
        Planted{"TemporaryFileFifo", thiefEmployer, "data/ghetto.$$$", Plant::kFifo, 0, ""},
        // So is whatever has the journal's name: it is no journal of a night.
        Planted{"JournalLink", thiefEmployer, "ghetto.jnl", Plant::kLink, 0, ""},
        Planted{"JournalDanglingLink", thiefEmployer, "ghetto.jnl", Plant::kDanglingLink, 0, ""},
        Planted{"JournalFifo", thiefEmployer, "ghetto.jnl", Plant::kFifo, 0, ""},
        Planted{"DayStampLink", thiefEmployer, "ghettime.dat", Plant::kLink, 5, "create"},
        Planted{"DayStampFifo", thiefEmployer, "ghettime.dat", Plant::kFifo, 5, "open"},
        Planted{"TownNewsLink", risingNpc, "bionews.dat", Plant::kLink, 5, "append"},
        Planted{"TownNewsFifo", risingNpc, "bionews.dat", Plant::kFifo, 5, "append"},
        Planted{"PersonalNewsLink", thiefEmployer, "data/robv7.dat", Plant::kLink, 5, "append"},
        // A link to nowhere would otherwise create its target.
        Planted{"PersonalNewsDanglingLink", thiefEmployer, "data/robv7.dat", Plant::kDanglingLink,
                5, "create"},
        Planted{"PersonalNewsFifo", thiefEmployer, "data/robv7.dat", Plant::kFifo, 5, "append"},
        // A boss mark that cannot be opened is skipped.
        Planted{"BossMarkFifo", thiefEmployer, "data/boss.dat", Plant::kFifo, 0, ""}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

TEST(LinkedDirectoryTest, LinksAmongTheDirectoriesOfThePathAreFollowed) {
  TempDir game;
  TempDir otherDisk;
  const std::vector<PlayerRecord> players = {thiefEmployer()};
  writeGame(otherDisk.path(), players);
  fs::rename(otherDisk / "data", otherDisk / "moved");
  testing::putFile(game.path(), "ghettime.dat", "0\r\n");
  testing::putFile(game.path(), "bionews.dat", "");
  fs::create_symlink(otherDisk / "moved", game / "data");

  expectNightDone(game.path(), players, runNight(game.path()));
  EXPECT_TRUE(fs::is_symlink(game / "data"));
  EXPECT_NE(readFile(otherDisk / "moved/robv7.dat"), "<missing>");
}

// ---- The player file's access --------------------------------------------------------------

TEST(PlayerFileAccessTest, TheNewPlayerFileKeepsTheOldOnesModeOwnerAndGroup) {
  TempDir game;
  const std::vector<PlayerRecord> players = {thiefEmployer(), testing::human("Other", 2)};
  writeGame(game.path(), players);
  const fs::path player = game / "data/ghetto.dat";
  ASSERT_EQ(::chmod(player.c_str(), 0660), 0);
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 4321 : ::geteuid();
  const gid_t group = root ? 8765 : ::getegid();
  if (root) {
    ASSERT_EQ(::chown(player.c_str(), owner, group), 0);
  }

  expectNightDone(game.path(), players, runNight(game.path()));
  struct stat after {};
  ASSERT_EQ(::stat(player.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0660u);
  EXPECT_EQ(after.st_uid, owner);
  EXPECT_EQ(after.st_gid, group);
  if (!root) GTEST_SKIP() << "the owner and group are only given away when run as root";
}

class PlantedPlayerFileTest : public ::testing::TestWithParam<Plant> {};

// The player file is opened for reading and writing, so neither is followed: the error screen, as
// for any player file that will not open, and nothing replaced.
TEST_P(PlantedPlayerFileTest, GivesTheErrorScreenAndStaysAsItIs) {
  TempDir game;
  TempDir elsewhere;
  const std::string old = writeGame(game.path(), {thiefEmployer()});
  const fs::path player = game / "data/ghetto.dat";
  fs::remove(player);
  if (GetParam() == Plant::kFifo) {
    ASSERT_EQ(::mkfifo(player.c_str(), 0666), 0);
  } else {
    elsewhere.write("players", old);
    fs::create_symlink(elsewhere / "players", player);
  }

  const Ended ended = runNight(game.path());
  ASSERT_FALSE(ended.timedOut) << "the night hung";
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_NE(ended.out.find("Error opening data file."), std::string::npos);
  EXPECT_EQ(ended.err, "Error opening data file " +
                           (fs::canonical(game.path()) / "data/ghetto.dat").string() +
                           ": access denied (5).\n");
  EXPECT_EQ(fs::symlink_status(player).type(),
            GetParam() == Plant::kFifo ? fs::file_type::fifo : fs::file_type::symlink);
  EXPECT_FALSE(fs::exists(fs::symlink_status(game / "data/ghetto.$$$")));
}

INSTANTIATE_TEST_SUITE_P(Entries, PlantedPlayerFileTest,
                         ::testing::Values(Plant::kLink, Plant::kFifo),
                         [](const ::testing::TestParamInfo<Plant>& info) {
                           return std::string(info.param == Plant::kFifo ? "Fifo" : "Link");
                         });

// ---- The board's log -----------------------------------------------------------------------

TEST(BoardLogTest, AMissingPlayerFileIsNamedOnStandardErrorWithTheReason) {
  TempDir game;
  writeGame(game.path(), {});
  fs::remove(game / "data/ghetto.dat");

  const Ended ended = runNight(game.path());
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_EQ(ended.err, "Error opening data file " +
                           (fs::canonical(game.path()) / "data/ghetto.dat").string() +
                           ": file not found (2).\n");
  EXPECT_FALSE(fs::exists(game / "data/ghetto.dat"));
}

TEST(BoardLogTest, AReportOnAPathWithControlCharactersStaysOneLine) {
  TempDir parent;
  const fs::path game = parent / "game\nnight\x1b[2J";
  fs::create_directory(game);
  const std::string old = writeGame(game, {risingNpc()});
  fs::remove(game / "bionews.dat");

  const Ended ended = runNight(game);
  EXPECT_EQ(ended.exitCode, 2);
  EXPECT_EQ(ended.err, "Runtime error 2 at append " + fs::canonical(parent.path()).string() +
                           "/game\\nnight\\x1b[2J/bionews.dat.\n");
  EXPECT_TRUE(readFile(game / "data/ghetto.dat") == old);
}

// ---- Signals -------------------------------------------------------------------------------

// Three bosses keep the night busy for six seconds after the temporary file is made.
std::vector<PlayerRecord> slowPlayers() {
  return {reigningBoss(1), reigningBoss(2), reigningBoss(3), testing::human("Plain", 4)};
}

struct StopCase {
  const char* name;
  int signal;
  const char* dataDir;  // as the game directory spells it on disk
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

class StopSignalTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignalTest, AStopMidNightKeepsTheOldPlayerFileAndLeavesNoTemporaryFile) {
  const int signal = GetParam().signal;
  TempDir game;
  const std::string old = writeGame(game.path(), slowPlayers());
  const fs::path data = game / GetParam().dataDir;
  if (data != game / "data") fs::rename(game / "data", data);
  Night night(game.path());
  ASSERT_TRUE(night.waitUntil([&] { return fs::exists(data / "ghetto.$$$"); }))
      << "the temporary file never appeared";
  night.signal(signal);

  const Ended ended = night.finish();
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 128 + signal);
  EXPECT_EQ(ended.err, "The night was stopped by signal " + std::to_string(signal) +
                           "; the player file is as it was.\n");
  EXPECT_TRUE(readFile(data / "ghetto.dat") == old) << "the player file changed";
  EXPECT_FALSE(fs::exists(data / "ghetto.$$$"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignalTest,
    ::testing::Values(StopCase{"Interrupt", SIGINT, "data"}, StopCase{"Terminate", SIGTERM, "data"},
                      // Each would otherwise end the night in silence.
                      StopCase{"Quit", SIGQUIT, "data"}, StopCase{"UserSignal1", SIGUSR1, "data"},
                      StopCase{"UserSignal2", SIGUSR2, "data"}, StopCase{"Alarm", SIGALRM, "data"},
                      // Found whatever its case, and tidied all the same.
                      StopCase{"TerminateUpperCaseData", SIGTERM, "DATA"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(LateStopTest, AStopAfterThePlayerFileIsReplacedLetsTheNightEnd) {
  TempDir game;
  const auto players = slowPlayers();
  writeGame(game.path(), players);
  Night night(game.path());
  // The closing lines come after the rename and wait a second.
  ASSERT_TRUE(night.waitUntil([&] { return night.outSoFar().find("Done!") != std::string::npos; }))
      << "the closing lines never came";
  night.signal(SIGTERM);
  const Ended ended = night.finish();
  expectNightDone(game.path(), players, ended);
  EXPECT_EQ(ended.err, "");
}

TEST(HangUpTest, AHangUpDoesNotStopTheNight) {
  TempDir game;
  const auto players = slowPlayers();
  writeGame(game.path(), players);
  Night night(game.path());
  ASSERT_TRUE(night.waitUntil([&] { return fs::exists(game / "data/ghetto.$$$"); }));
  night.signal(SIGHUP);
  const Ended ended = night.finish();
  expectNightDone(game.path(), players, ended);
  EXPECT_EQ(ended.err, "");
}

}  // namespace
}  // namespace ghetto
