// The real executable among the board's other users and limits: files the night creates stay the
// game's whoever runs it, the player file keeps its ACL and extended attributes, the lock is the
// game's own and needed only for a due night, a file system without locks, and every way a night
// can end (file size limit, little memory, more signals) with one line. Runs that need a second
// user run as root with uid 65534 or a made-up owner, and skip with the reason otherwise. Every
// run has a time limit.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commit/night_journal.hpp"
#include "data/news_files.hpp"
#include "data/player_record.hpp"
#include "e2e/check_json.hpp"
#include "e2e/due_game.hpp"
#include "platform/lock_entry_posix.hpp"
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
using testing::TempDir;
using testing::thiefEmployer;
using testing::underAddressSanitizer;

constexpr uid_t kNobody = 65534;
constexpr uid_t kGameOwner = 4321;
constexpr gid_t kGameGroup = 8765;

bool runsAsRoot() {
  return ::geteuid() == 0;
}

// How the program is started: as whom, with which limits and surroundings.
struct Start {
  std::optional<uid_t> user;  // with the same number as group, and no other groups
  std::optional<rlim_t> fileSizeLimit;
  std::optional<rlim_t> addressSpace;
  bool withoutLocks = false;  // the file system refuses every lock
  mode_t umask = 022;
  std::vector<std::string> arguments;
};

Start withUmask(mode_t umask) {
  Start start;
  start.umask = umask;
  return start;
}
Start asUser(uid_t user) {
  Start start;
  start.user = user;
  return start;
}
Start onAFileSystemWithoutLocks() {
  Start start;
  start.withoutLocks = true;
  return start;
}
Start withFileSizeLimit(rlim_t bytes) {
  Start start;
  start.fileSizeLimit = bytes;
  return start;
}
Start withAddressSpace(rlim_t bytes) {
  Start start;
  start.addressSpace = bytes;
  return start;
}

