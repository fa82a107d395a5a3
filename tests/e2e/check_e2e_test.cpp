// ghetto-nightly --check on real game directories: the report names each hazard with its
// severity, the exit code follows them, and nothing in the directory changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commit/night_journal.hpp"
#include "data/extended_text.hpp"
#include "data/news_files.hpp"
#include "e2e/check_json.hpp"
#include "e2e/due_game.hpp"
#include "platform/unique_fd_posix.hpp"
#include "support/run_program.hpp"
#include "support/small_disk.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::TempDir;

// The directory itself and every entry under it, never followed through a link: its kind, size,
// mode, owner, group, inode, change and modification times, and its bytes or link target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Entries are keyed by name in an ordered map, so two snapshots compare equal whatever order the
  // file system lists the entries in.
  std::map<std::string, std::string> entries;
  struct stat own {};
  ::lstat(dir.c_str(), &own);
  // The directory's own times matter as much as its contents: a file created and deleted again
  // during a run leaves no entry behind, but it moves the modification time recorded here.
  entries["."] = std::to_string(own.st_mode) + " " + std::to_string(own.st_uid) + " m " +
                 std::to_string(own.st_mtim.tv_sec) + "." + std::to_string(own.st_mtim.tv_nsec) +
                 " c " + std::to_string(own.st_ctim.tv_sec) + "." +
                 std::to_string(own.st_ctim.tv_nsec);
  // The walk keeps its own stack of directories still to be listed, starting with the game
  // directory itself.
  std::vector<fs::path> pending{dir};
  while (!pending.empty()) {
    const fs::path at = pending.back();
    pending.pop_back();
    for (const auto& item : fs::directory_iterator(at)) {
      struct stat info {};
      if (::lstat(item.path().c_str(), &info) != 0) continue;
      // The change time is part of the facts because utime cannot set it back, so a write that
      // restores the modification time still shows. The access time is left out, since reading the
      // files below may move it.
      std::string facts =
          std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + ":" +
          std::to_string(info.st_gid) + " " + std::to_string(info.st_size) + " ino " +
          std::to_string(info.st_ino) + " m " + std::to_string(info.st_mtim.tv_sec) + "." +
          std::to_string(info.st_mtim.tv_nsec) + " c " + std::to_string(info.st_ctim.tv_sec) + "." +
          std::to_string(info.st_ctim.tv_nsec);
      // Only regular files are read. Opening a FIFO, as one of the damaged games has, would block
      // until a writer came.
      if (S_ISREG(info.st_mode)) facts += " " + testing::readFile(item.path());
      if (S_ISLNK(info.st_mode)) facts += " -> " + fs::read_symlink(item.path()).string();
      // The mode comes from lstat, so a link to a directory is recorded as a link and not entered;
      // a link that points back up cannot make the walk endless.
      if (S_ISDIR(info.st_mode)) pending.push_back(item.path());
      entries[fs::relative(item.path(), dir).string()] = facts;
    }
  }
  return entries;
}

// The check, with a time limit: it never waits, so a start that hangs is a fault. A check run as
// another user (a prefix) starts a copy of the program in a directory every user may enter, since
// the build directory may be closed to others (a checkout in /root or a private temporary one).
ProgramRun runCheck(const fs::path& game, const std::string& arguments,
                    const std::string& prefix = "") {
  // Declared outside the branch so that the copied program outlives the run below; it stays unused
  // when there is no prefix.
  TempDir reachable;
  std::string program = GHETTO_EXECUTABLE;
  if (!prefix.empty()) {
    fs::permissions(reachable.path(), fs::perms(0755));
    fs::copy_file(GHETTO_EXECUTABLE, reachable / "ghetto-nightly");
    program = (reachable / "ghetto-nightly").string();
  }
  // The prefix stands before timeout, so the time limit and the program both run as the other
  // user. A check that exceeds the limit gives timeout's exit code 124, which no test here
  // expects.
  return testing::runInDirectory(
      game.string(), prefix + "timeout 60 " + testing::shellQuoted(program) + " " + arguments);
}

