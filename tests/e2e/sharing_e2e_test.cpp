// The real executable beside real processes that write the player file, as the game does on the
// board's other nodes: the night waits for one that holds it, gives way to one that opens it during
// the night, and never leaves a write of theirs in a replaced file. Every run has a time limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "e2e/due_game.hpp"
#include "platform/unique_fd_posix.hpp"
#include "support/fuse_view.hpp"
#include "support/game_fixture.hpp"
#include "support/lease_holder.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kWaitLine =
    "\x1b[96mThe game is in use; waiting for it to close the player file.\n";
// No run may hang the suite.
const std::string kTimeLimit = "timeout -s KILL 120 ";

std::string playerPath(const TempDir& game) {
  return (fs::canonical(game.path()) / "data/ghetto.dat").string();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A process that opens a file for writing and keeps it open until told to close it.
class Holder {
 public:
  explicit Holder(const fs::path& file) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    const UniqueFd readyIn(ends[0]);
    UniqueFd readyOut(ends[1]);
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    UniqueFd releaseIn(ends[0]);
    release_.reset(ends[1]);
    const std::string path = file.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The child ends with _exit, where no owner closes: its closes are its own.
      ::close(readyIn.get());
      ::close(release_.get());  // so that the test's close is seen
      const int fd = ::open(path.c_str(), O_WRONLY);
      char byte = fd >= 0 ? 'y' : 'n';
      if (::write(readyOut.get(), &byte, 1) != 1) ::_exit(1);
      while (::read(releaseIn.get(), &byte, 1) < 0) {
      }
      ::_exit(fd >= 0 && ::close(fd) == 0 ? 0 : 1);
    }
    readyOut.reset();
    releaseIn.reset();
    char answer = 'n';
    opened_ = ::read(readyIn.get(), &answer, 1) == 1 && answer == 'y';
  }
  ~Holder() { close(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool opened() const { return opened_; }
  void close() {
    if (pid_ <= 0) return;
    release_.reset();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  UniqueFd release_;  // its close lets the holder close the file
  bool opened_ = false;
};

std::vector<PlayerRecord> smallGame() {
  return {testing::thiefEmployer(), testing::risingNpc(), testing::human("Plain", 9)};
}

TEST(SharingE2eTest, ANightWaitsForTheGameToCloseThePlayerFileThenRuns) {
  TempDir game;
  testing::writeGame(game.path(), testing::recordBytes(smallGame()));
  Holder holder(game / "data/ghetto.dat");
  ASSERT_TRUE(holder.opened());
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    holder.close();
  });
  const testing::ProgramRun run = testing::runInDirectory(
      game.path().string(), kTimeLimit + testing::shellQuoted(GHETTO_EXECUTABLE));
  closer.join();

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.out.substr(0, kWaitLine.size()), kWaitLine);
  EXPECT_EQ(occurrences(run.out, "Running maintenance"), 1u);
  EXPECT_EQ(game.read("ghettime.dat"), testing::todayStamp() + "\r\n");
  const auto players = testing::parseRecords(game.read("data/ghetto.dat"));
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].thiefDaysLeft(), 4) << "one night";
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
}

// The wait is five minutes; the clock runs a thousand times faster for the program here, so its
// pauses end that much sooner.
TEST(SharingE2eTest, ANightThatWaitedInVainGivesUpWith75HavingChangedNothing) {
  if (testing::clockSetTo("+0 x1000").empty()) GTEST_SKIP() << "needs the clock library";
  TempDir game;
  const std::string players = testing::recordBytes(smallGame());
  testing::writeGame(game.path(), players);
  Holder holder(game / "data/ghetto.dat");
  ASSERT_TRUE(holder.opened());
  const testing::ProgramRun run =
      testing::runInDirectory(game.path().string(), kTimeLimit + testing::clockSetTo("+0 x1000") +
                                                        testing::shellQuoted(GHETTO_EXECUTABLE));
  holder.close();

  EXPECT_EQ(run.exitCode, 75);
  EXPECT_EQ(run.out, kWaitLine);
  EXPECT_EQ(run.err, "Gave up after waiting 300 seconds for another program writing " +
                         playerPath(game) + "; nothing was changed.\n");
  EXPECT_EQ(game.read("ghettime.dat"), "0\r\n") << "the stamp is as it was";
  EXPECT_EQ(game.read("data/ghetto.dat"), players);
  EXPECT_EQ(game.read("bionews.dat"), "");
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
  EXPECT_FALSE(game.exists("data/robv7.dat"));
}