struct Ended {
  bool timedOut = false;
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// Another user may not enter the build directory (a checkout in /root or in a private temporary
// directory is closed to others), so a run as another user starts copies of the program and of
// the preloaded library, made once in a temporary directory every user may enter.
struct ReachableCopies {
  ReachableCopies() {
    fs::permissions(dir.path(), fs::perms(0755));
    program = copied(GHETTO_EXECUTABLE);
    noLocksPreload = copied(GHETTO_NO_LOCKS_PRELOAD);
  }
  fs::path copied(const fs::path& original) const {
    const fs::path copy = dir / original.filename().string();
    fs::copy_file(original, copy);
    fs::permissions(copy, fs::perms(0755));
    return copy;
  }
  TempDir dir;
  fs::path program;
  fs::path noLocksPreload;
};

const ReachableCopies& reachableCopies() {
  static const ReachableCopies copies;
  return copies;
}

// One run of the real program in the game directory, started at construction.
class Started {
 public:
  Started(const fs::path& game, const Start& start) {
    const UniqueFd out(::open((capture_ / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    // Under a file size limit a report could not reach a file: errors go through a pipe then.
    UniqueFd err;
    if (start.fileSizeLimit) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) == 0) {
        errorPipe_.reset(ends[0]);
        err.reset(ends[1]);
      }
    } else {
      err.reset(::open((capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    }
    const UniqueFd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Chosen before the fork: the copies are made in this process.
    const std::string program =
        start.user ? reachableCopies().program.string() : std::string(GHETTO_EXECUTABLE);
    const std::string noLocksPreload = start.user ? reachableCopies().noLocksPreload.string()
                                                  : std::string(GHETTO_NO_LOCKS_PRELOAD);
    std::vector<std::string> words = {program};
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      for (int signal :
           {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ})
        ::signal(signal, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::dup2(in.get(), 0);
      ::dup2(out.get(), 1);
      ::dup2(err.get(), 2);
      ::umask(start.umask);
      if (start.withoutLocks) {
        ::setenv("LD_PRELOAD", noLocksPreload.c_str(), 1);
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
      }
      if (start.user) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(*start.user) != 0 ||
            ::setuid(*start.user) != 0)
          ::_exit(125);
      }
      if (::chdir(game.c_str()) != 0) ::_exit(126);
      if (start.fileSizeLimit) {
        const rlimit limit{*start.fileSizeLimit, *start.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (start.addressSpace) {
        const rlimit limit{*start.addressSpace, *start.addressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
      }
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Started() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  // Waits until the condition holds; false when the time ran out or the program ended first.
  bool waitUntil(const std::function<bool()>& condition, seconds limit = seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
        return condition();
      }
      if (reaped_) return condition();
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }
  void signal(int number) const {
    if (!reaped_) ::kill(pid_, number);
  }
  std::string outSoFar() const { return readFile(capture_ / "out"); }

  Ended finish(seconds limit = seconds(40)) {
    Ended ended;
    if (!reaped_ && !waitUntil([] { return false; }, limit) && !reaped_) {
      ended.timedOut = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      reaped_ = true;
    }
    if (WIFEXITED(status_)) ended.exitCode = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) ended.signal = WTERMSIG(status_);
    ended.out = readFile(capture_ / "out");
    if (!errorPipe_) {
      ended.err = readFile(capture_ / "err");
    } else {
      char buffer[4096];
      for (ssize_t n; (n = ::read(errorPipe_.get(), buffer, sizeof buffer)) > 0;)
        ended.err.append(buffer, n);
    }
    return ended;
  }

 private:
  TempDir capture_;
  UniqueFd errorPipe_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

Ended runNight(const fs::path& game, const Start& start = {}) {
  return Started(game, start).finish();
}

std::string writeGame(const fs::path& game, const std::vector<PlayerRecord>& players) {
  const std::string bytes = testing::recordBytes(players);
  testing::writeGame(game, bytes);
  return bytes;
}

std::string stamped() {
  return testing::todayStamp() + "\r\n";
}

std::string inGame(const fs::path& game, const std::string& file) {
  return (fs::canonical(game) / file).string();
}

struct Access {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

Access accessOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {07777, 0, 0};
  return {info.st_mode & 07777, info.st_uid, info.st_gid};
}

void chownAll(const fs::path& top, uid_t owner, gid_t group) {
  ASSERT_EQ(::lchown(top.c_str(), owner, group), 0);
  for (const auto& item : fs::recursive_directory_iterator(top)) {
    ASSERT_EQ(::lchown(item.path().c_str(), owner, group), 0) << item.path();
  }
}

// Whether the user may open the file for reading, tried in a child that is that user.
bool userCanRead(uid_t user, const fs::path& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(2);
    ::_exit(::open(path.c_str(), O_RDONLY | O_NONBLOCK) >= 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- Files the night creates ---------------------------------------------------------------

// A game of the board's own user, run by root: every file the night makes is the game's, so the
// board's user can go on with the next night and the game with its own writes.
TEST(CreatedFilesTest, TakeTheOwnerAndGroupOfTheirDirectoryAndThePlayerFilesBits) {
  if (!runsAsRoot()) GTEST_SKIP() << "giving files to another owner needs root";
  TempDir game;
  writeGame(game.path(), {thiefEmployer(), testing::human("Other", 2)});
  fs::remove(game / "ghettime.dat");
  ASSERT_EQ(::chmod((game / "data/ghetto.dat").c_str(), 0770), 0);  // execute bits are not taken
  chownAll(game.path(), kGameOwner, kGameGroup);

  // A first start: the stamp and the lock file.
  Ended ended = runNight(game.path(), withUmask(077));
  ASSERT_FALSE(ended.timedOut);
  ASSERT_EQ(ended.exitCode, 0) << ended.err;
  const Access stamp = accessOf(game / "ghettime.dat");
  EXPECT_EQ(stamp.mode, 0660u);
  EXPECT_EQ(stamp.owner, kGameOwner);
  EXPECT_EQ(stamp.group, kGameGroup);
  const Access lock = accessOf(game / "nightly.lck");
  EXPECT_EQ(lock.mode, 0660u) << "the player file's bits without the other users' ones";
  EXPECT_EQ(lock.owner, kGameOwner);
  EXPECT_EQ(lock.group, kGameGroup);

  // The night: a personal news file made new in the data directory, of another owner.
  ASSERT_EQ(::lchown((game / "data").c_str(), kNobody, kNobody), 0);
  testing::putFile(game.path(), "ghettime.dat", "0\r\n");
  ended = runNight(game.path(), withUmask(077));
  ASSERT_EQ(ended.exitCode, 0) << ended.err;
  const Access news = accessOf(game / "data/robv7.dat");
  EXPECT_EQ(news.mode, 0660u);
  EXPECT_EQ(news.owner, kNobody);
  EXPECT_EQ(news.group, kNobody);
  EXPECT_EQ(accessOf(game / "ghettime.dat").owner, kGameOwner) << "the stamp stays the game's";
}

// The fault itself: after a night run as root, the board's own user runs the next night and
// appends to the files root made.
TEST(CreatedFilesTest, TheBoardsOwnUserGoesOnAfterANightRunAsRoot) {
  if (!runsAsRoot()) GTEST_SKIP() << "a night as root and one as another user need root";
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  ASSERT_EQ(::chmod((game / "data/ghetto.dat").c_str(), 0640), 0);
  chownAll(game.path(), kNobody, kNobody);
  ASSERT_EQ(::chmod(game.path().c_str(), 0755), 0);

  Ended ended = runNight(game.path());
  ASSERT_EQ(ended.exitCode, 0) << ended.err;
  const std::string firstNotice = readFile(game / "data/robv7.dat");
  ASSERT_NE(firstNotice, "<missing>");
  testing::putFile(game.path(), "ghettime.dat", "0\r\n");
  ASSERT_EQ(::lchown((game / "ghettime.dat").c_str(), kNobody, kNobody), 0);

  ended = runNight(game.path(), asUser(kNobody));
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_GT(readFile(game / "data/robv7.dat").size(), firstNotice.size());
}

// With no player file to follow, a created file has what the umask leaves of 0666; the lock
// file has no bits for other users either way.
TEST(CreatedFilesTest, WithoutAPlayerFileFollowTheUmask) {
  TempDir game;
  writeGame(game.path(), {});
  fs::remove(game / "data/ghetto.dat");
  fs::remove(game / "ghettime.dat");
  const Ended ended = runNight(game.path(), withUmask(002));
  ASSERT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(accessOf(game / "ghettime.dat").mode, 0664u);
  EXPECT_EQ(accessOf(game / "nightly.lck").mode, 0660u);
}

// ---- The replaced player file keeps its ACL and extended attributes ------------------------

// The output of a command line, "" when it failed.
std::string outputOf(const fs::path& directory, const std::string& commandLine, int& exitCode) {
  const testing::ProgramRun run = testing::runInDirectory(directory.string(), commandLine);
  exitCode = run.exitCode;
  return run.out;
}

// A named user who may write and a group that may only read: st_mode's group bits are the ACL's
// mask (rw-), so copying only the mode gave the group write and took it from the user.
TEST(PlayerFileAttributesTest, TheNewPlayerFileKeepsTheAclAndEveryExtendedAttribute) {
  TempDir game;
  const std::vector<PlayerRecord> players = {thiefEmployer(), testing::human("Other", 2)};
  writeGame(game.path(), players);
  int code = 0;
  outputOf(game.path(), "setfacl -m u:1234:rw-,g::r--,o::--- data/ghetto.dat", code);
  if (code != 0) GTEST_SKIP() << "setfacl is missing, or this file system takes no ACLs";
  outputOf(game.path(), "setfattr -n user.board -v node3 data/ghetto.dat", code);
  const bool userAttributes = code == 0;
  const std::string aclBefore = outputOf(game.path(), "getfacl -n data/ghetto.dat", code);
  ASSERT_EQ(code, 0);
  ASSERT_NE(aclBefore.find("user:1234:rw-"), std::string::npos) << aclBefore;
  const Access before = accessOf(game / "data/ghetto.dat");

  const Ended ended = runNight(game.path());
  ASSERT_EQ(ended.exitCode, 0) << ended.err;
  ASSERT_EQ(testing::parseRecords(readFile(game / "data/ghetto.dat")).size(), 2u);
  EXPECT_EQ(outputOf(game.path(), "getfacl -n data/ghetto.dat", code), aclBefore);
  EXPECT_EQ(accessOf(game / "data/ghetto.dat").mode, before.mode);
  if (userAttributes) {
    EXPECT_EQ(outputOf(game.path(), "getfattr --only-values -n user.board data/ghetto.dat", code),
              "node3");
  }
}

// A data directory whose default ACL a new file inherits: the new player file still has exactly
// the old one's access, no more.
TEST(PlayerFileAttributesTest, AnInheritedAclDoesNotWidenThePlayerFile) {
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  ASSERT_EQ(::chmod((game / "data/ghetto.dat").c_str(), 0640), 0);
  int code = 0;
  outputOf(game.path(), "setfacl -d -m u:1234:rwx,g::rwx,o::rwx data", code);
  if (code != 0) GTEST_SKIP() << "setfacl is missing, or this file system takes no ACLs";
  const std::string aclBefore = outputOf(game.path(), "getfacl -n data/ghetto.dat", code);

  const Ended ended = runNight(game.path());
  ASSERT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(outputOf(game.path(), "getfacl -n data/ghetto.dat", code), aclBefore);
  EXPECT_EQ(accessOf(game / "data/ghetto.dat").mode, 0640u);
}

// ---- The lock file -------------------------------------------------------------------------

// A lock file an earlier version left readable by all let any local user hold the lock, and no
// night ever ran. It is narrowed, and a stranger can no longer open it.
TEST(LockFileTest, ALockFileOpenToOthersIsNarrowedSoNoStrangerCanHoldIt) {
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  testing::putFile(game.path(), "nightly.lck", "");
  ASSERT_EQ(::chmod((game / "nightly.lck").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((game / "data/ghetto.dat").c_str(), 0644), 0);

  const Ended ended = runNight(game.path());
  ASSERT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(accessOf(game / "nightly.lck").mode, 0660u);
  if (!runsAsRoot()) GTEST_SKIP() << "trying the lock file as a stranger needs root";
  ASSERT_EQ(::chmod(game.path().c_str(), 0755), 0);
  EXPECT_FALSE(userCanRead(kNobody, game / "nightly.lck"));
  EXPECT_TRUE(userCanRead(kNobody, game / "data/ghetto.dat")) << "the game's own bits stand";
}

// ---- A start with nothing to do needs no lock ----------------------------------------------

enum class NoLock {
  kReadOnlyDirectory,     // the game directory may not be written: no lock file can be made
  kLockFileOfAnotherUser  // nightly.lck is there, but nobody else may open it
};

struct NoLockCase {
  const char* name;
  NoLock kind;
};

class NoLockTest : public ::testing::TestWithParam<NoLockCase> {
 protected:
  // The game, as the user the program runs as will find it, and the start as that user; nothing
  // when this machine cannot make the case.
  std::optional<Start> prepare(const fs::path& game) {
    writeGame(game, {thiefEmployer()});
    testing::putFile(game, "ghettime.dat", stamped());
    const bool root = runsAsRoot();
    if (GetParam().kind == NoLock::kLockFileOfAnotherUser) {
      if (!root) return std::nullopt;
      chownAll(game, kNobody, kNobody);
      testing::putFile(game, "nightly.lck", "");
      EXPECT_EQ(::chmod((game / "nightly.lck").c_str(), 0600), 0);
      return asUser(kNobody);
    }
    if (root) {
      // Root writes anywhere: the game is root's, and the night runs as a user who may only
      // read it.
      EXPECT_EQ(::chmod(game.c_str(), 0755), 0);
      return asUser(kNobody);
    }
    EXPECT_EQ(::chmod(game.c_str(), 0555), 0);
    return Start{};
  }
};

TEST_P(NoLockTest, NothingDueEndsInOrderAndADueNightStillNeedsTheLock) {
  TempDir game;
  const std::optional<Start> start = prepare(game.path());
  if (!start) GTEST_SKIP() << "a lock file of another user needs root to make";
  const std::string players = readFile(game / "data/ghetto.dat");

  Ended ended = runNight(game.path(), *start);
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());

  // A due night may not run without the lock: the old report, and nothing changed.
  ::chmod(game.path().c_str(), 0755);
  testing::putFile(game.path(), "ghettime.dat", "0\r\n");
  if (!runsAsRoot()) ::chmod(game.path().c_str(), 0555);
  ended = runNight(game.path(), *start);
  ::chmod(game.path().c_str(), 0755);
  EXPECT_EQ(ended.exitCode, 5);
  EXPECT_EQ(ended.err, "Runtime error 5 at lock " + inGame(game.path(), "nightly.lck") + ".\n");
  EXPECT_EQ(readFile(game / "ghettime.dat"), "0\r\n");
  EXPECT_TRUE(readFile(game / "data/ghetto.dat") == players);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoLockTest,
    ::testing::Values(NoLockCase{"ReadOnlyDirectory", NoLock::kReadOnlyDirectory},
                      NoLockCase{"LockFileOfAnotherUser", NoLock::kLockFileOfAnotherUser}),
    [](const ::testing::TestParamInfo<NoLockCase>& info) { return std::string(info.param.name); });

// ---- A file system without locks -----------------------------------------------------------

// Three bosses keep a night busy for six seconds after the temporary file is made.
std::vector<PlayerRecord> slowPlayers() {
  std::vector<PlayerRecord> players;
  for (std::int16_t i = 1; i <= 3; ++i) {
    PlayerRecord boss = testing::human("Boss " + std::to_string(i), i);
    boss.setIsBoss(1);
    players.push_back(boss);
  }
  players.push_back(thiefEmployer());
  return players;
}

const char* const kWaitLine = "Another start is running maintenance here; waiting for it to end.";

TEST(NoLocksFileSystemTest, TheNightRunsUnderTheLockEntryAndLeavesNone) {
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  const Ended ended = runNight(game.path(), onAFileSystemWithoutLocks());
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());
  EXPECT_NE(readFile(game / "data/robv7.dat"), "<missing>");
  EXPECT_FALSE(fs::exists(game / "nightly.lck.pid"));
}

TEST(NoLocksFileSystemTest, TwoStartsAtOnceRunOneNight) {
  TempDir game;
  writeGame(game.path(), slowPlayers());
  Started first(game.path(), onAFileSystemWithoutLocks());
  ASSERT_TRUE(first.waitUntil([&] { return fs::exists(game / "data/ghetto.$$$"); }))
      << "the first night never began";
  EXPECT_TRUE(fs::exists(game / "nightly.lck.pid"));
  Started second(game.path(), onAFileSystemWithoutLocks());
  const Ended secondEnded = second.finish();
  const Ended firstEnded = first.finish();
  EXPECT_EQ(firstEnded.exitCode, 0) << firstEnded.err;
  EXPECT_EQ(secondEnded.exitCode, 0) << secondEnded.err;
  EXPECT_NE(secondEnded.out.find(kWaitLine), std::string::npos) << "the second start never waited";
  EXPECT_EQ(secondEnded.out.find("Running maintenance"), std::string::npos)
      << "the second start ran a night too";
  const auto after = testing::parseRecords(readFile(game / "data/ghetto.dat"));
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[3].thiefDaysLeft(), 4) << "one night, not two";
  EXPECT_FALSE(fs::exists(game / "nightly.lck.pid"));
}

// The entry of a start that was killed does not keep the night from running; one whose holder
// lives does, until it is let go.
TEST(NoLocksFileSystemTest, AnEntryOfAProcessThatIsGoneIsTakenOver) {
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  testing::putFile(game.path(), "nightly.lck.pid", lockEntryText(gone));

  const Ended ended = runNight(game.path(), onAFileSystemWithoutLocks());
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.out.find(kWaitLine), std::string::npos);
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());
  EXPECT_FALSE(fs::exists(game / "nightly.lck.pid"));
}

// The bits a night gives a file of its own beside a player file of 0644: the other users' ones
// taken away.
constexpr mode_t kNightsOwnBits = 0640;

// An entry of the lock as a night makes it, naming the process.
void plantLockEntry(const fs::path& game, pid_t holder) {
  testing::putFile(game, "nightly.lck.pid", lockEntryText(holder));
  ASSERT_EQ(::chmod((game / "nightly.lck.pid").c_str(), kNightsOwnBits), 0);
}

// A process that is this program by the name it was started by, as a night holding the lock is;
// it lives until the test ends.
class NightLikeProcess {
 public:
  NightLikeProcess() {
    const std::string name = fs::path(GHETTO_EXECUTABLE).filename().string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_NAME, name.c_str());
      for (;;) ::pause();
    }
  }
  ~NightLikeProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  NightLikeProcess(const NightLikeProcess&) = delete;
  NightLikeProcess& operator=(const NightLikeProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(NoLocksFileSystemTest, AnEntryOfALivingHolderIsWaitedFor) {
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  const NightLikeProcess holder;
  plantLockEntry(game.path(), holder.pid());
  Started night(game.path(), onAFileSystemWithoutLocks());
  ASSERT_TRUE(night.waitUntil([&] {
    return night.outSoFar().find(kWaitLine) != std::string::npos;
  })) << "the start did not wait for the holder";
  EXPECT_EQ(readFile(game / "ghettime.dat"), "0\r\n");
  fs::remove(game / "nightly.lck.pid");
  const Ended ended = night.finish();
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());
}

// An entry that names a living process which is no night of this program (the system's first
// process, with this boot's id and its real start time), or that is not a file a night made, is
// a stranger's: the start never waits for it, takes it away and runs the night.
enum class PlantedEntry {
  kNamingAnotherProgram,  // made as a night makes it, naming PID 1
  kOfAnotherUser,         // nobody's, in a game directory anyone may write
  kOpenToOthers,          // every user may write it
};

struct PlantedEntryCase {
  const char* name;
  PlantedEntry kind;
};

class PlantedLockEntryTest : public ::testing::TestWithParam<PlantedEntryCase> {};

TEST_P(PlantedLockEntryTest, IsNeverWaitedForAndTakenAway) {
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  plantLockEntry(game.path(), 1);
  const fs::path entry = game / "nightly.lck.pid";
  switch (GetParam().kind) {
    case PlantedEntry::kNamingAnotherProgram:
      break;
    case PlantedEntry::kOfAnotherUser:
      if (!runsAsRoot()) GTEST_SKIP() << "a file of another user needs root to make";
      ASSERT_EQ(::chmod(game.path().c_str(), 01777), 0);
      ASSERT_EQ(::lchown(entry.c_str(), kNobody, kNobody), 0);
      break;
    case PlantedEntry::kOpenToOthers:
      ASSERT_EQ(::chmod(entry.c_str(), 0666), 0);
      break;
  }
  const Ended ended = runNight(game.path(), onAFileSystemWithoutLocks());
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ended.out.find(kWaitLine), std::string::npos) << "waited for a stranger's entry";
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());
  EXPECT_NE(readFile(game / "data/robv7.dat"), "<missing>");
  EXPECT_FALSE(fs::exists(entry));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLockEntryTest,
    ::testing::Values(PlantedEntryCase{"NamingAnotherProgram", PlantedEntry::kNamingAnotherProgram},
                      PlantedEntryCase{"OfAnotherUser", PlantedEntry::kOfAnotherUser},
                      PlantedEntryCase{"OpenToOthers", PlantedEntry::kOpenToOthers}),
    [](const ::testing::TestParamInfo<PlantedEntryCase>& info) {
      return std::string(info.param.name);
    });

// A stranger's entry this start may not take away (another user's, in a directory where only
// its owner may remove it) is treated as another user's lock file: a start with nothing due ends
// in order without the lock, a due night stops for want of it, and the entry stays.
TEST(PlantedLockEntryTest, OneThisStartMayNotTakeAwayRefusesTheLock) {
  if (!runsAsRoot()) GTEST_SKIP() << "a night as one user beside another's entry needs root";
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  testing::putFile(game.path(), "ghettime.dat", stamped());
  chownAll(game.path(), kNobody, kNobody);
  ASSERT_EQ(::lchown(game.path().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(game.path().c_str(), 01777), 0);
  plantLockEntry(game.path(), 1);
  const fs::path entry = game / "nightly.lck.pid";
  ASSERT_EQ(::lchown(entry.c_str(), kGameOwner, kGameGroup), 0);
  Start start = onAFileSystemWithoutLocks();
  start.user = kNobody;

  Ended ended = runNight(game.path(), start);
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ended.out.find(kWaitLine), std::string::npos);

  testing::putFile(game.path(), "ghettime.dat", "0\r\n");
  ASSERT_EQ(::lchown((game / "ghettime.dat").c_str(), kNobody, kNobody), 0);
  ended = runNight(game.path(), start);
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 5);
  EXPECT_EQ(ended.err, "Runtime error 5 at lock " + inGame(game.path(), "nightly.lck") + ".\n");
  EXPECT_EQ(ended.out.find(kWaitLine), std::string::npos);
  EXPECT_EQ(readFile(game / "ghettime.dat"), "0\r\n");
  EXPECT_TRUE(fs::exists(entry));
}

