// The real executable in a game directory whose path is longer than the system's limit for a path
// (PATH_MAX), or just short of it, so that the path of every file in it is too long to name
// whole: the night must run as in any other directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "data/extended_text.hpp"
#include "data/player_record.hpp"
#include "platform/unique_fd_posix.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

// A directory reached through descriptors only, one component at a time.
class DeepDirectory {
 public:
  // Makes directories under base until the path is exactly length characters long.
  DeepDirectory(const std::string& base, std::size_t length) : path_(base) {
    fd_.reset(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (path_.size() < length) {
      const std::size_t left = length - path_.size() - 1;  // after the separator
      // No component shorter than 2 is left over for the last step.
      std::size_t size = left > 202 ? 200 : left;
      const std::string name(size, 'd');
      ::mkdirat(fd_.get(), name.c_str(), 0755);
      fd_ = UniqueFd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      names_.push_back(name);
      path_ += "/" + name;
      if (!fd_) break;
    }
  }
  ~DeepDirectory() {
    // Emptied from the bottom up, through descriptors, since no path reaches the lower levels.
    if (fd_) removeContents(fd_.get());
    for (std::size_t i = names_.size(); i-- > 0;) {
      fd_ = UniqueFd(::openat(fd_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ::unlinkat(fd_.get(), names_[i].c_str(), AT_REMOVEDIR);
    }
  }

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  void write(const std::string& name, const std::string& bytes) const {
    const UniqueFd out(
        ::openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(out) << name;
    ASSERT_EQ(::write(out.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string read(const std::string& name) const {
    const UniqueFd in(::openat(fd_.get(), name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return "<missing>";
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(in.get(), buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
  }

 private:
  static void removeContents(int directory) {
    for (const char* name : {"data/ghetto.dat", "data/ghetto.$$$", "data/robv3.dat",
                             "data/boss.dat", "ghettime.dat", "bionews.dat", "nightly.lck"}) {
      ::unlinkat(directory, name, 0);
    }
    ::unlinkat(directory, "data", AT_REMOVEDIR);
  }

  std::string path_;
  std::vector<std::string> names_;
  UniqueFd fd_;
};

// The program in the directory (entered by its descriptor), its output captured; killed after a
// minute so a fault cannot hang the suite.
testing::ProgramRun runIn(const DeepDirectory& game, const TempDir& scratch) {
  const std::string out = (scratch / "out").string();
  const std::string err = (scratch / "err").string();
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || nothing < 0 || ::fchdir(game.fd()) != 0) ::_exit(126);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    ::execl(GHETTO_EXECUTABLE, GHETTO_EXECUTABLE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  testing::ProgramRun run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the night did not end within a minute";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = scratch.read("out");
  run.err = scratch.read("err");
  return run;
}

class LongPathTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongPathTest, TheNightRunsAsAnywhereElse) {
  TempDir scratch;
  TempDir root;
  DeepDirectory game(root.path().string(), GetParam());
  ASSERT_GE(game.fd(), 0);
  ASSERT_EQ(game.path().size(), GetParam());
  ASSERT_EQ(::mkdirat(game.fd(), "data", 0755), 0);

  PlayerRecord saver = testing::human("Saver", 3);  // a treasury notice in a new news file
  saver.setSafeGold(real6FromText("1000"));
  PlayerRecord boss = testing::human("Big Tony", 4);
  boss.setIsBoss(1);
  boss.setScore(100);  // below the mark: dethroned
  const std::string players = testing::recordBytes({saver, boss, testing::human("Plain", 5)});
  game.write("ghettime.dat", "0\r\n");
  game.write("data/ghetto.dat", players);
  game.write("data/boss.dat", "The mark\r\n1500\r\n");
  game.write("bionews.dat", "");

  const testing::ProgramRun run = runIn(game, scratch);
  EXPECT_EQ(run.exitCode, 0);
  // Near the host's longest path the watch's second open of the player file by its name is
  // refused; the night runs on and says so in its one line, as where a lease is refused.
  const bool toldCannotTell =
      run.err.rfind("Cannot tell here whether another program writes ", 0) == 0 &&
      run.err.find('\n') == run.err.size() - 1;
  EXPECT_TRUE(run.err.empty() || toldCannotTell) << run.err;
  EXPECT_NE(run.out.find("being dethroned"), std::string::npos) << "boss.dat was read";
  EXPECT_EQ(game.read("ghettime.dat"), testing::todayStamp() + "\r\n");
  const std::string after = game.read("data/ghetto.dat");
  EXPECT_EQ(after.size(), players.size());
  EXPECT_NE(after, players);
  EXPECT_EQ(game.read("data/robv3.dat").rfind("`5[`oPersonal News`5]\r\n", 0), 0u);
  EXPECT_EQ(game.read("data/ghetto.$$$"), "<missing>");
}

// Paths whose data files pass PATH_MAX while the directory itself does not, the longest the
// system names whole, and longer ones.
INSTANTIATE_TEST_SUITE_P(Lengths, LongPathTest,
                         ::testing::Values(std::size_t{PATH_MAX - 14}, std::size_t{PATH_MAX - 1},
                                           std::size_t{PATH_MAX + 100}, std::size_t{3 * PATH_MAX}),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return "Length" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace ghetto
