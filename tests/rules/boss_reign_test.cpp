#include "rules/boss_reign.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "doubles/faulty_file_system.hpp"
#include "platform/runtime_error.hpp"
#include "rules/rule_night.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::human;
using testing::kDataDir;

const std::string kBossFile = std::string(kDataDir) + "/boss.dat";

// Takes the days as text because the console shows them with thousands separators: 1234 days must
// appear as "1,234".
std::string daysOnTop(const std::string& name, const std::string& days) {
  return "\n{9}Paying Roveda Boss [{14}" + name + "{9}] {2}[{13}" + days +
         "{2}] {9}days on top.\n{wait 1000}\n{wait 1000}";
}

std::string dethroned(const std::string& name) {
  return "{15}" + name + " {10}being dethroned as {13}Boss.\n";
}

class BossReign : public testing::GameFixture {
 protected:
  // The default of 10 days makes a kept title show 11. Score and kills stay separate, so a test
  // can choose how the standing is made up.
  PlayerRecord boss(std::int32_t score, std::int32_t kills, std::int32_t days = 10) {
    PlayerRecord record = human("Vito", 7);
    record.setIsBoss(1);
    record.setScore(score);
    record.setKills(kills);
    record.setBossDays(days);
    return record;
  }

  // Runs the step and checks that it changed the title fields alone.
  PlayerRecord reign(const PlayerRecord& before) {
    // Works on a copy, then puts the two title fields back to their old values; if the remaining
    // bytes still match, nothing else was written.
    PlayerRecord record = before;
    testing::applyRule(applyBossReign, record, services);
    PlayerRecord rest = record;
    rest.setIsBoss(before.isBoss());
    rest.setBossDays(before.bossDays());
    EXPECT_TRUE(rest.bytes == before.bytes) << "bytes beside isBoss and bossDays changed";
    return record;
  }

  // Fits only records still named "Vito", as boss() makes them. The number and its shown form are
  // passed separately, so wrong formatting is not hidden by a right count.
  void expectKept(const PlayerRecord& record, std::int32_t days, const std::string& shown) {
    EXPECT_EQ(record.isBoss(), 1);
    EXPECT_EQ(record.bossDays(), days);
    EXPECT_EQ(console.transcript(), daysOnTop("Vito", shown));
  }

  void expectDethroned(const PlayerRecord& record) {
    EXPECT_EQ(record.isBoss(), 0);
    EXPECT_EQ(record.bossDays(), 0);
    EXPECT_EQ(console.transcript(), dethroned("Vito"));
  }
};