// ---- A journal is trusted only as a night's own ---------------------------------------------

const std::string kPlantedNotice = "`2a notice nobody earned\r\n";
const std::string kPlantedTownNews = "`2town news nobody made\r\n";

// A journal of last night's news for data/robv1.dat, a new data/robv99.dat and bionews.dat, naming
// the player file in place as its night's: one a night made would land.
std::string journalFor(const fs::path& game) {
  struct stat players {};
  EXPECT_EQ(::stat((game / "data/ghetto.dat").c_str(), &players), 0);
  NightJournal night;
  night.playerFile.after = {static_cast<std::uint64_t>(players.st_dev),
                            static_cast<std::uint64_t>(players.st_ino)};
  night.playerFile.size = static_cast<std::uint64_t>(players.st_size);
  const auto news = [](NightPlace place, const std::string& name, const std::string& found,
                       const std::string& bytes) {
    JournalEntry entry;
    entry.place = place;
    entry.name = name;
    entry.found = !found.empty();
    entry.foundSize = found.size();
    entry.keep = found.size();
    entry.bytes = bytes;
    entry.blockEnds = {bytes.size()};
    return entry;
  };
  JournalEntry old = news(NightPlace::kDataDirectory, "robv1.dat", "old news\r\n", kPlantedNotice);
  old.mayCreate = true;
  old.header = newsHeaderBytes();
  JournalEntry made = news(NightPlace::kDataDirectory, "robv99.dat", "", kPlantedNotice);
  made.mayCreate = true;
  made.header = newsHeaderBytes();
  JournalEntry town = news(NightPlace::kGameDirectory, "bionews.dat", "town\r\n", kPlantedTownNews);
  night.entries = {old, made, town};
  return journalBytes(night);
}

