/*
 * Runs the safe interest rule by itself on one record and compares the record's bytes, the news
 * file and the console text with expected values. One table sets out the sums credited, another
 * the balances and kinds that earn nothing. The failure tests stop the rule at a chosen file
 * operation and so pin its order: four notice lines, then the credit and the console lines, then
 * the last notice line, the close and the wait.
 */
#include "rules/safe_interest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/extended_text.hpp"
#include "doubles/faulty_file_system.hpp"
#include "platform/runtime_error.hpp"
#include "rules/rule_night.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::human;
using testing::kDataDir;

// Spells a Real6 out byte by byte: the exponent first, then the mantissa from its low byte to its
// high one, with the sign in the top bit of the last. An exponent of 81 hex covers 1 up to 2, so
// 1,050 = 1024 * 1.025390625 has 8B, and 0.025390625 * 128 = 3.25 gives the closing bytes 40 03.
Real6 bytesOf(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
              std::uint8_t b5) {
  return Real6{{b0, b1, b2, b3, b4, b5}};
}

const std::string kHeader = "`5[`oPersonal News`5]\r\n\r\n";
const std::string kNewsPath = std::string(kDataDir) + "/robv12.dat";

// The notice's first four lines, written before the credit.
std::string noticeOpening(const std::string& interest) {
  // A backtick and the character after it form a marker, so the stamp reads 9:07 PM ON 03-05-2024;
  // the 9 in `907 belongs to the marker, not to the minutes.
  return "`99`$:`907 PM ON 03`$-`905`$-`92024\r\n"
         "`!THE ROVEDA TREASURY DEPT :\r\n"
         "`2Please note that your gold in the safe has earned `%five percent`2\r\n"
         "`2interest. A sum of [`$" +
         interest + "`2] was credited to your  account. \r\n";
}

std::string notice(const std::string& interest, const std::string& total) {
  return noticeOpening(interest) + "`2ACCOUNT TOTAL [`%" + total + "`2] .\r\n";
}

// The wait comes after the news file is closed: the close failure below shows both of these lines
// without it.
std::string consoleLines(const std::string& interest, const std::string& total) {
  return "{9}Vito {2}collected [{14}" + interest + "{2}] interest. \n" +
         "{2}Total Gold up to [{14}" + total + "{2}]  \n{wait 100}";
}

class SafeInterest : public testing::GameFixture {
 protected:
  // The number 12 has to match the file name in kNewsPath, or the tests would look at another
  // player's news.
  PlayerRecord saver(const Real6& gold) {
    PlayerRecord record = human("Vito", 12);
    record.setSafeGold(gold);
    return record;
  }
};