// ---- A program that only reads, holding a lease ------------------------------------------------

// A program that only reads a file the night writes but holds a read lease on it, as a file server
// does for a client that has the file open: the night's open of it for writing breaks the lease
// and is refused, and the night waits for the holder as it waits for the game.
struct LeasedFile {
  const char* label;
  const char* name;  // in the game directory
  friend void PrintTo(const LeasedFile& c, std::ostream* os) { *os << c.label; }
};

class LeasedFileE2eTest : public ::testing::TestWithParam<LeasedFile> {
 protected:
  LeasedFileE2eTest() {
    testing::writeGame(game.path(), testing::recordBytes(smallGame()));
    testing::putFile(game.path(), "data/robv7.dat", "old news\r\n");
  }
  // Every file of the game directory, by name.
  std::map<std::string, std::string> gameFiles() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(game.path())) {
      if (entry.is_regular_file())
        all[fs::relative(entry.path(), game.path()).string()] = testing::readFile(entry.path());
    }
    return all;
  }

  TempDir game;
};

TEST_P(LeasedFileE2eTest, TheNightWaitsForTheHolderToLetGoThenRunsOnce) {
  testing::LeaseHolder reader(game / GetParam().name, 300);
  ASSERT_TRUE(reader.leased());
  const testing::ProgramRun run = testing::runInDirectory(
      game.path().string(), kTimeLimit + testing::shellQuoted(GHETTO_EXECUTABLE));

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(occurrences(run.out, kWaitLine), 1u);
  EXPECT_EQ(occurrences(run.out, "Done!"), 1u);
  EXPECT_EQ(run.out.find("Error opening"), std::string::npos);
  EXPECT_EQ(game.read("ghettime.dat"), testing::todayStamp() + "\r\n");
  const auto players = testing::parseRecords(game.read("data/ghetto.dat"));
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].thiefDaysLeft(), 4) << "one night";
  const std::string news = game.read("data/robv7.dat");
  EXPECT_EQ(news.rfind("old news\r\n", 0), 0u);
  EXPECT_GT(news.size(), std::string("old news\r\n").size()) << "the thief's notice landed";
  EXPECT_NE(game.read("bionews.dat"), "") << "the promotion landed";
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
  EXPECT_FALSE(game.exists("ghetto.jnl"));
  EXPECT_TRUE(reader.end()) << "the night's open broke the lease";
}

// The holder never lets go; the night's five minutes pass a thousand times faster, well before the
// system's lease-break-time would end the lease.
TEST_P(LeasedFileE2eTest, AHolderThatNeverLetsGoMakesTheNightGiveUpWith75HavingChangedNothing) {
  if (std::system("command -v faketime >/dev/null") != 0) GTEST_SKIP() << "needs faketime";
  const auto before = gameFiles();
  testing::LeaseHolder reader(game / GetParam().name, -1);
  ASSERT_TRUE(reader.leased());
  const testing::ProgramRun run = testing::runInDirectory(
      game.path().string(),
      kTimeLimit + "env ASAN_OPTIONS=verify_asan_link_order=0 faketime -f '+0 x1000' " +
          testing::shellQuoted(GHETTO_EXECUTABLE));
  EXPECT_TRUE(reader.end());

  EXPECT_EQ(run.exitCode, 75) << run.err;
  const std::string held = (fs::canonical(game.path()) / GetParam().name).string();
  EXPECT_EQ(run.err, held == playerPath(game)
                         ? "Gave up after waiting 300 seconds for another program writing " + held +
                               "; nothing was changed.\n"
                         : "Gave up after waiting 300 seconds for another program holding " + held +
                               "; nothing was changed.\n");
  EXPECT_EQ(occurrences(run.out, kWaitLine), 1u);
  EXPECT_LE(occurrences(run.out, "Running maintenance"), 1u) << "the night was tried once";
  auto after = gameFiles();
  after.erase("nightly.lck");
  EXPECT_EQ(after, before) << "the stamp included";
}

INSTANTIATE_TEST_SUITE_P(Files, LeasedFileE2eTest,
                         ::testing::Values(LeasedFile{"ThePlayerFile", "data/ghetto.dat"},
                                           LeasedFile{"APersonalNewsFile", "data/robv7.dat"},
                                           LeasedFile{"TheTownNews", "bionews.dat"}),
                         [](const ::testing::TestParamInfo<LeasedFile>& info) {
                           return std::string(info.param.label);
                         });