// The fatal assertion leaves only this helper, not the test that called it: after a failed demo
// tool the test goes on with its failure already recorded.
void writeDemoGame(const fs::path& game) {
  const std::string command = testing::shellQuoted(GHETTO_DEMO_TOOL) + " " +
                              testing::shellQuoted(game.string()) + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

std::string players(const std::vector<PlayerRecord>& records) {
  return testing::recordBytes(records);
}

// The gold is passed as text and converted to the six-byte real of the record, so amounts that no
// 32-bit integer holds, such as the 50000000000 used below, can be written.
PlayerRecord goldHuman(const std::string& name, std::int16_t playerNo, const char* gold) {
  PlayerRecord record = testing::human(name, playerNo);
  record.setSafeGold(real6FromText(gold));
  return record;
}

// A clean game whose night is due: plain players, an NPC far from promotion, a boss.dat.
void writeCleanGame(const fs::path& game) {
  PlayerRecord quietNpc = testing::npc("Quiet", 3);
  quietNpc.setLevel(5);
  testing::writeGame(game, players({testing::human("Ann", 1), testing::human("Bob", 2), quietNpc}));
  // The first line is text and the second the boss mark, both ended by CR LF. The boss damages
  // below each vary one of these: the mark's size, its spelling or the line ends.
  testing::putFile(game, "data/boss.dat", "The boss\r\n1500\r\n");
}

TEST(CheckE2eTest, TheDemoGameIsReportedAndLeftAsItWas) {
  TempDir game;
  writeDemoGame(game.path());
  // One snapshot is taken before both runs and compared after them, so neither output format may
  // leave a trace.
  const auto before = snapshot(game.path());
  const ProgramRun text = runCheck(game.path(), "--check");
  const ProgramRun json = runCheck(game.path(), "--check --json");
  EXPECT_EQ(snapshot(game.path()), before);
  // The demo game has warnings but no stop, which makes the exit code 1; a clean game gives 0 and
  // one with a stop gives 2.
  EXPECT_EQ(text.exitCode, 1) << text.out << text.err;
  EXPECT_EQ(text.err, "");
  for (const char* heading : {"The gate (ghettime.dat)", "Tonight's night, run on a copy in memory",
                              "Hazards no night reports", "the next start's night completes",
                              "details differ", "; exit code 1."})
    EXPECT_NE(text.out.find(heading), std::string::npos) << heading << "\n" << text.out;
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << "no colors when not on a terminal";
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_TRUE(testing::isOneJsonObject(json.out)) << json.out;
  EXPECT_EQ(testing::severityOf(json.out, "due"), "ok");
  EXPECT_EQ(testing::severityOf(json.out, "night-completes"), "ok");
  EXPECT_EQ(testing::severityOf(json.out, "gold-cap"), "warning");
  EXPECT_EQ(testing::severityOf(json.out, "unknown-kind"), "warning");
  // This ties the test to the number of player records the demo tool writes; a demo game with
  // another player count needs another figure here.
  EXPECT_EQ(testing::figureOf(json.out, "night-records", "records"), 12);
}

// The directory and every entry under it, listed once: listing a directory moves its access time
// too, so the times are taken and set by these names alone.
std::vector<fs::path> entriesOf(const fs::path& dir) {
  std::vector<fs::path> all{dir};
  for (const auto& item : fs::recursive_directory_iterator(dir)) all.push_back(item.path());
  return all;
}

// lstat reads neither file contents nor directory listings, so taking the times does not move
// them. An entry that has vanished gets no key, and a comparison with an earlier map then fails.
std::map<std::string, std::string> accessTimes(const std::vector<fs::path>& entries) {
  std::map<std::string, std::string> times;
  for (const fs::path& path : entries) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
      times[path.string()] =
          std::to_string(info.st_atim.tv_sec) + "." + std::to_string(info.st_atim.tv_nsec);
    }
  }
  return times;
}

// Puts every access time years back, before the entry's change: the next read of each moves it
// even where reads move access times only now and then (relatime).
constexpr time_t kLongAgo = 978307200;
void ageAccessTimes(const std::vector<fs::path>& entries) {
  // The first element is the access time and the second the modification time, which UTIME_OMIT
  // leaves alone. The call itself sets the change time to now, so the access time ends up older
  // than it, which is what relatime looks for.
  const timespec times[2] = {{kLongAgo, 0}, {0, UTIME_OMIT}};
  for (const fs::path& path : entries) {
    // AT_SYMLINK_NOFOLLOW ages a link itself and not its target, to match the lstat in
    // accessTimes.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
}

// One run of the access time test. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct CheckingUser {
  const char* name;
  bool otherUser;  // run as user 65534, which owns the game
};

// GoogleTest finds this overload through the parameter's namespace and prints the name in its
// messages, instead of the raw bytes of the struct.
void PrintTo(const CheckingUser& user, std::ostream* out) {
  *out << user.name;
}

