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

#include "data/player_record.hpp"
#include "data/real6.hpp"
#include "doubles/game_fixture.hpp"
#include "doubles/run_program.hpp"
#include "doubles/temp_dir.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::TempDir;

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

std::string readFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return "<missing>";
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  ::close(fd);
  return bytes;
}

// One run of the real program in a game directory, started at construction. Streams left open
// go to /dev/null (input) and to capture files (output, error); the others are closed.
class Night {
 public:
  explicit Night(const fs::path& game, OpenStreams open = {}) {
    const int out = ::open((capture_ / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = ::open((capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
      // The program's own handling of signals is under test: start it with the defaults.
      for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      const int sources[] = {in, out, err};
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
    for (int fd : {in, out, err}) ::close(fd);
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

  void signal(int number) const { ::kill(pid_, number); }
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

// Records whose outcome does not hang on the night's draws where a test looks at it.
PlayerRecord thiefEmployer() {
  PlayerRecord record = testing::human("Sly", 7);
  record.setThiefDaysLeft(5);
  record.setHasThief(1);
  return record;
}

PlayerRecord risingNpc() {
  PlayerRecord record = testing::npc("Climber", 8);
  record.setScore(5000);  // promoted whatever the draws
  return record;
}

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

void put(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories((dir / name).parent_path());
  const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << name;
  ::close(fd);
}

// A due night; no wall.dat, so the wall step never writes.
std::string writeGame(const fs::path& game, const std::vector<PlayerRecord>& players) {
  put(game, "ghettime.dat", "0\r\n");
  const std::string bytes = testing::recordBytes(players);
  put(game, "data/ghetto.dat", bytes);
  put(game, "bionews.dat", "");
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

// ---- Planted links -------------------------------------------------------------------------

struct PlantedLink {
  const char* name;
  PlayerRecord (*player)();
  const char* link;  // inside the game directory, pointing at a file outside it
  bool targetExists;
  int code;  // 0: the night completes
  const char* operation;
};

void PrintTo(const PlantedLink& c, std::ostream* out) {
  *out << c.name;
}

class PlantedLinkTest : public ::testing::TestWithParam<PlantedLink> {};

// Anyone who may write the game directory can plant these; the night run by root must never
// write through them. The same holds for any user, so the test runs as whoever runs the suite.
TEST_P(PlantedLinkTest, NothingIsWrittenThroughALinkInTheLastComponent) {
  const PlantedLink& c = GetParam();
  TempDir game;
  TempDir elsewhere;
  const std::vector<PlayerRecord> players = {c.player(), testing::human("Bystander", 1)};
  const std::string old = writeGame(game.path(), players);
  const fs::path target = elsewhere / "precious";
  if (c.targetExists) elsewhere.write("precious", "precious bytes\r\n");
  fs::remove(game / c.link);
  fs::create_symlink(target, game / c.link);

  const Ended ended = runNight(game.path());
  if (c.code == 0) {
    expectNightDone(game.path(), players, ended);
    EXPECT_FALSE(fs::is_symlink(game / "data/ghetto.dat"));
  } else {
    expectStopped(game.path(), old, ended, c.code, c.operation, c.link);
    EXPECT_TRUE(fs::is_symlink(game / c.link)) << "the link itself is left alone";
  }
  EXPECT_EQ(readFile(target), c.targetExists ? "precious bytes\r\n" : "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinkTest,
    ::testing::Values(
        // The leftover temporary file is removed, the link with it, and a fresh file made.
        PlantedLink{"TemporaryFile", thiefEmployer, "data/ghetto.$$$", true, 0, ""},
        PlantedLink{"DanglingTemporaryFile", thiefEmployer, "data/ghetto.$$$", false, 0, ""},
        PlantedLink{"DayStamp", thiefEmployer, "ghettime.dat", true, 5, "create"},
        PlantedLink{"TownNews", risingNpc, "bionews.dat", true, 5, "append"},
        PlantedLink{"PersonalNews", thiefEmployer, "data/robv7.dat", true, 5, "append"},
        // A link to nowhere would otherwise create its target.
        PlantedLink{"DanglingPersonalNews", thiefEmployer, "data/robv7.dat", false, 5, "create"}),
    [](const ::testing::TestParamInfo<PlantedLink>& info) { return std::string(info.param.name); });

TEST(PlantedLinkTest, LinksAmongTheDirectoriesOfThePathAreFollowed) {
  TempDir game;
  TempDir otherDisk;
  const std::vector<PlayerRecord> players = {thiefEmployer()};
  writeGame(otherDisk.path(), players);
  fs::rename(otherDisk / "data", otherDisk / "moved");
  put(game.path(), "ghettime.dat", "0\r\n");
  put(game.path(), "bionews.dat", "");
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

// ---- Files that are not regular files ------------------------------------------------------

struct PlantedFifo {
  const char* name;
  PlayerRecord (*player)();
  const char* fifo;
  int code;  // 0: the night completes
  const char* operation;
};

void PrintTo(const PlantedFifo& c, std::ostream* out) {
  *out << c.name;
}

class PlantedFifoTest : public ::testing::TestWithParam<PlantedFifo> {};

TEST_P(PlantedFifoTest, AFifoNeverHoldsTheNight) {
  const PlantedFifo& c = GetParam();
  TempDir game;
  const std::vector<PlayerRecord> players = {c.player(), testing::human("Bystander", 1)};
  const std::string old = writeGame(game.path(), players);
  fs::remove(game / c.fifo);
  ASSERT_EQ(::mkfifo((game / c.fifo).c_str(), 0666), 0);

  const Ended ended = runNight(game.path());
  if (c.code == 0) {
    expectNightDone(game.path(), players, ended);
  } else {
    expectStopped(game.path(), old, ended, c.code, c.operation, c.fifo);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fifos, PlantedFifoTest,
    ::testing::Values(PlantedFifo{"DayStamp", thiefEmployer, "ghettime.dat", 5, "open"},
                      // The boss mark that cannot be opened is skipped.
                      PlantedFifo{"BossMark", thiefEmployer, "data/boss.dat", 0, ""},
                      PlantedFifo{"TownNews", risingNpc, "bionews.dat", 5, "append"},
                      PlantedFifo{"PersonalNews", thiefEmployer, "data/robv7.dat", 5, "append"},
                      // A leftover of that name is removed and a fresh file made.
                      PlantedFifo{"TemporaryFile", thiefEmployer, "data/ghetto.$$$", 0, ""}),
    [](const ::testing::TestParamInfo<PlantedFifo>& info) { return std::string(info.param.name); });

TEST(PlantedFifoTest, AFifoPlayerFileGivesTheErrorScreenAndStaysAsItIs) {
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  const fs::path player = game / "data/ghetto.dat";
  fs::remove(player);
  ASSERT_EQ(::mkfifo(player.c_str(), 0666), 0);

  const Ended ended = runNight(game.path());
  ASSERT_FALSE(ended.timedOut) << "the night hung";
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_NE(ended.out.find("Error opening data file."), std::string::npos);
  EXPECT_EQ(ended.err,
            "Error opening data file " + fs::canonical(player).string() + ": access denied (5).\n");
  EXPECT_TRUE(fs::is_fifo(player));
  EXPECT_FALSE(fs::exists(game / "data/ghetto.$$$"));
}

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

class StopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalTest, AStopMidNightKeepsTheOldPlayerFileAndLeavesNoTemporaryFile) {
  const int signal = GetParam();
  TempDir game;
  const std::string old = writeGame(game.path(), slowPlayers());
  Night night(game.path());
  ASSERT_TRUE(night.waitUntil([&] { return fs::exists(game / "data/ghetto.$$$"); }))
      << "the temporary file never appeared";
  night.signal(signal);

  const Ended ended = night.finish();
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 128 + signal);
  EXPECT_EQ(ended.err, "The night was stopped by signal " + std::to_string(signal) +
                           "; the player file is as it was.\n");
  EXPECT_TRUE(readFile(game / "data/ghetto.dat") == old) << "the player file changed";
  EXPECT_FALSE(fs::exists(game / "data/ghetto.$$$"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });

TEST(StopSignalTest, AStopAfterThePlayerFileIsReplacedLetsTheNightEnd) {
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