enum class PlantedJournal {
  kNightsOwn,       // as a night makes it: lands
  kOfAnotherUser,   // nobody's
  kOpenToOthers,    // root's, but every user may write it
  kOfAnotherGroup,  // root's, and a group that is not the game directory's may write it
  kNotItsBits,      // root's, private, but not with the bits a night gives it
  kALink,           // a link to a journal as a night makes it
};

struct PlantedJournalCase {
  const char* name;
  PlantedJournal kind;
};

class PlantedJournalTest : public ::testing::TestWithParam<PlantedJournalCase> {};

// Root runs the board in a directory anyone may write, with nothing due: a stranger's journal is
// erased unread, and no file of root's gets a byte of it.
TEST_P(PlantedJournalTest, OnlyANightsOwnLandsAndAStrangersIsErasedUnread) {
  if (!runsAsRoot()) GTEST_SKIP() << "a root start beside another user's journal needs root";
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  testing::putFile(game.path(), "ghettime.dat", stamped());
  testing::putFile(game.path(), "data/robv1.dat", "old news\r\n");
  testing::putFile(game.path(), "bionews.dat", "town\r\n");
  ASSERT_EQ(::chmod(game.path().c_str(), 01777), 0);
  ASSERT_EQ(::chmod((game / "data").c_str(), 0755), 0);
  const fs::path journal = game / "ghetto.jnl";
  const PlantedJournal kind = GetParam().kind;
  const fs::path written = kind == PlantedJournal::kALink ? game / "elsewhere.jnl" : journal;
  testing::putFile(game.path(), written.filename().string(), journalFor(game.path()));
  ASSERT_EQ(::chmod(written.c_str(), kNightsOwnBits), 0);
  switch (kind) {
    case PlantedJournal::kNightsOwn:
      break;
    case PlantedJournal::kOfAnotherUser:
      ASSERT_EQ(::lchown(journal.c_str(), kNobody, kNobody), 0);
      break;
    case PlantedJournal::kOpenToOthers:
      ASSERT_EQ(::chmod(journal.c_str(), 0666), 0);
      break;
    case PlantedJournal::kOfAnotherGroup:
      // A player file the group may write: a night's own is 0660, of the directory's group.
      ASSERT_EQ(::chmod((game / "data/ghetto.dat").c_str(), 0664), 0);
      ASSERT_EQ(::chmod(journal.c_str(), 0660), 0);
      ASSERT_EQ(::lchown(journal.c_str(), 0, kGameGroup), 0);
      break;
    case PlantedJournal::kNotItsBits:
      ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);
      break;
    case PlantedJournal::kALink:
      fs::create_symlink("elsewhere.jnl", journal);
      break;
  }
  const std::string elsewhere = readFile(game / "elsewhere.jnl");

  const Ended ended = runNight(game.path());
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
  if (kind == PlantedJournal::kNightsOwn) {
    EXPECT_EQ(readFile(game / "data/robv1.dat"), "old news\r\n" + kPlantedNotice);
    EXPECT_EQ(readFile(game / "data/robv99.dat"), newsHeaderBytes() + kPlantedNotice);
    EXPECT_EQ(readFile(game / "bionews.dat"), "town\r\n" + kPlantedTownNews);
    return;
  }
  EXPECT_EQ(readFile(game / "data/robv1.dat"), "old news\r\n");
  EXPECT_FALSE(fs::exists(game / "data/robv99.dat"));
  EXPECT_EQ(readFile(game / "bionews.dat"), "town\r\n");
  EXPECT_EQ(readFile(game / "elsewhere.jnl"), elsewhere) << "a link's target is never touched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedJournalTest,
    ::testing::Values(PlantedJournalCase{"NightsOwn", PlantedJournal::kNightsOwn},
                      PlantedJournalCase{"OfAnotherUser", PlantedJournal::kOfAnotherUser},
                      PlantedJournalCase{"OpenToOthers", PlantedJournal::kOpenToOthers},
                      PlantedJournalCase{"OfAnotherGroup", PlantedJournal::kOfAnotherGroup},
                      PlantedJournalCase{"NotItsBits", PlantedJournal::kNotItsBits},
                      PlantedJournalCase{"ALink", PlantedJournal::kALink}),
    [](const ::testing::TestParamInfo<PlantedJournalCase>& info) {
      return std::string(info.param.name);
    });

