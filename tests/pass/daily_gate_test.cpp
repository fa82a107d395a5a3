/*
 * Checks when the nightly pass runs. The gate compares the first line of ghettime.dat with a stamp
 * built from today's date: equal text means nothing to do, a missing file is only created, and
 * other text stores today's stamp and then runs the pass. The fixture fixes the date, the players
 * and the draws. Each test prepares the stamp file, calls runDailyGate and judges the console
 * transcript and the files left behind. What can stop a night, such as an entry under the
 * journal's name, has to stop it before the stamp changes, or the day would count as done.
 */
#include "pass/daily_gate.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/runtime_error.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::GameFixture;

class DailyGateTest : public GameFixture {
 protected:
  DailyGateTest() {
    clock.date = {1997, 3, 5};  // stamp 2005
    writePlayers({testing::human("Ann", 1)});
    random.draws = {0};  // start roll 1: no wall entry
  }
  // Searches the whole transcript since the fixture was built, so a pass from an earlier call in
  // the same test still counts.
  bool passRan() const {
    return console.transcript().find("Running maintenance") != std::string::npos;
  }
  std::ostringstream errors;
};

TEST_F(DailyGateTest, FirstStartOnlyCreatesTheStampMinusOne) {
  const std::string players = fileText("/game/data/ghetto.dat");
  runDailyGate(services, errors);
  // One less than today's 2005 can't match, so the pass is put off by one start, not by one day.
  EXPECT_EQ(fileText("/game/ghettime.dat"), "2004\r\n");
  EXPECT_EQ(console.transcript(), "");
  EXPECT_EQ(fileText("/game/data/ghetto.dat"), players);

  // The next start, the same day, runs the pass.
  runDailyGate(services, errors);
  EXPECT_TRUE(passRan());
  EXPECT_EQ(fileText("/game/ghettime.dat"), "2005\r\n");
}

TEST_F(DailyGateTest, SameDayDoesNothing) {
  files.addFile("ghettime.dat", "2005\r\n");
  // Drops the entries made by the setup, so the loop below sees only what the gate itself touched.
  files.clearLog();
  runDailyGate(services, errors);
  EXPECT_EQ(console.transcript(), "");
  EXPECT_EQ(fileText("/game/ghettime.dat"), "2005\r\n");
  for (const auto& entry : files.log()) {
    EXPECT_EQ(entry.find("ghetto.dat"), std::string::npos) << entry;
  }
}

// 1997 + 2 + 6 is 2005, the same sum as 1997 + 3 + 5, so the gate takes the file for today's.
TEST_F(DailyGateTest, DatesFarApartCanShareAStamp) {
  clock.date = {1997, 2, 6};
  files.addFile("ghettime.dat", "2005\r\n");
  runDailyGate(services, errors);
  EXPECT_FALSE(passRan());
}

class StoredStampTest : public DailyGateTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(StoredStampTest, AnyOtherTextRunsThePassWithTodaysStampStoredFirst) {
  files.addFile("ghettime.dat", GetParam());
  runDailyGate(services, errors);
  EXPECT_TRUE(passRan());
  EXPECT_EQ(fileText("/game/ghettime.dat"), "2005\r\n");
  EXPECT_EQ(clock.dateReads, 3) << "the date is read again for the stored stamp";
}

// The comparison is on text, not on the number: a leading zero or a space on either side makes
// 2005 differ. In the last value the first line is empty, and the 2005 on the second line is not
// looked at.
INSTANTIATE_TEST_SUITE_P(Texts, StoredStampTest,
                         ::testing::Values("", "2004\r\n", "02005\r\n", " 2005\r\n", "2005 \r\n",
                                           "garbage\x1A\x01",
                                           "2005" + std::string(77, ' ') + "\r\n",
                                           std::string(81, '2'), "\r\n2005\r\n"));

TEST_F(DailyGateTest, OnlyTheFirstEightyCharactersOfTheLineCount) {
  files.addFile("ghettime.dat", "2005\r\n" + std::string(500, 'x'));
  runDailyGate(services, errors);
  EXPECT_FALSE(passRan()) << "only the first line is read";
}

TEST_F(DailyGateTest, StampWithoutLineEndStillMatches) {
  files.addFile("ghettime.dat", "2005");
  runDailyGate(services, errors);
  EXPECT_FALSE(passRan());
}

// The stored 1 differs from 2005, so a pass is due, and the stamp is written before it starts. The
// refused write therefore ends the start with no pass output.
TEST_F(DailyGateTest, AStampThatCannotBeStoredStopsBeforeThePass) {
  files.addFile("ghettime.dat", "1\r\n");
  files.setReadOnly("ghettime.dat");
  try {
    runDailyGate(services, errors);
    FAIL() << "expected a run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kAccessDenied);
    EXPECT_EQ(error.location(), "create /game/ghettime.dat");
  }
  EXPECT_FALSE(passRan());
}