class TracelessCheckTest : public ::testing::TestWithParam<CheckingUser> {};

// The game's owner may read without moving access times, so the check as the owner moves none,
// of files and directories alike (listing a directory is a read of it too).
TEST_P(TracelessCheckTest, MovesNoAccessTimeAsTheGamesOwner) {
  // Giving files to another user and switching to that user both take root; the case of the
  // present user runs without it.
  if (GetParam().otherUser && ::geteuid() != 0) GTEST_SKIP() << "needs root to hand the game over";
  TempDir game;
  writeDemoGame(game.path());
  if (GetParam().otherUser) {
    fs::permissions(game.path(), fs::perms(0755));
    // The whole game must belong to the checking user, because Linux grants O_NOATIME only to a
    // file's owner or a privileged process.
    ASSERT_EQ(
        std::system(("chown -R 65534:65534 " + testing::shellQuoted(game.path().string())).c_str()),
        0);
  }
  // Listed before the ageing, since the listing itself can move the directories' access times. The
  // later steps reuse these names and list nothing again.
  const std::vector<fs::path> entries = entriesOf(game.path());
  ageAccessTimes(entries);
  {
    // Only where reads move access times at all is there anything to see.
    (void)testing::readFile(game.path() / "ghettime.dat");
    // A trial read of the stamp file. If its time is still the aged one, 978307200 seconds and 0
    // nanoseconds, the file system records no reads, and the comparison at the end would pass
    // whatever the check did.
    if (accessTimes({game.path() / "ghettime.dat"}).begin()->second ==
        std::to_string(kLongAgo) + ".0")
      GTEST_SKIP() << "reads move no access time here";
    // The trial read has moved the stamp file's access time, so everything is aged again. Without
    // this, relatime could leave a later read of that file unrecorded.
    ageAccessTimes(entries);
  }
  const auto before = accessTimes(entries);
  // The trailing space is needed because runCheck puts the prefix directly before its command. A
  // prefix that is not empty also makes it run a copy of the program from a directory the other
  // user can enter.
  const std::string as =
      GetParam().otherUser ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const ProgramRun text = runCheck(game.path(), "--check", as);
  EXPECT_EQ(text.exitCode, 1) << text.out << text.err;
  EXPECT_EQ(accessTimes(entries), before);
}

INSTANTIATE_TEST_SUITE_P(Users, TracelessCheckTest,
                         ::testing::Values(CheckingUser{"ThisUser", false},
                                           CheckingUser{"AnotherUserWhoOwnsTheGame", true}),
                         [](const ::testing::TestParamInfo<CheckingUser>& info) {
                           return std::string(info.param.name);
                         });

TEST(CheckE2eTest, ACleanGameEndsWithZero) {
  TempDir game;
  writeCleanGame(game.path());
  const auto before = snapshot(game.path());
  const ProgramRun run = runCheck(game.path(), "--check");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("0 stops, 0 warnings; exit code 0."), std::string::npos) << run.out;
  EXPECT_EQ(snapshot(game.path()), before);
}

TEST(CheckE2eTest, OtherArgumentsBesideItAreIgnored) {
  TempDir game;
  writeCleanGame(game.path());
  const auto before = snapshot(game.path());
  // The number before the option would be an argument of an ordinary start. The JSON report and
  // the unchanged snapshot show that the check was run and no night.
  const ProgramRun run = runCheck(game.path(), "3 --check --json");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(testing::isOneJsonObject(run.out)) << run.out;
  EXPECT_EQ(snapshot(game.path()), before);
}

TEST(CheckE2eTest, AReportThatCannotBeWrittenEndsWith101) {
  TempDir game;
  writeCleanGame(game.path());
  const auto before = snapshot(game.path());
  // Every write to /dev/full fails for lack of space. Only the program's output goes there: the
  // echo after it still reaches the captured output and tells the exit code, which timeout passes
  // on unchanged.
  const ProgramRun run = testing::runInDirectory(
      game.path().string(), "(timeout 60 " + testing::shellQuoted(GHETTO_EXECUTABLE) +
                                " --check >/dev/full; echo \"exit $?\")");
  EXPECT_EQ(run.err, "Runtime error 101 at write standard output.\n");
  EXPECT_EQ(run.out, "exit 101\n");
  EXPECT_EQ(snapshot(game.path()), before);
}