// The board's own user runs the start; another user's journal sits in a directory where only its
// owner may remove it: left as it is, told in one line, and nothing in it lands.
TEST(PlantedJournalTest, OneThisStartMayNotEraseIsLeftWithALine) {
  if (!runsAsRoot()) GTEST_SKIP() << "a start as one user beside another's journal needs root";
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  testing::putFile(game.path(), "ghettime.dat", stamped());
  testing::putFile(game.path(), "data/robv1.dat", "old news\r\n");
  testing::putFile(game.path(), "bionews.dat", "town\r\n");
  const std::string planted = journalFor(game.path());
  testing::putFile(game.path(), "ghetto.jnl", planted);
  chownAll(game.path(), kNobody, kNobody);
  ASSERT_EQ(::lchown(game.path().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(game.path().c_str(), 01777), 0);
  ASSERT_EQ(::lchown((game / "ghetto.jnl").c_str(), kGameOwner, kGameGroup), 0);

  const Ended ended = runNight(game.path(), asUser(kNobody));
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "Left " + inGame(game.path(), "ghetto.jnl") +
                           " as it is: no night of this game made it (owner 4321, mode 0644), and "
                           "this start may not erase it (access denied, 5); nothing in it is "
                           "used.\n");
  EXPECT_EQ(readFile(game / "ghetto.jnl"), planted);
  EXPECT_EQ(readFile(game / "data/robv1.dat"), "old news\r\n");
  EXPECT_FALSE(fs::exists(game / "data/robv99.dat"));
  EXPECT_EQ(readFile(game / "bionews.dat"), "town\r\n");
}