// ---- A game that writes at many moments of the night --------------------------------------------

constexpr int kRecords = 200;
constexpr int kMaxWrites = 120;
constexpr int kWritingMilliseconds = 9000;

// A few hundred records; the few with gold, a thief or a promotion bring the night's pauses, so
// that it lasts a few seconds.
std::vector<PlayerRecord> bigGame() {
  std::vector<PlayerRecord> records;
  for (int i = 0; i < kRecords; ++i) {
    PlayerRecord record = testing::patternedRecord(static_cast<std::uint8_t>(i * 7));
    record.setName("Player " + std::to_string(i));
    record.setKind("HUMAN");
    record.setPlayerNo(static_cast<std::int16_t>(i + 1));
    record.setScore(i);
    record.setIsBoss(0);
    record.setHasThief(0);
    record.setHasProstitute(0);
    record.setSafeGold(real6FromText("0"));
    if (i % 40 == 7) {
      record.setThiefDaysLeft(5);
      record.setHasThief(1);
    }
    records.push_back(record);
  }
  for (int i : {30, 120}) records[i].setSafeGold(real6FromText("5000"));
  return records;
}

std::string gameName(int write) {
  return "Game " + std::to_string(write);
}

// The bytes of the name field as the game writes them: its length byte and its 62 characters.
using NameBytes = std::array<std::uint8_t, 63>;
NameBytes nameBytes(const std::string& name) {
  PlayerRecord record;
  record.setName(name);
  NameBytes bytes{};
  std::copy_n(record.bytes.begin() + 1, bytes.size(), bytes.begin());
  return bytes;
}

// A process that, for kWritingMilliseconds, opens the player file for writing now and then (its
// open waits while the night holds the file), writes one record's name and closes it again. Its
// exit status is the number of writes it made. Only async-signal-safe calls after the fork.
pid_t startWriter(const fs::path& player, unsigned seed) {
  std::vector<NameBytes> names;
  std::vector<long> pauses;
  std::mt19937 generator(seed);
  std::uniform_int_distribution<long> pause(50'000'000, 600'000'000);
  for (int i = 0; i < kMaxWrites; ++i) {
    names.push_back(nameBytes(gameName(i)));
    pauses.push_back(pause(generator));
  }
  const std::string path = player.string();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  struct timespec start {};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  int writes = 0;
  for (; writes < kMaxWrites; ++writes) {
    const struct timespec wait { 0, pauses[writes] };
    ::nanosleep(&wait, nullptr);
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000 >
        kWritingMilliseconds)
      break;
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) ::_exit(255);
    const off_t at = static_cast<off_t>(writes % kRecords) * PlayerRecord::kSize + 1;
    if (::pwrite(fd, names[writes].data(), names[writes].size(), at) !=
        static_cast<ssize_t>(names[writes].size()))
      ::_exit(254);
    ::close(fd);
  }
  ::_exit(writes);
}

struct SharedRound {
  testing::ProgramRun night;
  testing::ProgramRun later;
  int writes = -1;
  std::string stamp;
  std::string players;
  bool temporaryLeft = true;
};

SharedRound runSharedRound(unsigned seed) {
  TempDir game;
  testing::writeGame(game.path(), testing::recordBytes(bigGame()));
  const pid_t writer = startWriter(game / "data/ghetto.dat", seed);
  SharedRound round;
  // The night starts while the game writes, and gives way as often as the game opens the file.
  round.night = testing::runInDirectory(game.path().string(),
                                        kTimeLimit + testing::shellQuoted(GHETTO_EXECUTABLE));
  int status = 0;
  ::waitpid(writer, &status, 0);
  round.writes = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  round.later = testing::runInDirectory(game.path().string(),
                                        kTimeLimit + testing::shellQuoted(GHETTO_EXECUTABLE));
  round.stamp = game.read("ghettime.dat");
  round.players = game.read("data/ghetto.dat");
  round.temporaryLeft = game.exists("data/ghetto.$$$");
  return round;
}