TEST_F(SafeInterest, CreditsFivePercentWithANoticeAndTwoConsoleLines) {
  const struct {
    const char* name;
    Real6 before;
    Real6 after;
    const char* interest;
    const char* total;
  } cases[] = {
      {"1,000", narrow(1000), bytesOf(0x8B, 0x00, 0x00, 0x00, 0x40, 0x03), "50", "1,050"},
      // 617.25 is stored as 8A 00 00 00 50 1A; the texts round, the balance keeps the fraction.
      {"12,345", narrow(12345), bytesOf(0x8E, 0x00, 0x00, 0x00, 0x89, 0x4A), "617", "12,962"},
      // 0.05 is stored to 40 bits (7C CD CC CC CC 4C) and added as stored.
      {"1", narrow(1), bytesOf(0x81, 0x66, 0x66, 0x66, 0x66, 0x06), "0", "1"},
      // Just below the ceiling: credited in full, ending above it.
      {"49,999,999,999", real6FromText("49999999999"), bytesOf(0xA4, 0xEF, 0xCF, 0xE6, 0x93, 0x43),
       "2,500,000,000", "52,499,999,999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the news file goes, to have the header written anew, and the
    // console text is emptied before the next run.
    files.remove(kNewsPath);
    console.clear();
    const PlayerRecord before = saver(c.before);
    PlayerRecord record = before;
    testing::applyRule(applySafeInterest, record, services);

    PlayerRecord expected = before;
    expected.setSafeGold(c.after);
    // Comparing all the bytes also catches a change outside the safe's gold, since the record's
    // other bytes hold a pattern.
    EXPECT_TRUE(record.bytes == expected.bytes);
    EXPECT_EQ(fileText(kNewsPath), kHeader + notice(c.interest, c.total));
    EXPECT_EQ(console.transcript(), consoleLines(c.interest, c.total));
    EXPECT_EQ(files.openFiles(), 0);
  }
}

// The cap is kept as its stored bytes; they are the value of the game's text.
TEST(GoldCap, IsTheStoredValueOfTheGamesText) {
  EXPECT_EQ(kGoldCap, real6FromText("50000000000"));
}

// The header depends on the file being created, not on its being empty: an existing file of no
// bytes gets the notice alone. Text without a line end is continued on the same line, and both
// trailing 1A bytes are cut off before the append.
TEST_F(SafeInterest, AnExistingNewsFileGetsTheBlockAtItsEndWithoutAHeader) {
  const struct {
    const char* name;
    std::string before;
    std::string kept;
  } cases[] = {{"empty", "", ""},
               {"older blocks", "`903/04/2024`5:`2\r\nthief\r\n", "`903/04/2024`5:`2\r\nthief\r\n"},
               {"no line end", "old", "old"},
               {"end mark", "old\r\n\x1A\x1A", "old\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.addFile(kNewsPath, c.before);
    PlayerRecord record = saver(narrow(1000));
    testing::applyRule(applySafeInterest, record, services);
    EXPECT_EQ(fileText(kNewsPath), c.kept + notice("50", "1,050"));
  }
}

// The ceiling itself is excluded, and the kind must be exactly HUMAN. A Real6 with exponent byte 0
// counts as zero whatever its other bytes hold, and those bytes must come through as they were.
// Such a record causes no file operation, console text or reading of the time.
TEST_F(SafeInterest, EarnsNothingOutsideItsConditions) {
  const struct {
    const char* name;
    Real6 gold;
    const char* kind;
  } cases[] = {
      {"zero", Real6{}, "HUMAN"},
      {"zero exponent", bytesOf(0x00, 0x12, 0x34, 0x56, 0x78, 0x9A), "HUMAN"},
      {"negative", narrow(-1000), "HUMAN"},
      {"at the ceiling", kGoldCap, "HUMAN"},
      {"above the ceiling", real6FromText("60000000000"), "HUMAN"},
      {"NPC", narrow(1000), "NPC"},
      {"empty kind", narrow(1000), ""},
      {"small letters", narrow(1000), "human"},
      {"short", narrow(1000), "HUMA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecord before = saver(c.gold);
    before.setKind(c.kind);
    PlayerRecord record = before;
    files.clearLog();
    testing::applyRule(applySafeInterest, record, services);
    EXPECT_TRUE(record.bytes == before.bytes);
    EXPECT_TRUE(files.log().empty());
    EXPECT_EQ(console.transcript(), "");
    EXPECT_EQ(clock.timeReads, 0);
  }
}

TEST_F(SafeInterest, ANewsFileThatCannotBeCreatedStopsBeforeTheCredit) {
  const struct {
    const char* name;
    std::string dataDir;
    int code;
    std::string location;
  } cases[] = {{"missing directory", "/game/nowhere", 3, "create /game/nowhere/robv12.dat"},
               {"directory of that name", kDataDir, 5, "create " + kNewsPath}};
  // Makes the second case fail, as a directory now holds the news file's name; the first case
  // fails earlier, on a data directory that does not exist.
  files.addDirectory(kNewsPath);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecord record = saver(narrow(1000));
    try {
      testing::applyRule(applySafeInterest, record, services, 1, c.dataDir);
      ADD_FAILURE() << "no RuntimeError";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(error.location(), c.location);
    }
    EXPECT_EQ(record.safeGold(), narrow(1000));
    EXPECT_EQ(console.transcript(), "");
  }
}

// The credit falls between the fourth and the last notice line, with the console lines around it.
TEST_F(SafeInterest, AFailedNoticeWriteStopsWhereItHappens) {
  // The number is how many calls of that operation succeed before one fails. With 3, the fourth
  // notice line is missing and the gold is still 1,000; with 4, that line is written and the gold
  // is 1,050, but the total line is missing. The header is put in the file beforehand, so it uses
  // up none of these writes.
  const struct {
    const char* operation;
    int after;
    Real6 gold;
    std::string news;
    std::string shown;
  } cases[] = {
      {"write", 0, narrow(1000), kHeader, ""},
      {"write", 3, narrow(1000),
       kHeader + noticeOpening("50").substr(0, noticeOpening("50").rfind("`2interest.")), ""},
      {"write", 4, narrow(1050), kHeader + noticeOpening("50"),
       "{9}Vito {2}collected [{14}50{2}] interest. \n{2}Total Gold up to [{14}1,050{2}]  \n"},
      {"close", 0, narrow(1050), kHeader + notice("50", "1,050"),
       "{9}Vito {2}collected [{14}50{2}] interest. \n{2}Total Gold up to [{14}1,050{2}]  \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.after));
    files.addFile(kNewsPath, kHeader);
    console.clear();
    // Wraps the fixture's own file system, so what was written before the failure can still be
    // read through files.
    testing::FaultyFileSystem failing(files);
    failing.failOn(kNewsPath, c.operation, 101, c.after);
    Services withFailures{console, clock, failing, random};
    PlayerRecord record = saver(narrow(1000));
    try {
      testing::applyRule(applySafeInterest, record, withFailures);
      ADD_FAILURE() << "no RuntimeError";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), 101);
      EXPECT_EQ(error.location(), std::string(c.operation) + " " + kNewsPath);
    }
    EXPECT_EQ(record.safeGold(), c.gold);
    EXPECT_EQ(fileText(kNewsPath), c.news);
    EXPECT_EQ(console.transcript(), c.shown);
    EXPECT_EQ(files.openFiles(), 0);
  }
}

}  // namespace
}  // namespace ghetto