// A journal's size costs neither memory nor time: a start with nothing due under a limit of 2 GB
// of address space erases a 3 GiB one unread, whether it begins as a journal that announces a night
// of that size or holds nothing at all, and lands a night followed by a hole of that size; --check
// says so under the same limit (its view keeps only the notes the landing adds, never the
// journal).
enum class LargeJournal { kAnnouncesItsSize, kHole, kNightThenHole };

struct LargeJournalCase {
  const char* name;
  LargeJournal kind;
  const char* finding;  // what --check says of it; nullptr: not asked
  const char* severity;
};

class LargeJournalTest : public ::testing::TestWithParam<LargeJournalCase> {};

TEST_P(LargeJournalTest, CostsNoMoreThanANightUnderAMemoryLimit) {
  if (underAddressSanitizer()) GTEST_SKIP() << "the address sanitizer needs far more address space";
  constexpr off_t kSize = off_t{3} << 30;
  constexpr rlim_t kLimit = 2'000'000'000;
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  testing::putFile(game.path(), "ghettime.dat", stamped());
  std::string bytes;
  switch (GetParam().kind) {
    case LargeJournal::kAnnouncesItsSize: {
      // The first entry's length: the rest of the file.
      constexpr std::size_t kLengthAt = kJournalMark.size() + 1;
      bytes = journalFor(game.path()).substr(0, kLengthAt + 8);
      const std::uint64_t length = static_cast<std::uint64_t>(kSize) - kLengthAt - 16;
      for (std::size_t i = 0; i < 8; ++i)
        bytes[kLengthAt + i] = static_cast<char>(length >> (8 * i));
      break;
    }
    case LargeJournal::kHole:
      break;
    case LargeJournal::kNightThenHole:
      bytes = journalFor(game.path());
      break;
  }
  testing::putFile(game.path(), "ghetto.jnl", bytes);
  ASSERT_EQ(::chmod((game / "ghetto.jnl").c_str(), kNightsOwnBits), 0);
  ASSERT_EQ(::truncate((game / "ghetto.jnl").c_str(), kSize), 0);

  if (GetParam().finding != nullptr) {
    Start check = withAddressSpace(kLimit);
    check.arguments = {"--check", "--json"};
    const Ended checked = runNight(game.path(), check);
    ASSERT_FALSE(checked.timedOut);
    EXPECT_EQ(testing::severityOf(checked.out, GetParam().finding), GetParam().severity)
        << checked.out << checked.err;
    EXPECT_EQ(fs::file_size(game / "ghetto.jnl"), static_cast<std::uintmax_t>(kSize))
        << "the check changes nothing";
  }

  const Ended ended = runNight(game.path(), withAddressSpace(kLimit));
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_FALSE(fs::exists(game / "ghetto.jnl"));
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());
  EXPECT_EQ(readFile(game / "data/robv99.dat"), GetParam().kind == LargeJournal::kNightThenHole
                                                    ? newsHeaderBytes() + kPlantedNotice
                                                    : "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeJournalTest,
    ::testing::Values(LargeJournalCase{"AnnouncesItsSize", LargeJournal::kAnnouncesItsSize,
                                       "journal-too-large", "warning"},
                      LargeJournalCase{"Hole", LargeJournal::kHole, "journal-not-whole", "ok"},
                      LargeJournalCase{"NightThenHole", LargeJournal::kNightThenHole,
                                       "journal-lands", "ok"}),
    [](const ::testing::TestParamInfo<LargeJournalCase>& info) {
      return std::string(info.param.name);
    });