// The mark on line 2 against the standing; a tie keeps the title.
TEST_F(BossReign, DethronesOnlyWhenTheMarkIsAboveTheStanding) {
  // A standing of 1000 + 499 falls below 1500, while 1000 + 500 ties and stays. With 65528 filler
  // bytes, CR LF and "1500" with its CR LF, the file is exactly 65536 bytes, so the mark just fits
  // the read. After 252 blanks only "150" is within the first 255 characters, hence 150 stays and
  // 149 falls.
  const struct {
    const char* name;
    std::string contents;
    std::int32_t score;
    std::int32_t kills;
    bool kept;
  } cases[] = {
      {"below the mark", "Mark\r\n1500\r\n", 1000, 499, false},
      {"on the mark", "Mark\r\n1500\r\n", 1000, 500, true},
      {"above the mark", "Mark\r\n1500\r\n", 1000, 501, true},
      {"leading blanks", "Mark\r\n   1500\r\n", 1000, 499, false},
      {"real notation", "Mark\r\n1500.5\r\n", 1500, 0, false},
      {"real notation kept", "Mark\r\n1500.5\r\n", 1501, 0, true},
      {"exponent", "Mark\r\n1e3\r\n", 999, 0, false},
      {"fraction above zero", "Mark\r\n0.5\r\n", 0, 0, false},
      {"no line end", "Mark\r\n1500", 1499, 0, false},
      {"end mark",
       "Mark\r\n1500\x1A"
       "9\r\n",
       1499, 0, false},
      {"long first line", std::string(300, 'x') + "\r\n1500\r\n", 1499, 0, false},
      // The file is read as far as 64 KiB, far beyond any boss file.
      {"first line filling the read", std::string(65536 - 8, 'x') + "\r\n1500\r\n", 1499, 0, false},
      // Only the first 255 characters of the line count: the mark reads as 150.
      {"long second line", "Mark\r\n" + std::string(252, ' ') + "1500\r\n", 150, 0, true},
      {"long second line below", "Mark\r\n" + std::string(252, ' ') + "1500\r\n", 149, 0, false},
      // Compared as reals, beyond the 32-bit range of the standing.
      {"mark above any standing", "Mark\r\n2147483648\r\n", INT_MAX, 0, false},
      {"mark below any standing", "Mark\r\n-2147483649\r\n", INT_MIN, 0, true},
      {"negative mark", "Mark\r\n-10\r\n", -10, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.addFile(kBossFile, c.contents);
    console.clear();
    const PlayerRecord record = reign(boss(c.score, c.kills));
    if (c.kept) {
      expectKept(record, 11, "11");
    } else {
      expectDethroned(record);
    }
  }
}

// Whatever does not read as a number gives a mark of 0: only a negative standing falls.
TEST_F(BossReign, AnUnreadableMarkIsZero) {
  // Blanks before the number are accepted in the table above, but one behind it makes the line
  // unreadable here. In the last case 65534 filler bytes and CR LF use up the 65536 bytes, so the
  // mark starts one byte too late.
  const struct {
    const char* name;
    std::string contents;
  } cases[] = {{"empty", std::string()},
               {"one line", "Mark\r\n"},
               {"one line without end", "Mark"},
               {"empty second line", "Mark\r\n\r\n1500\r\n"},
               {"trailing blank", "Mark\r\n1500 \r\n"},
               {"thousands separator", "Mark\r\n1,500\r\n"},
               {"letters", "Mark\r\nabc\r\n"},
               {"garbage", "\x01\xFF\r\n\x7F\x80\x1B\r\n"},
               {"line feeds alone end nothing", "Mark\n1500\n"},
               // Nothing beyond the first 64 KiB is read: a mark there is no mark.
               {"mark beyond the read", std::string(65536 - 2, 'x') + "\r\n1500\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.addFile(kBossFile, c.contents);
    console.clear();
    // Standings of 0 and -1 lie on either side of the tie: the first must stay and the second must
    // fall, which a mark of 1500 would not allow.
    expectKept(reign(boss(0, 0)), 11, "11");
    console.clear();
    expectDethroned(reign(boss(-1, 0)));
  }
}

// INT_MAX + 1 wraps to INT_MIN, which is below the mark of 0. A sum in a wider type would be
// positive and keep the title.
TEST_F(BossReign, TheStandingIsTheWrappedThirtyTwoBitSum) {
  files.addFile(kBossFile, "Mark\r\n0\r\n");
  expectDethroned(reign(boss(INT_MAX, 1)));
}

// No file at all differs from an unreadable mark: a standing of -50 would fall to a mark of 0, yet
// here it stays. In the refused case the file does hold a mark of 99999, so the title can only
// survive because the open failed.
TEST_F(BossReign, WithoutAReadableBossFileEveryBossStays) {
  const struct {
    const char* name;
    bool directory;
    const char* openFailure;
  } cases[] = {
      {"missing", false, nullptr}, {"a directory", true, nullptr}, {"refused open", false, "open"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.remove(kBossFile);
    if (c.directory) files.addDirectory(kBossFile);
    if (c.openFailure) files.addFile(kBossFile, "Mark\r\n99999\r\n");
    // Made anew for each case, so an injected failure does not carry over into the next one.
    testing::FaultyFileSystem failing(files);
    if (c.openFailure) failing.failOn(kBossFile, c.openFailure, 5);
    console.clear();
    PlayerRecord record = boss(-50, 0);
    Services withFailures{console, clock, failing, random};
    testing::applyRule(applyBossReign, record, withFailures);
    expectKept(record, 11, "11");
    EXPECT_EQ(files.openFiles(), 0);
  }
}

// Unlike a failed open, which lets the boss stay, a failure after the open is raised as a
// RuntimeError with the code and the operation. It stops the step for a record without the title
// too, since the file is read whether or not the record is a boss.
TEST_F(BossReign, AFailedReadOrCloseOfAnOpenBossFileStops) {
  const struct {
    const char* operation;
    int code;
  } cases[] = {{"read", 100}, {"close", 101}};
  for (const auto& c : cases) {
    for (std::uint8_t isBoss : {1, 0}) {
      SCOPED_TRACE(std::string(c.operation) + (isBoss ? " boss" : " no boss"));
      files.addFile(kBossFile, "Mark\r\n1500\r\n");
      testing::FaultyFileSystem failing(files);
      failing.failOn(kBossFile, c.operation, c.code);
      console.clear();
      PlayerRecord record = boss(5000, 0);
      record.setIsBoss(isBoss);
      const PlayerRecord before = record;
      Services withFailures{console, clock, failing, random};
      try {
        testing::applyRule(applyBossReign, record, withFailures);
        ADD_FAILURE() << "no RuntimeError";
      } catch (const RuntimeError& error) {
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.location(), std::string(c.operation) + " " + kBossFile);
      }
      // The error has to come before the step changes the record or prints, even when only the
      // close fails and the line has already been read.
      EXPECT_TRUE(record.bytes == before.bytes);
      EXPECT_EQ(console.transcript(), "");
      EXPECT_EQ(files.openFiles(), 0);
    }
  }
}

// 1e40 does read as a number, so it is not turned into 0 like unreadable text; it fails when it is
// stored. The location names the storing, not a file operation, and the file is closed by then.
TEST_F(BossReign, AMarkTooLargeToStoreStops) {
  files.addFile(kBossFile, "Mark\r\n1e40\r\n");
  PlayerRecord record = boss(0, 0);
  try {
    testing::applyRule(applyBossReign, record, services);
    ADD_FAILURE() << "no RuntimeError";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), 205);
    EXPECT_EQ(error.location(), "store mark of " + kBossFile);
  }
  EXPECT_EQ(files.openFiles(), 0);
  EXPECT_EQ(console.transcript(), "");
}