TEST(CheckE2eTest, HelpNamesTheCheck) {
  TempDir game;
  const ProgramRun run = runCheck(game.path(), "--help");
  EXPECT_NE(run.out.find("--check --json"), std::string::npos) << run.out;
  // The program was started in an empty directory, so any lock, stamp or other file made while
  // printing the help would show here.
  EXPECT_TRUE(fs::is_empty(game.path()));
}

// A damaged game: what is done to a clean one, and the findings the report must hold.
struct Damage {
  // Used as the test's name, and compared in DamagedGameTest to choose the user of the check:
  // renaming ReadOnlyForTheUserOfTheCheck here alone would run that case as root.
  const char* label;
  // Applied to a game from writeCleanGame before the snapshot is taken, so its own changes do not
  // count as changes by the check.
  std::function<void(const fs::path&)> damage;
  // These must be in the report with just this severity. Other findings may stand beside them; the
  // test does not look for extra ones.
  std::vector<std::pair<const char*, const char*>> findings;  // id, severity
  // The exit code of both output formats, or a negative number where the night's draws decide it
  // and it is left unchecked.
  int exitCode;
  bool needsRoot = false;
  friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.label; }
};

// Replaces only the player file; the stamp, the boss file and the rest stay as writeCleanGame left
// them.
void withPlayers(const fs::path& game, const std::vector<PlayerRecord>& records) {
  testing::putFile(game, "data/ghetto.dat", players(records));
}

PlayerRecord risingNpc() {
  return testing::risingNpc();
}

// Sets the access and modification times alike. It has to follow the writing of the file, since a
// write sets the modification time to now.
void setModified(const fs::path& path, time_t when) {
  struct utimbuf times {
    when, when
  };
  ::utime(path.c_str(), &times);
}