// ---- Every end has a reason ----------------------------------------------------------------

// A file size limit below the new player file: the write fails as a disk write error instead of
// SIGXFSZ ending the night in silence; the old player file stays.
TEST(FileSizeLimitTest, AWriteOverTheLimitIsTheDiskWriteError) {
  TempDir game;
  std::vector<PlayerRecord> players;
  for (std::int16_t i = 0; i < 300; ++i)
    players.push_back(testing::human("P" + std::to_string(i), i));
  const std::string old = writeGame(game.path(), players);

  const Ended ended = runNight(game.path(), withFileSizeLimit(64 * 1024));
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.signal, 0) << "ended by a signal";
  EXPECT_EQ(ended.exitCode, 101);
  EXPECT_EQ(ended.err,
            "Runtime error 101 at write " + inGame(game.path(), "data/ghetto.$$$") + ".\n");
  EXPECT_TRUE(readFile(game / "data/ghetto.dat") == old);
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());
}

// No room at all: today's stamp cannot be written, and the old one stays whole instead of the
// file being left empty.
TEST(FileSizeLimitTest, AStampThatCannotBeWrittenKeepsTheOldOne) {
  TempDir game;
  const std::string old = writeGame(game.path(), {thiefEmployer()});
  testing::putFile(game.path(), "nightly.lck", "");

  const Ended ended = runNight(game.path(), withFileSizeLimit(0));
  EXPECT_EQ(ended.signal, 0) << "ended by a signal";
  EXPECT_EQ(ended.exitCode, 101);
  EXPECT_EQ(ended.err, "Runtime error 101 at write " + inGame(game.path(), "ghettime.dat") + ".\n");
  EXPECT_EQ(readFile(game / "ghettime.dat"), "0\r\n");
  EXPECT_TRUE(readFile(game / "data/ghetto.dat") == old);
}

