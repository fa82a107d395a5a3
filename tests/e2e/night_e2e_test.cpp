// Runs the real executable in temporary game directories and compares the bytes it leaves.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "data/player_record.hpp"
#include "platform/unique_fd_posix.hpp"
#include "support/game_fixture.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace ghetto {
namespace {

using testing::TempDir;

// Binds the shared helper to the executable path the build passes in as a macro, so a test names
// just the game directory and gets back the exit code and both output streams.
testing::ProgramRun runNightly(const std::filesystem::path& game) {
  return testing::runNightly(game.string(), GHETTO_EXECUTABLE);
}

// The date is taken at each call, after the program has run, so a run and its check must fall on
// the same day for the bytes to match.
std::string startScreen() {
  return "\x1b[2J\x1b[H"
         "\x1b[95mRunning maintenance on\x1b[97m VREKs \x1b[95mon [\x1b[94m" +
         testing::todaySlashDate() +
         "\x1b[95m] \n"
         "\n"
         "\x1b[93mScrubbing the alley and sidewalks...\n"
         "\n"
         "\x1b[91mCollecting \x1b[96mtaxes \x1b[91mfor the boSS..\n"
         "\x1b[92mcalculating [\x1b[97mfive\x1b[32m] percent interest \x1b[92mon gold..\n";
}

// Kept apart from the start screen because notices can come between the two, and because a night
// that cannot open its data shows the first without the second.
const std::string kClosingLines =
    "\x1b[96mDone!\n"
    "\x1b[97mThe ROVEDA is ready for Bussiness.\n";

TEST(NightE2eTest, FirstStartThenThePassThenNothingUntilTomorrow) {
  TempDir game;
  game.write("data/ghetto.dat", "");

  auto run = runNightly(game.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  // The first start only writes a stamp one below today's: if today's were 20000, the file would
  // hold 19999 and a line end. That makes the next start due.
  EXPECT_EQ(game.read("ghettime.dat"),
            std::to_string(std::stoi(testing::todayStamp()) - 1) + "\r\n");

  run = runNightly(game.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, startScreen() + kClosingLines);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(game.read("ghettime.dat"), testing::todayStamp() + "\r\n");
  EXPECT_EQ(game.read("data/ghetto.dat"), "");
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));

  // The stamp now equals today's, so this start finds nothing to do and prints nothing.
  run = runNightly(game.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
}

TEST(NightE2eTest, RecordsComeThroughWithOnlyTheNightlyFieldsChanged) {
  TempDir game;
  std::vector<PlayerRecord> records;
  for (int i = 0; i < 3; ++i) {
    // The seeds 0, 40 and 80 differ per record, and the named fields are set afterwards so that
    // the pattern does not overwrite them.
    PlayerRecord record = testing::patternedRecord(static_cast<std::uint8_t>(40 * i));
    record.setName("Player " + std::to_string(i));
    record.setKind("HUMAN");
    record.setPlayerNo(static_cast<std::int16_t>(i + 1));
    records.push_back(record);
  }
  // Seven stray bytes follow the three whole records. They are too few to form a fourth, and the
  // size check below expects them gone.
  game.write("data/ghetto.dat", testing::recordBytes(records) + "partial");
  game.write("ghettime.dat", "0\r\n");

  const auto run = runNightly(game.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, startScreen() + kClosingLines);
  const auto after = testing::parseRecords(game.read("data/ghetto.dat"));
  ASSERT_EQ(after.size(), records.size());
  EXPECT_EQ(game.read("data/ghetto.dat").size(), 3 * PlayerRecord::kSize) << "partial dropped";
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    // The roll is drawn at random, so its range is checked and not one value.
    EXPECT_GE(after[i].humanRoll(), 1);
    EXPECT_LE(after[i].humanRoll(), 5);
    EXPECT_EQ(after[i].humanQuota(), 100000000);
    EXPECT_EQ(after[i].dailyValue488(), -100);
    // Sampled bytes outside the nightly fields; comparing whole records would fail on the fields
    // the pass sets.
    for (std::size_t offset : {0u, 1u, 66u, 155u, 172u, 621u, 633u}) {
      EXPECT_EQ(after[i].bytes[offset], records[i].bytes[offset]) << "offset " << offset;
    }
  }
}

TEST(NightE2eTest, AMissingDataDirectoryShowsTheErrorScreenAndEndsWithZero) {
  TempDir game;
  // Only the stamp is written, so no data directory exists, and the old value 1 makes the night
  // due.
  game.write("ghettime.dat", "1\r\n");
  const auto run = runNightly(game.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, startScreen() + "\x1b[2J\x1b[H\x07\x07\x07\x1b[97mError opening data file.\n");
  // The stamp moves to today even though the data file could not be opened.
  EXPECT_EQ(game.read("ghettime.dat"), testing::todayStamp() + "\r\n");
}

TEST(NightE2eTest, AFailedCheckedOperationIsReportedOnStandardError) {
  TempDir game;
  // A directory holding the stamp's name makes its creation fail, before anything reaches the
  // screen.
  std::filesystem::create_directory(game / "ghettime.dat");
  const auto run = runNightly(game.path());
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Runtime error 5 at create " + (game / "ghettime.dat").string() + ".\n");
}