// The codes follow the worst finding of a case: 2 where a stop is listed, 1 where the worst is a
// warning, 0 where all is ok. The one exception is the case whose outcome hangs on a draw.
const Damage kDamages[] = {
    {"PartialRecord",
     [](const fs::path& g) {
       // Twelve whole records and then 100 bytes that do not fill another. The leftover is a stop
       // of its own, although the night on the whole records still completes.
       testing::putFile(g, "data/ghetto.dat", testing::plainPlayers(12) + std::string(100, 'x'));
     },
     {{"partial-record", "stop"}, {"night-completes", "ok"}},
     2},
    {"StampOfTodayWithUnixLineEnd",
     [](const fs::path& g) { testing::putFile(g, "ghettime.dat", testing::todayStamp() + "\n"); },
     {{"stamp-unix-line-end", "stop"}},
     2},
    {"OldStampWithUnixLineEnd",
     [](const fs::path& g) { testing::putFile(g, "ghettime.dat", "17\n"); },
     {{"stamp-unix-line-end", "warning"}},
     1},
    {"StampOfTodayWrittenOnAnotherDay",
     [](const fs::path& g) {
       testing::putFile(g, "ghettime.dat", testing::todayStamp() + "\r\n");
       // The text is exactly today's stamp, and only the file's age of 40 days (40 * 86400
       // seconds) tells that it was written on another day. The same bytes in a fresh file, in the
       // case after this one, are plainly not due and give 0.
       setModified(g / "ghettime.dat", ::time(nullptr) - 40 * 86400);
     },
     {{"stamp-shared-sum", "stop"}},
     2},
    {"NotDue",
     [](const fs::path& g) { testing::putFile(g, "ghettime.dat", testing::todayStamp() + "\r\n"); },
     {{"not-due", "ok"}, {"night-completes", "ok"}},
     0},
    {"StampWithLeadingZero",
     [](const fs::path& g) { testing::putFile(g, "ghettime.dat", "017\r\n"); },
     {{"stamp-not-plain", "warning"}},
     1},
    {"FirstStart",
     [](const fs::path& g) { fs::remove(g / "ghettime.dat"); },
     {{"first-start", "warning"}, {"night-completes", "ok"}},
     1},
    {"RecordsNoRuleMakesSenseOf",
     [](const fs::path& g) {
       // Five records with one oddity each, so that every finding listed below comes from a record
       // of its own and none can hide another.
       PlayerRecord lower = testing::human("Lower", 1);
       lower.setKind("npc");
       PlayerRecord longName = testing::human("Long", 2);
       // Only this byte of the record is changed, past the setters, and name-too-long is the
       // finding it has to raise.
       longName.bytes[1] = 90;
       PlayerRecord noMoney = testing::human("Junk", 3);
       // A zero in byte 155 together with a nonzero byte 158 has to be told as money that is not a
       // number, while 0xFF in byte 155 of the next record is a number, but one beyond the game.
       noMoney.bytes[155] = 0;
       noMoney.bytes[158] = 0x42;
       PlayerRecord huge = testing::human("Huge", 4);
       huge.bytes[155] = 0xFF;
       withPlayers(g, {lower, longName, noMoney, huge, goldHuman("Rich", 5, "50000000000")});
     },
     {{"unknown-kind", "warning"},
      {"name-too-long", "warning"},
      {"money-not-a-number", "warning"},
      {"money-beyond-game", "warning"},
      {"gold-cap", "warning"}},
     1},
    {"SharedPlayerNumber",
     [](const fs::path& g) {
       withPlayers(g, {testing::human("A", 4), testing::human("B", 4)});
     },
     {{"shared-player-number", "warning"}},
     1},
    {"BossMarkTooLarge",
     [](const fs::path& g) { testing::putFile(g, "data/boss.dat", "The boss\r\n1E39\r\n"); },
     {{"boss-mark-too-large", "stop"}, {"night-stops", "stop"}},
     2},
    {"BossMarkNotANumber",
     [](const fs::path& g) { testing::putFile(g, "data/boss.dat", "The boss\r\n1,500\r\n"); },
     {{"boss-mark-not-a-number", "warning"}},
     1},
    {"BossFileWithUnixLineEnds",
     [](const fs::path& g) { testing::putFile(g, "data/boss.dat", "The boss\n1500\n"); },
     {{"boss-file-unix-line-end", "warning"}},
     1},
    {"BossFileADirectory",
     [](const fs::path& g) {
       // The file must go first, because create_directory fails on a name that a file already has.
       // For the boss file a directory counts as a missing file and is a warning, unlike the news
       // files below, where it stops the night.
       fs::remove(g / "data/boss.dat");
       fs::create_directory(g / "data/boss.dat");
     },
     {{"boss-file-missing", "warning"}},
     1},
    {"PromotionWithoutTownNews",
     [](const fs::path& g) {
       // This NPC is certain to be promoted, and the promotion needs the town news. Without
       // bionews.dat the night stops, so the missing file is a stop and not a mere warning.
       withPlayers(g, {testing::human("Ann", 1), risingNpc()});
       fs::remove(g / "bionews.dat");
     },
     {{"town-news-missing", "stop"}, {"night-stops", "stop"}},
     2},
    {"PossiblePromotionWithoutTownNews",
     [](const fs::path& g) {
       // Here the promotion depends on a draw: a growth of 5 makes 95 + 5 = 100, which is not
       // enough, and 6 makes 101, which is. The missing file is therefore a warning, and the exit
       // code is left open with -1.
       PlayerRecord near = testing::npc("Near", 9);
       near.setScore(95);  // promoted with a growth of 6 or more
       withPlayers(g, {near});
       fs::remove(g / "bionews.dat");
     },
     {{"town-news-missing", "warning"}},
     -1},
    {"TownNewsADirectory",
     [](const fs::path& g) {
       withPlayers(g, {risingNpc()});
       fs::remove(g / "bionews.dat");
       fs::create_directory(g / "bionews.dat");
     },
     {{"not-a-file", "stop"}, {"night-stops", "stop"}},
     2},
    {"NewsFileADirectory",
     [](const fs::path& g) {
       // The night has news to write for this player in data/robv7.dat, and the directory made
       // below takes that name.
       withPlayers(g, {testing::thiefEmployer()});
       fs::create_directory(g / "data/robv7.dat");
     },
     {{"not-a-file", "stop"}, {"night-stops", "stop"}},
     2},
    {"NewsFileAFifo",
     [](const fs::path& g) {
       // As with the directory, but a check that simply opened the FIFO could hang on it until the
       // time limit.
       withPlayers(g, {testing::thiefEmployer()});
       ::mkfifo((g / "data/robv7.dat").c_str(), 0644);
     },
     {{"not-a-file", "stop"}, {"night-stops", "stop"}},
     2},
    {"StampALink",
     [](const fs::path& g) {
       // The link leads to a regular file with a well-formed stamp, so what the check objects to
       // is the link itself and not a missing target or bad contents.
       testing::putFile(g, "elsewhere", "0\r\n");
       fs::remove(g / "ghettime.dat");
       fs::create_symlink("elsewhere", g / "ghettime.dat");
     },
     {{"link", "stop"}, {"night-stops", "stop"}},
     2},
    {"CaseTwins",
     [](const fs::path& g) { testing::putFile(g, "data/GHETTO.DAT", testing::plainPlayers(2)); },
     {{"case-twins", "warning"}},
     1},
    {"LeftoverTemporaryFile",
     [](const fs::path& g) { testing::putFile(g, "data/ghetto.$$$", std::string(634, 'x')); },
     {{"leftover-temporary", "warning"}},
     1},
    {"NoPlayerFile",
     [](const fs::path& g) { fs::remove(g / "data/ghetto.dat"); },
     {{"no-player-file", "stop"}, {"night-no-player-file", "stop"}},
     2},
    {"NoDataDirectory",
     [](const fs::path& g) { fs::remove_all(g / "data"); },
     {{"no-data-directory", "stop"}, {"night-no-player-file", "stop"}},
     2},
    {"WallWithAPartialEntry",
     [](const fs::path& g) {
       // A wall entry takes 184 bytes, so 200 bytes are one whole entry and 16 bytes of another.
       testing::putFile(g, "wall.dat", std::string(200, 'w'));
       testing::putFile(g, "data/1line.dat", "A line\r\n");
     },
     {{"wall-partial-entry", "warning"}},
     1},
    {"ReadOnlyForTheUserOfTheCheck",
     [](const fs::path& g) {
       // Everyone may enter and read, but only the owner may write. The check runs as user 65534,
       // who is not the owner, so it can read the game and foresee that a night started by this
       // user would stop.
       fs::permissions(g, fs::perms(0755));
       fs::permissions(g / "data", fs::perms(0755));
       for (const char* name : {"ghettime.dat", "data/ghetto.dat", "bionews.dat"})
         fs::permissions(g / name, fs::perms(0644));
     },
     {{"no-access", "stop"}, {"night-stops", "stop"}},
     2,
     true},
    {"FilesTheGamesOwnerCannotUse",
     [](const fs::path& g) {
       // The directory now belongs to user 4321, while the player file still belongs to root and
       // is closed to all others. The check runs as root here and can read everything, so the
       // trouble is the game owner's and only a warning.
       ASSERT_EQ(::chown(g.c_str(), 4321, 4321), 0);
       fs::permissions(g / "data/ghetto.dat", fs::perms(0600));
     },
     {{"owner-no-access", "warning"}},
     1,
     true},
};

class DamagedGameTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedGameTest, NamesTheHazardWithItsSeverityAndChangesNothing) {
  const Damage& damage = GetParam();
  if (damage.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to set owners or users";
  TempDir game;
  writeCleanGame(game.path());
  damage.damage(game.path());
  const auto before = snapshot(game.path());
  // The user of the check is the unprivileged one where the damage is about access.
  const std::string as = damage.label == std::string("ReadOnlyForTheUserOfTheCheck")
                             ? "setpriv --reuid=65534 --regid=65534 --clear-groups "
                             : "";
  const ProgramRun json = runCheck(game.path(), "--check --json", as);
  const ProgramRun text = runCheck(game.path(), "--check", as);
  EXPECT_EQ(snapshot(game.path()), before);
  EXPECT_TRUE(testing::isOneJsonObject(json.out)) << json.out << json.err;
  // A finding that is not in the report has an empty severity, so a missing one fails here just as
  // a wrong one does.
  for (const auto& [id, severity] : damage.findings)
    EXPECT_EQ(testing::severityOf(json.out, id), severity) << id << "\n" << text.out;
  // A finding that hangs on the night's draws may differ between the two runs.
  if (damage.exitCode >= 0) {
    EXPECT_EQ(json.exitCode, damage.exitCode) << text.out;
    // The two formats describe the same game and must agree on the exit code.
    EXPECT_EQ(text.exitCode, json.exitCode);
  }
  // Hazards belong in the report on standard output; even a stop writes nothing to standard error.
  EXPECT_EQ(text.err, "");
}

INSTANTIATE_TEST_SUITE_P(Hazards, DamagedGameTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CheckE2eTest, ALockHeldByARunningStartIsToldWithoutTakingIt) {
  TempDir game;
  writeCleanGame(game.path());
  testing::putFile(game.path(), "nightly.lck", "");
  UniqueFd fd(::open((game.path() / "nightly.lck").c_str(), O_RDWR));
  ASSERT_TRUE(fd);
  // Zeroed on purpose: a start and length of 0 cover the whole file, and F_OFD_SETLK demands that
  // l_pid be 0.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // The lock belongs to the open file description and not to this process, so it conflicts with
  // other openings of the file and ends when the last descriptor of this one is closed.
  ASSERT_EQ(::fcntl(fd.get(), F_OFD_SETLK, &whole), 0);
  const auto before = snapshot(game.path());
  const ProgramRun run = runCheck(game.path(), "--check --json");
  EXPECT_EQ(testing::severityOf(run.out, "lock-held"), "warning") << run.out;
  fd.reset();  // the lock goes with the descriptor
  // The lock file still exists but nobody holds it, so its mere presence must not be reported.
  const ProgramRun free = runCheck(game.path(), "--check --json");
  EXPECT_EQ(testing::severityOf(free.out, "lock-held"), "") << free.out;
  // Compared before the next file is added, since that changes the directory.
  EXPECT_EQ(snapshot(game.path()), before);
  // The stand-in of a file system that takes no locks.
  testing::putFile(game.path(), "nightly.lck.pid", "4242\n");
  // No lock is held now; the entry nightly.lck.pid alone has to bring the warning back.
  const ProgramRun entry = runCheck(game.path(), "--check --json");
  EXPECT_EQ(testing::severityOf(entry.out, "lock-held"), "warning") << entry.out;
}

TEST(CheckE2eTest, TooLittleFreeSpaceIsAStopAndTheNightThenStopsWith101) {
  testing::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  writeCleanGame(disk.path());
  // A first run with room to spare shows that the finding below comes from filling the disk and
  // not from the small disk as such.
  const ProgramRun roomy = runCheck(disk.path(), "--check --json");
  EXPECT_EQ(testing::severityOf(roomy.out, "disk-full"), "") << roomy.out;
  disk.fill();
  const auto before = snapshot(disk.path());
  const ProgramRun run = runCheck(disk.path(), "--check --json");
  EXPECT_EQ(testing::severityOf(run.out, "disk-full"), "stop") << run.out;
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(snapshot(disk.path()), before);
  // The real night comes last, since it may change the game. It ends with 101, Turbo Pascal's code
  // for a disk write error, which confirms the stop the check foresaw.
  const ProgramRun night =
      testing::runInDirectory(disk.path().string(), testing::shellQuoted(GHETTO_EXECUTABLE));
  EXPECT_EQ(night.exitCode, 101) << night.err;
}

// A night that replaced the player file and was stopped before its news landed: the check names
// what the next start lands, leaves the journal where it is, and the start then lands just that.
TEST(CheckE2eTest, AWaitingJournalIsForeseenAndLandedByTheNextStart) {
  TempDir game;
  writeCleanGame(game.path());
  // This variable hides the helper players() for the rest of the test.
  struct stat players {};
  ASSERT_EQ(::stat((game / "data/ghetto.dat").c_str(), &players), 0);
  const std::string notice = "`5a notice of last night\r\n";
  JournalEntry news;
  news.place = NightPlace::kDataDirectory;
  news.name = "robv1.dat";
  // The news file does not exist yet, so the entry allows its creation and brings the header that
  // a new file starts with.
  news.mayCreate = true;
  news.found = false;
  news.header = newsHeaderBytes();
  news.bytes = notice;
  // The ends of the blocks within the bytes; the single notice is one block that ends where the
  // bytes do.
  news.blockEnds = {notice.size()};
  NightJournal night;
  // The journal names the player file now in place, by device, inode and size, as the one the
  // night put there. The player file must therefore not be replaced between the stat above and the
  // start below.
  night.playerFile.after = {static_cast<std::uint64_t>(players.st_dev),
                            static_cast<std::uint64_t>(players.st_ino)};
  night.playerFile.size = static_cast<std::uint64_t>(players.st_size);
  night.entries = {news};
  testing::putFile(game.path(), "ghetto.jnl", journalBytes(night));
  // As the night makes it: the player file's bits without the other users' ones.
  ASSERT_EQ(::chmod((game / "ghetto.jnl").c_str(), (players.st_mode & 0777) & ~0007u), 0);

  const auto before = snapshot(game.path());
  const ProgramRun json = runCheck(game.path(), "--check --json");
  const ProgramRun text = runCheck(game.path(), "--check");
  EXPECT_EQ(snapshot(game.path()), before);
  EXPECT_EQ(testing::severityOf(json.out, "journal-lands"), "ok") << json.out;
  EXPECT_EQ(testing::figureOf(json.out, "journal-lands", "journalFiles"), 1);
  // The file is still to be created, so its header counts along with the notice.
  EXPECT_EQ(testing::figureOf(json.out, "journal-lands", "journalBytes"),
            static_cast<long long>(news.header.size() + notice.size()));
  // The 3 lines are the one line of the notice and the two of the header before it.
  EXPECT_NE(text.out.find("  ok      ghetto.jnl holds the news of a night that replaced the player "
                          "file but stopped before its news landed: the next start lands it "
                          "first, in data/robv1.dat (3 lines, "),
            std::string::npos)
      << text.out;
  // News waiting to land is no hazard: the next start deals with it, so the game counts as clean.
  EXPECT_EQ(json.exitCode, 0) << text.out;

  const ProgramRun start =
      testing::runInDirectory(game.path().string(), testing::shellQuoted(GHETTO_EXECUTABLE));
  EXPECT_EQ(start.exitCode, 0) << start.err;
  // The whole file is compared, so news landed twice or anything added to it would fail as well.
  EXPECT_EQ(testing::readFile(game / "data/robv1.dat"), news.header + notice);
  // The journal must be gone once its news has landed, or a later start would find it again.
  EXPECT_FALSE(fs::exists(game / "ghetto.jnl"));
}

TEST(CheckE2eTest, NeverWaitsForTheNightsPauses) {
  // Forty bosses keep the title: two seconds of pauses each, 80 s in all, beyond the check's
  // time limit of 60 s.
  std::vector<PlayerRecord> bosses;
  for (std::int16_t i = 1; i <= 40; ++i) {
    PlayerRecord boss = testing::human("Boss " + std::to_string(i), i);
    boss.setIsBoss(1);
    bosses.push_back(boss);
  }
  TempDir game;
  testing::writeGame(game.path(), players(bosses));
  const ProgramRun run = runCheck(game.path(), "--check --json");
  // All forty bosses are counted, so the check went through the whole night; a run cut off by the
  // time limit would not have reported them.
  EXPECT_EQ(testing::figureOf(run.out, "night-boss", "bossesKept"), 40) << run.out << run.err;
}

TEST(CheckE2eTest, OnATerminalTheSeveritiesAreInColor) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  TempDir game;
  writeCleanGame(game.path());
  fs::remove(game / "ghettime.dat");  // a first start: one warning
  // script(1) gives the program a terminal of its own as standard output.
  const ProgramRun run = testing::runInDirectory(
      game.path().string(),
      "timeout 60 script -qec " +
          testing::shellQuoted(testing::shellQuoted(GHETTO_EXECUTABLE) + " --check") +
          " /dev/null");
  // Both words are padded to eight characters inside the color codes, so the columns line up as
  // they do without colors. Code 93 is bright yellow, 92 bright green, and 39 returns to the
  // default color.
  EXPECT_NE(run.out.find("\x1b[93mwarning \x1b[39m"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\x1b[92mok      \x1b[39m"), std::string::npos) << run.out;
}

TEST(CheckE2eTest, AnAccessListIsAWarningToLookAt) {
  TempDir game;
  writeCleanGame(game.path());
  const std::string command = "setfacl -m u:65534:rw " +
                              testing::shellQuoted((game / "data/ghetto.dat").string()) +
                              " 2>/dev/null";
  // The command fails where setfacl is not installed as well as where the file system has no
  // access lists; either way the case cannot be set up.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no access lists here";
  // Taken after setfacl, which itself changes the file's change time and can change its mode bits.
  const auto before = snapshot(game.path());
  const ProgramRun run = runCheck(game.path(), "--check --json");
  EXPECT_EQ(testing::severityOf(run.out, "access-list"), "warning") << run.out;
  EXPECT_EQ(snapshot(game.path()), before);
}

TEST(CheckE2eTest, NamesAndPathsWithControlBytesStayValidJson) {
  TempDir root;
  // The directory's name holds an escape sequence and the byte 0xFF, which is never valid in
  // UTF-8, so the path itself needs escaping in the report.
  const fs::path game = root.path() / "game\x1b[31m\xff";
  fs::create_directory(game);
  // The name is split into two literals because a hex escape takes every hex digit that follows:
  // in one piece, the a of "and" would become part of it.
  PlayerRecord odd = testing::human(
      "Bell\x07"
      "and\xe9",
      1);
  // An unescaped quote from the kind would end its JSON string early.
  odd.setKind("HU\"MN");
  testing::writeGame(game, players({odd}));
  const ProgramRun run = runCheck(game, "--check --json");
  EXPECT_TRUE(testing::isOneJsonObject(run.out)) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.find('\x07'), std::string::npos);
  EXPECT_NE(run.out.find("\\u001b[31m\\u00ff"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace ghetto