TEST_F(DailyGateTest, ADirectoryNamedLikeTheStampCannotBeCreated) {
  files.addDirectory("ghettime.dat");
  try {
    runDailyGate(services, errors);
    FAIL() << "expected a run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kAccessDenied);
  }
}

// Counts the bytes read from one file through every open of it.
class CountedReads final : public ForwardingFileSystem {
 public:
  // The path is compared as exact text with the one in each call, so it must be spelled as the
  // gate spells it.
  CountedReads(FileSystem& target, std::string path)
      : ForwardingFileSystem(target), path_(std::move(path)) {}
  void after(const ForwardedCall& call, IoCode) override {
    if ((call.name == "read" || call.name == "readAt") && call.path == path_) read += call.got;
  }
  std::uint64_t read = 0;

 private:
  std::string path_;
};

// However large the stamp file grows, the gate reads its first 80 bytes and keeps its first 4 KiB
// for a give-way, and nothing else of it.
TEST_F(DailyGateTest, AHugeStampCostsNoMoreThanItsFirstBytes) {
  // The quiet start has to come first: nothing clears the console between rounds, and passRan
  // would find the text of an earlier pass.
  for (const std::string& start : {std::string("2005\r\n"), std::string("1999\r\n")}) {
    SCOPED_TRACE(start);
    files.addFile("ghettime.dat", start + std::string(8 << 20, 'x'));
    CountedReads counted(files, "ghettime.dat");
    Services onCounted{console, clock, counted, random};
    runDailyGate(onCounted, errors);
    EXPECT_EQ(passRan(), start == "1999\r\n");
    // The counter is new in each round, so the limit of 4096 + 80 = 4176 bytes holds for one
    // start, against a file of over 8 MiB.
    EXPECT_LE(counted.read, 4096u + 80u);
  }
}

// Whatever is under the journal's name by the time a night is due can only be a leftover, or a
// name taken from under the night: a file goes, as the temporary file's leftovers do; an entry
// that cannot go stops the night before its stamp, so that no day is lost to a pass that would
// fail at its end.
struct TakenJournalName {
  const char* name;
  std::vector<std::string> files;        // leftovers made first
  std::vector<std::string> directories;  // then directories
  // True where a directory holds the name in either case, even with a removable file beside it.
  bool stops;
};

void PrintTo(const TakenJournalName& taken, std::ostream* out) {
  *out << taken.name;
}

class TakenJournalNameTest : public DailyGateTest,
                             public ::testing::WithParamInterface<TakenJournalName> {};

TEST_P(TakenJournalNameTest, StopsBeforeTheStampOrIsCleared) {
  const TakenJournalName& taken = GetParam();
  files.addFile("ghettime.dat", "1\r\n");
  for (const std::string& name : taken.files) files.addFile(name, "left over");
  for (const std::string& name : taken.directories) files.addDirectory(name);
  const std::string players = fileText("/game/data/ghetto.dat");
  if (taken.stops) {
    try {
      runDailyGate(services, errors);
      FAIL() << "expected a run-time error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), error_code::kAccessDenied);
      EXPECT_EQ(error.location(), "create /game/ghetto.jnl");
    }
    // The old 1 still differs from today's stamp, so the next start finds the night due again.
    EXPECT_EQ(fileText("/game/ghettime.dat"), "1\r\n") << "the day is not lost";
    EXPECT_FALSE(passRan());
    EXPECT_EQ(fileText("/game/data/ghetto.dat"), players);
  } else {
    runDailyGate(services, errors);
    EXPECT_TRUE(passRan());
    EXPECT_EQ(fileText("/game/ghettime.dat"), "2005\r\n");
  }
  // Holds on both paths: leftover files are removed even when a directory then stops the night.
  for (const std::string& name : taken.files) EXPECT_FALSE(files.contents(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, TakenJournalNameTest,
    ::testing::Values(
        TakenJournalName{"ADirectory", {}, {"ghetto.jnl"}, true},
        TakenJournalName{"ADirectoryInCapitals", {}, {"GHETTO.JNL"}, true},
        TakenJournalName{"AFileBesideADirectoryInCapitals", {"ghetto.jnl"}, {"GHETTO.JNL"}, true},
        TakenJournalName{"LeftoverFilesInTwoCases", {"ghetto.jnl", "Ghetto.Jnl"}, {}, false}),
    [](const ::testing::TestParamInfo<TakenJournalName>& info) {
      // GoogleTest builds the test's name from this, so names must be unique and free of spaces
      // and punctuation.
      return std::string(info.param.name);
    });

// Year, month and day are added as plain numbers: 2099 + 12 + 31 = 2142.
TEST(DayStampTest, SumOfTheDate) {
  EXPECT_EQ(dayStamp({1997, 3, 5}), "2005");
  EXPECT_EQ(dayStamp({2099, 12, 31}), "2142");
  EXPECT_EQ(dayStamp({1980, 1, 1}), "1982");
}

}  // namespace
}  // namespace ghetto