TEST(NightE2eTest, AConsoleThatGoesAwayDoesNotStopTheNight) {
  TempDir game;
  PlayerRecord record = testing::human("Ann", 1);
  // Any start value other than -100 would do: finding -100 afterwards proves that the pass rewrote
  // the record.
  record.setDailyValue488(7);
  game.write("data/ghetto.dat", testing::recordBytes({record}));
  game.write("ghettime.dat", "0\r\n");
  // The reader of the program's output has gone before the first line is written.
  const std::string command = "cd '" + game.path().string() + "' && { sleep 0.2; '" +
                              std::string(GHETTO_EXECUTABLE) + "' 2>'" + (game / "err").string() +
                              "'; echo $? >'" + (game / "status").string() + "'; } | true";
  // This status is that of the pipeline's last command, true, so it says nothing about the
  // program, whose own exit code goes to the status file. Death by SIGPIPE would show there as
  // 141.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(game.read("status"), "0\n");
  EXPECT_EQ(game.read("err"), "");
  const auto after = testing::parseRecords(game.read("data/ghetto.dat"));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].dailyValue488(), -100) << "the night ran to its end";
  EXPECT_FALSE(game.exists("data/ghetto.$$$"));
}

TEST(NightE2eTest, TheDemoGameRunsThroughTheNight) {
  TempDir parent;
  const std::string demo = (parent / "demo").string();
  ASSERT_EQ(
      std::system(("'" + std::string(GHETTO_DEMO_TOOL) + "' '" + demo + "' >/dev/null").c_str()),
      0);
  const auto before = testing::parseRecords(parent.read("demo/data/ghetto.dat"));
  const auto run = runNightly(std::filesystem::path(demo));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // notices in between are left unchecked.
  EXPECT_EQ(run.out.rfind(startScreen(), 0), 0u);
  EXPECT_NE(run.out.find(kClosingLines), std::string::npos);
  EXPECT_EQ(testing::parseRecords(parent.read("demo/data/ghetto.dat")).size(), before.size());
}

// The command line of a night at one frozen moment, so that two nights of the same game show the
// same, within a time limit. The sanitizer build's runtime must come first among the libraries,
// which faketime's preload breaks; the check is switched off, the runtime still runs.
std::string frozenNight() {
  return "timeout 120 env ASAN_OPTIONS=verify_asan_link_order=0 faketime -f '2026-03-05 "
         "23:11:18' " +
         testing::shellQuoted(GHETTO_EXECUTABLE);
}

// The write calls of a night's standard output: it goes to a sequenced-packet socket, where each
// message is one write call.
std::vector<std::string> nightWrites(const std::string& game, int& exitCode) {
  int ends[2];
  // On failure the exit code keeps the caller's value, which starts at -1, so the test still
  // fails.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return {};
  const UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  const std::string command = "cd " + testing::shellQuoted(game) + " && " + frozenNight();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(writer.get(), 1);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The parent must drop its own copy of the writing end, or the loop below would never see the
  // end of the stream and would hang.
  writer.reset();
  std::vector<std::string> writes;
  char buffer[1 << 16];
  // Each call takes one message, and 0 comes once the last writer has closed. Reading ends before
  // the wait, because a child blocked on a full socket would never exit.
  for (ssize_t n; (n = ::recv(reader.get(), buffer, sizeof buffer, 0)) > 0;) {
    writes.emplace_back(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and is reported as -1.
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return writes;
}

// The demo night, every kind of line among it, on the terminal a line a write; the bytes are
// those of the same night written to a file.
TEST(NightE2eTest, EachLineOfTheNightIsOneWriteWithTheBytesOfTheNightInAFile) {
  if (std::system("command -v faketime >/dev/null") != 0) GTEST_SKIP() << "needs faketime";
  TempDir parent;
  // Each night gets its own game, since a night stamps and rewrites the directory it runs in.
  for (const char* name : {"to-file", "to-socket"}) {
    const std::string demo = (parent / name).string();
    ASSERT_EQ(
        std::system(("'" + std::string(GHETTO_DEMO_TOOL) + "' '" + demo + "' >/dev/null").c_str()),
        0);
  }
  auto toFile = std::async(std::launch::async, [&] {
    return testing::runInDirectory((parent / "to-file").string(), frozenNight());
  });
  int exitCode = -1;
  const std::vector<std::string> writes = nightWrites((parent / "to-socket").string(), exitCode);
  const testing::ProgramRun inFile = toFile.get();

  ASSERT_EQ(inFile.exitCode, 0) << inFile.err;
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(inFile.out.find("collected ["), std::string::npos) << "a treasury notice's lines";
  std::string shown;
  for (const std::string& written : writes) {
    shown += written;
    // The first newline must also be the last byte: a write of "Done!" and a newline has 6 bytes
    // and its newline at 5. Two lines in one write, or a line without its end, fail.
    EXPECT_EQ(written.find('\n'), written.size() - 1) << "one whole line: " << written;
  }
  EXPECT_EQ(shown, inFile.out);
  EXPECT_EQ(writes.size(),
            static_cast<std::size_t>(std::count(inFile.out.begin(), inFile.out.end(), '\n')));
}

}  // namespace
}  // namespace ghetto