TEST_F(BossReign, ARecordWithoutTheTitleIsLeftAloneButTheFileIsStillRead) {
  files.addFile(kBossFile, "Mark\r\n1500\r\n");
  // Standings below and above the mark, so neither outcome may touch the record; its 42 days stay
  // although it has no title.
  for (std::int32_t score : {-5, 0, 5000}) {
    SCOPED_TRACE(score);
    PlayerRecord before = boss(score, 0, 42);
    before.setIsBoss(0);
    // Empties the log so that its first entry belongs to this run and not to an earlier score.
    files.clearLog();
    const PlayerRecord record = reign(before);
    EXPECT_TRUE(record.bytes == before.bytes);
    EXPECT_EQ(console.transcript(), "");
    EXPECT_EQ(files.log().front(), "open " + kBossFile);
  }
}

// The count is a wrapping 32-bit number: one day after INT_MAX is INT_MIN, shown with its sign and
// separators. Negative counts go up like others, from -5 to -4.
TEST_F(BossReign, CountsAndShowsTheDaysOnTop) {
  const struct {
    std::int32_t before;
    std::int32_t after;
    const char* shown;
  } cases[] = {{0, 1, "1"},
               {999, 1000, "1,000"},
               {1233, 1234, "1,234"},
               {-5, -4, "-4"},
               {INT_MAX, INT_MIN, "-2,147,483,648"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    console.clear();
    expectKept(reign(boss(0, 0, c.before)), c.after, c.shown);
  }
}

// The standing of 1500 ties with the mark and stays, going from 3 days to 4, while 1000 falls.
// Both records go through the same RuleNight, so the transcript holds both results in order.
TEST_F(BossReign, EveryBossOfThePassIsJudgedByTheFileAsItStands) {
  files.addFile(kBossFile, "Mark\r\n1500\r\n");
  PlayerRecord first = boss(1500, 0, 3);
  first.setName("`4Red");
  PlayerRecord second = boss(1000, 0, 3);
  second.setName("Sal");
  files.clearLog();
  testing::RuleNight pass(services);
  pass.run(applyBossReign, first);
  pass.run(applyBossReign, second);
  EXPECT_EQ(first.isBoss(), 1);
  EXPECT_EQ(first.bossDays(), 4);
  EXPECT_EQ(second.isBoss(), 0);
  // A name's own color codes reach the console as they stand.
  EXPECT_EQ(console.transcript(),
            "\n{9}Paying Roveda Boss [{14}{4}Red{9}] {2}[{13}4{2}] {9}days on top.\n{wait 1000}\n"
            "{wait 1000}" +
                dethroned("Sal"));
  // Each comparison adds 1 when it matches, which counts the log entries for boss.dat alone.
  int opens = 0;
  int reads = 0;
  for (const std::string& entry : files.log()) {
    opens += entry == "open " + kBossFile;
    reads += entry == "read " + kBossFile;
  }
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(reads, 2) << "one read of both lines for each record";
}

TEST_F(BossReign, AMarkChangedDuringTheNightTakesEffectAtTheNextRecord) {
  testing::RuleNight pass(services);
  // A first line longer than one read of the file: the mark lies beyond the bytes it gives.
  const std::string longName(5000, 'x');
  // The standing is 1000 throughout, so only the file decides. The order matters, as a mark kept
  // from the night before would often give the wrong answer: 500 becomes 1500, and "500" grows to
  // "5000" by a single character. The long files that go from 1500 to 500 differ only behind their
  // first 5000 bytes, and the repeated entries cover a file with the same contents as before.
  const struct {
    std::optional<std::string> file;  // none: no boss.dat
    bool keeps;
  } nights[] = {{"Mark\r\n1500\r\n", false},
                {"Mark\r\n500\r\n", true},
                {"Mark\r\n1500\r\n", false},
                {std::nullopt, true},
                {"Mark\r\n1000.5\r\n", false},
                {"Mark\r\n1000.5\r\n", false},
                {longName + "\r\n1500\r\n", false},
                {longName + "\r\n500\r\n", true},
                {longName + "\r\n500\r\n", true},
                {"Mark\r\n500", true},
                {"Mark\r\n5000", false}};
  for (const auto& night : nights) {
    // Cut to 20 characters to keep the 5000-byte first lines out of the failure message.
    SCOPED_TRACE(night.file ? night.file->substr(0, 20) : "no file");
    files.remove(kBossFile);
    if (night.file) files.addFile(kBossFile, *night.file);
    PlayerRecord record = boss(1000, 0);
    pass.run(applyBossReign, record);
    EXPECT_EQ(record.isBoss(), night.keeps);
  }
}

}  // namespace
}  // namespace ghetto