// Names of 200 characters with capitals, which the program lists when it looks for a name in
// another case.
void fillWithLongNames(const fs::path& directory, int count) {
  const std::string stem(200, 'N');
  for (int i = 0; i < count; ++i) {
    const UniqueFd fd(::open((directory / (stem + std::to_string(i))).c_str(),
                             O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd);
  }
}

// Memory that runs out is reported like every other failure: one line and the DOS code for
// insufficient memory, never an abort. The game directory's listing is what needs the memory:
// the limit is raised step by step from where the program can barely start, and every run must
// end in order (8 with the report, or 0), or before it could do anything at all.
TEST(OutOfMemoryTest, ReportedAsRuntimeError8AtEveryLimit) {
  if (underAddressSanitizer()) GTEST_SKIP() << "the address sanitizer needs far more address space";
  TempDir game;
  writeGame(game.path(), {thiefEmployer()});
  testing::putFile(game.path(), "ghettime.dat", stamped());  // nothing due: no waits
  fillWithLongNames(game.path(), 8000);

  std::optional<rlim_t> reported;
  std::optional<rlim_t> enough;
  for (rlim_t limit = 4 << 20; limit < (96 << 20) && !enough; limit += 256 << 10) {
    fs::remove(game / "nightly.lck");
    const Ended ended = runNight(game.path(), withAddressSpace(limit));
    ASSERT_FALSE(ended.timedOut);
    SCOPED_TRACE("address space " + std::to_string(limit >> 10) + " KiB: " + ended.err);
    if (ended.exitCode == 0) {
      enough = limit;
    } else if (ended.exitCode == 8) {
      EXPECT_EQ(ended.err, "Runtime error 8 at allocate memory.\n");
      reported = limit;
    } else {
      // Too little to load the program, or to throw at all: nothing was touched yet.
      EXPECT_TRUE(ended.exitCode == 127 || ended.signal == SIGABRT) << ended.exitCode;
      EXPECT_FALSE(reported.has_value()) << "an abort above a limit that was reported";
      EXPECT_FALSE(fs::exists(game / "nightly.lck"));
    }
  }
  EXPECT_TRUE(reported.has_value()) << "no limit ran out of memory in the listing";
  ASSERT_TRUE(enough.has_value());

  // With just enough for that listing, a night whose data directory lists four times as much
  // runs out after today's stamp is written: still the report, and the old player file whole.
  TempDir night;
  const std::string old = writeGame(night.path(), {thiefEmployer()});
  testing::putFile(night.path(), "nightly.lck", "");
  fillWithLongNames(night / "data", 32000);
  const Ended ended = runNight(night.path(), withAddressSpace(*enough));
  EXPECT_EQ(ended.exitCode, 8) << ended.err;
  EXPECT_EQ(ended.err, "Runtime error 8 at allocate memory.\n");
  EXPECT_EQ(readFile(night / "ghettime.dat"), stamped());
  EXPECT_TRUE(readFile(night / "data/ghetto.dat") == old);
}

// ---- Files grown to gigabytes --------------------------------------------------------------

// The file holds head, then nothing up to size bytes: a hole, which takes no room on the disk.
void putSparse(const fs::path& path, const std::string& head, std::uint64_t size) {
  testing::putFile(path.parent_path(), path.filename().string(), head);
  fs::resize_file(path, size);
}

constexpr std::uint64_t kGigabytes = std::uint64_t{3} << 30;
// Far less than any one of the files, and than a copy of the check's player file.
constexpr rlim_t kLittleMemory = 48 << 20;

// Every file the night and the check read, but the player file, grown to gigabytes after what
// the game wrote, as a copy gone wrong or a planted file may leave them.
void growEveryFile(const fs::path& game) {
  putSparse(game / "ghettime.dat", "0\r\n", kGigabytes);
  putSparse(game / "data/boss.dat", "Mark\r\n0\r\n", kGigabytes);
  putSparse(game / "data/1line.dat", "Kilroy was here\r\n", kGigabytes);
  putSparse(game / "wall.dat", "", kGigabytes / 184 * 184);
  putSparse(game / "data/robv7.dat", "old news\r\n", kGigabytes);
  putSparse(game / "bionews.dat", "old town news\r\n", kGigabytes);
}

// Each file is read as far as its use needs: the night lives within a few megabytes, whatever the
// sizes, and does what it always does.
TEST(HugeFilesTest, ANightReadsOnlyWhatItUsesOfFilesGrownToGigabytes) {
  if (underAddressSanitizer()) GTEST_SKIP() << "the address sanitizer needs far more address space";
  TempDir game;
  writeGame(game.path(), {thiefEmployer(), testing::risingNpc()});
  growEveryFile(game.path());

  const Ended ended = runNight(game.path(), withAddressSpace(kLittleMemory));
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(readFile(game / "ghettime.dat"), stamped());
  EXPECT_EQ(testing::parseRecords(readFile(game / "data/ghetto.dat")).size(), 2u);
  EXPECT_GT(fs::file_size(game / "data/robv7.dat"), kGigabytes) << "the thief's notice";
  EXPECT_GT(fs::file_size(game / "bionews.dat"), kGigabytes) << "the promotion";
  EXPECT_EQ(fs::file_size(game / "data/boss.dat"), kGigabytes);
}

// The check runs the night on its copy without holding the player file, nor any of those files:
// a player file larger than its memory, with a finding for each of its empty records, is told
// whole.
TEST(HugeFilesTest, TheCheckHoldsNoCopyOfAPlayerFileLargerThanItsMemory) {
  if (underAddressSanitizer()) GTEST_SKIP() << "the address sanitizer needs far more address space";
  TempDir game;
  writeGame(game.path(), {thiefEmployer(), testing::risingNpc()});
  growEveryFile(game.path());
  // The game's records, then a hole of empty ones, each of a kind no rule knows.
  constexpr std::uint64_t kRecords = 200'000;
  putSparse(game / "data/ghetto.dat", testing::recordBytes({thiefEmployer(), testing::risingNpc()}),
            kRecords * PlayerRecord::kSize);
  Start start = withAddressSpace(kLittleMemory);
  start.arguments = {"--check"};

  const Ended ended = Started(game.path(), start).finish();
  ASSERT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ended.exitCode, 1);
  const std::string& out = ended.out;
  EXPECT_EQ(out.rfind("ghetto-nightly --check of ", 0), 0u) << out.substr(0, 200);
  EXPECT_NE(out.find("the next start's night completes"), std::string::npos);
  EXPECT_NE(out.find("  ok      200000 records written back, 200000 of them changed\n"),
            std::string::npos);
  EXPECT_NE(out.find("warning record 200000 (\"\", player 0): kind \"\" is neither"),
            std::string::npos);
  // Every empty record is of no known kind, and all but the first share player number 0.
  const std::string summary =
      "0 stops, " + std::to_string(2 * (kRecords - 2) - 1) + " warnings; exit code 1.\n";
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), summary.size())), summary);
  EXPECT_EQ(fs::file_size(game / "ghettime.dat"), kGigabytes) << "the check changed the stamp";
}

// ---- Leftover temporary files in two cases -------------------------------------------------

TEST(TemporaryTwinsTest, EveryCaseOfTheTemporaryNameIsRemovedBeforeTheFreshFile) {
  TempDir game;
  const std::vector<PlayerRecord> players = {thiefEmployer()};
  writeGame(game.path(), players);
  testing::putFile(game.path(), "data/ghetto.$$$", "left by a stopped night");
  testing::putFile(game.path(), "data/GHETTO.$$$", "left by a DOS-era program");

  const Ended ended = runNight(game.path());
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(testing::parseRecords(readFile(game / "data/ghetto.dat")).size(), 1u);
  EXPECT_FALSE(fs::exists(game / "data/ghetto.$$$"));
  EXPECT_FALSE(fs::exists(game / "data/GHETTO.$$$"));
}

// A report names the file as it is on disk, so the sysop finds it.
TEST(TemporaryTwinsTest, AReportNamesTheEntryAsItIsSpeltOnDisk) {
  TempDir game;
  const std::string old = writeGame(game.path(), {thiefEmployer()});
  fs::rename(game / "data", game / "DATA");
  fs::create_directory(game / "DATA/ROBV7.DAT");  // where the thief's notice goes

  const Ended ended = runNight(game.path());
  EXPECT_EQ(ended.exitCode, 5);
  EXPECT_EQ(ended.err,
            "Runtime error 5 at create " + inGame(game.path(), "DATA/ROBV7.DAT") + ".\n");
  EXPECT_TRUE(readFile(game / "DATA/ghetto.dat") == old);
}

}  // namespace
}  // namespace ghetto