TEST(SharingE2eTest, AGameThatWritesDuringTheNightKeepsEveryWriteAndTheNightRunsOnce) {
  constexpr int kRounds = 4;
  std::vector<SharedRound> rounds(kRounds);
  std::vector<std::thread> workers;
  for (int r = 0; r < kRounds; ++r) {
    workers.emplace_back([&rounds, r] { rounds[r] = runSharedRound(static_cast<unsigned>(r)); });
  }
  for (std::thread& worker : workers) worker.join();

  const std::vector<PlayerRecord> before = bigGame();
  std::size_t gaveWay = 0;
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const SharedRound& round = rounds[r];
    EXPECT_EQ(round.night.exitCode, 0) << round.night.err;
    EXPECT_EQ(round.night.err, "");
    ASSERT_GE(round.writes, 1) << "the game wrote";
    ASSERT_LT(round.writes, kMaxWrites);
    EXPECT_EQ(occurrences(round.night.out, "Done!"), 1u);
    gaveWay += occurrences(round.night.out, "Running maintenance") - 1;
    EXPECT_EQ(round.later.exitCode, 0);
    EXPECT_EQ(round.later.out, "") << "the night is done for the day";
    EXPECT_EQ(round.stamp, testing::todayStamp() + "\r\n");
    EXPECT_FALSE(round.temporaryLeft);

    const std::vector<PlayerRecord> after = testing::parseRecords(round.players);
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < kRecords; ++i) {
      // The game's last write to each record it wrote is there; the others keep their names.
      std::string expected = before[i].name();
      for (int w = i; w < round.writes; w += kRecords) expected = gameName(w);
      EXPECT_EQ(after[i].name(), expected) << "record " << i;
      if (before[i].hasThief()) {
        EXPECT_EQ(after[i].thiefDaysLeft(), before[i].thiefDaysLeft() - 1)
            << "record " << i << ": exactly one night";
      }
    }
  }
  std::cout << kRounds << " nights beside a writing game gave way " << gaveWay << " times\n";
  EXPECT_GT(gaveWay, 0u) << "the game wrote during some night";
}

// Root may lease any file; another user may lease only its own. The game's files are root's here
// and the night runs as the unprivileged user, who may write them but cannot watch them.
TEST(SharingE2eTest, WhereTheHostCannotTellTheNightSaysSoAndRunsAsBefore) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the night as another user";
  constexpr uid_t kNobody = 65534;
  TempDir game;
  testing::writeGame(game.path(), testing::recordBytes(smallGame()));
  fs::copy_file(GHETTO_EXECUTABLE, game / "ghetto-nightly");
  fs::permissions(game.path(), fs::perms::all);
  fs::permissions(game / "data", fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(game.path())) {
    if (entry.is_regular_file())
      fs::permissions(entry.path(), fs::perms::all & ~fs::perms::owner_exec &
                                        ~fs::perms::group_exec & ~fs::perms::others_exec);
  }
  fs::permissions(game / "ghetto-nightly", fs::perms::all);
  const std::string asNobody = "setpriv --reuid=" + std::to_string(kNobody) +
                               " --regid=" + std::to_string(kNobody) + " --clear-groups ";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "needs setpriv";
  const testing::ProgramRun run =
      testing::runInDirectory(game.path().string(), kTimeLimit + asNobody + "./ghetto-nightly");

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "Cannot tell here whether another program writes " + playerPath(game) +
                         "; the night runs without waiting for it.\n");
  EXPECT_EQ(occurrences(run.out, "Done!"), 1u);
  EXPECT_EQ(run.out.find("in use"), std::string::npos);
  EXPECT_EQ(testing::parseRecords(game.read("data/ghetto.dat"))[0].thiefDaysLeft(), 4);
}

// A night run through a user-space view of the game directory (bindfs over FUSE) cannot see a
// game that writes by the path beneath: it says so once, and runs as it always did.
TEST(SharingE2eTest, ThroughAUserSpaceViewTheNightSaysItCannotTellAndRuns) {
  TempDir game;
  testing::writeGame(game.path(), testing::recordBytes(smallGame()));
  testing::FuseView view(game.path());
  if (!view.mounted()) GTEST_SKIP() << view.reason();
  const testing::ProgramRun run = testing::runInDirectory(
      view.path().string(), kTimeLimit + testing::shellQuoted(GHETTO_EXECUTABLE));

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "Cannot tell here whether another program writes " +
                         (fs::canonical(view.path()) / "data/ghetto.dat").string() +
                         "; the night runs without waiting for it.\n");
  EXPECT_EQ(occurrences(run.out, "Done!"), 1u);
  EXPECT_EQ(run.out.find("in use"), std::string::npos);
  EXPECT_EQ(testing::parseRecords(game.read("data/ghetto.dat"))[0].thiefDaysLeft(), 4);
  EXPECT_EQ(game.read("ghettime.dat"), testing::todayStamp() + "\r\n");
}

}  // namespace
}  // namespace ghetto
