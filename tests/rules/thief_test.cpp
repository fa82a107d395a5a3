/*
 * Tests the thief rule, which adds a random haul to a player's kills, uses up one day of the
 * contract and reports both in the personal news. The table of cases scripts the draw and checks
 * the record, the calls to the generator and the news text together. Further tests cover existing,
 * oddly numbered and uncreatable news files. The last test uses the real generator to check the
 * bounds of the haul, which a scripted draw cannot show.
 */
#include "rules/thief.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <set>
#include <string>

#include "platform/random_source.hpp"
#include "platform/runtime_error.hpp"
#include "rules/rule_night.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::GameFixture;
using testing::kDataDir;

constexpr const char* kHeading = "`903/05/2024`5:`2\r\n";
constexpr const char* kStopLine = "`2Your thief has decided to stop working. \r\n";

std::string haulLine(int haul) {
  return "`2Your thief transferred [`f" + std::to_string(haul) +
         "`2] kill(s) to your account. \r\n";
}

// Takes the days left after the night's decrement, so a contract of 4 days reports 3 more.
std::string moreDaysLine(int days) {
  return "`2Your thief will work for [`e" + std::to_string(days) + "`2] more day(s)/night(s).\r\n";
}

class ThiefTest : public GameFixture {
 protected:
  // Player number 7 decides the news path the tests read, and the 1000 kills give a start from
  // which the haul shows as a difference.
  PlayerRecord thiefHirer(std::uint8_t daysLeft, std::uint8_t hasThief = 1) {
    PlayerRecord record = testing::human("Vinnie", 7);
    record.setThiefDaysLeft(daysLeft);
    record.setHasThief(hasThief);
    record.setKills(1000);
    return record;
  }
};

// The days left decide whether the thief works, not the flag: with 0 days the rule returns before
// it touches the generator, the clock or a file.
TEST_F(ThiefTest, NoDaysLeftChangesNothingEvenWithTheFlagSet) {
  PlayerRecord record = thiefHirer(0, 1);
  const PlayerRecord before = record;
  testing::applyRule(applyThief, record, services);
  EXPECT_EQ(record.bytes, before.bytes);
  EXPECT_TRUE(random.log.empty());
  EXPECT_EQ(clock.timeReads, 0);
  EXPECT_TRUE(files.log().empty());
  EXPECT_FALSE(files.contents(testing::dataNewsPath(7)).has_value());
}

// One night of the thief with the record's values before and after. The range is the argument
// expected in the call to the generator, so draws run from 0 to one below it and hauls from 1 up
// to it. The last field picks the closing news line: the stop line once no days are left,
// otherwise the count of days.
struct ThiefCase {
  const char* label;
  std::uint8_t daysBefore;
  std::uint8_t hasThiefBefore;
  std::int32_t killsBefore;
  int scriptedDraw;  // Random(n) gives this; the haul is one more
  int expectedRange;
  std::uint8_t daysAfter;
  std::uint8_t hasThiefAfter;
  std::int32_t killsAfter;
  bool stops;
  friend void PrintTo(const ThiefCase& c, std::ostream* os) { *os << c.label; }
};

class ThiefNightTest : public ThiefTest, public ::testing::WithParamInterface<ThiefCase> {};

TEST_P(ThiefNightTest, DrawsUsesUpADayAndReports) {
  const ThiefCase& c = GetParam();
  PlayerRecord record = thiefHirer(c.daysBefore, c.hasThiefBefore);
  record.setKills(c.killsBefore);
  PlayerRecord expected = record;
  expected.setThiefDaysLeft(c.daysAfter);
  expected.setHasThief(c.hasThiefAfter);
  expected.setKills(c.killsAfter);
  random.draws = {c.scriptedDraw};

  testing::applyRule(applyThief, record, services);

  // Only the three contract fields move; every other byte comes through.
  EXPECT_EQ(record.bytes, expected.bytes);
  // The whole log is compared, so the reseed must come before the draw, and a second draw would
  // fail the test.
  EXPECT_EQ(random.log,
            (std::vector<std::string>{"reseed", "random " + std::to_string(c.expectedRange)}));
  EXPECT_FALSE(random.outOfRange);
  EXPECT_EQ(clock.timeReads, 1);
  const int haul = c.scriptedDraw + 1;
  EXPECT_EQ(
      fileText(testing::dataNewsPath(7)),
      kHeading + haulLine(haul) + (c.stops ? std::string(kStopLine) : moreDaysLine(c.daysAfter)));
}

// One kill more than the 32-bit maximum is expected to wrap to the minimum: 2147483647 + 1 is
// stored as -2147483648.
constexpr std::int32_t kMaxKills = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinKills = std::numeric_limits<std::int32_t>::min();

// The range follows the days before the decrement: 4 or more draw from 50, 3 or fewer from 20.
// With 3 days left, a draw of 19 gives a haul of 20, so 1000 kills become 1020 and 2 days remain.
// The flag is cleared when the last day is used up; a flag that was already clear neither stops
// the thief nor gets set.
INSTANTIATE_TEST_SUITE_P(
    Contracts, ThiefNightTest,
    ::testing::Values(
        ThiefCase{"FourDaysDrawUpToFifty", 4, 1, 1000, 49, 50, 3, 1, 1050, false},
        ThiefCase{"ThreeDaysDrawUpToTwentyBeforeTheDecrement", 3, 1, 1000, 19, 20, 2, 1, 1020,
                  false},
        ThiefCase{"LastDayClearsTheFlagAndStops", 1, 1, 1000, 0, 20, 0, 0, 1001, true},
        ThiefCase{"FlagNotConsulted", 2, 0, 1000, 4, 20, 1, 0, 1005, false},
        ThiefCase{"LastDayWithTheFlagAlreadyClear", 1, 0, 1000, 9, 20, 0, 0, 1010, true},
        ThiefCase{"LongestContract", 255, 1, 1000, 0, 50, 254, 1, 1001, false},
        ThiefCase{"NegativeKillsRiseBySignedHaul", 5, 1, -30, 9, 50, 4, 1, -20, false},
        ThiefCase{"KillsWrapAtThirtyTwoBits", 5, 1, kMaxKills, 0, 50, 4, 1, kMinKills, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The rule does not look at the kind: a draw of 2 makes a haul of 3, which takes the NPC from 5
// kills to 8.
TEST_F(ThiefTest, AnNpcIsTreatedLikeAHuman) {
  PlayerRecord record = testing::npc("Bot", 7);
  record.setThiefDaysLeft(4);
  record.setKills(5);
  random.draws = {2};
  testing::applyRule(applyThief, record, services);
  EXPECT_EQ(record.kills(), 8);
  EXPECT_EQ(record.thiefDaysLeft(), 3);
  EXPECT_EQ(fileText(testing::dataNewsPath(7)), kHeading + haulLine(3) + moreDaysLine(3));
}

// No draw is scripted here, and the expected haul of 1 relies on the generator double then giving
// 0.
TEST_F(ThiefTest, AppendsToAnExistingFileWithoutAddingAHeader) {
  const std::string earlier = "`5[`oPersonal News`5]\r\n\r\nolder notice\r\n";
  files.addFile(testing::dataNewsPath(7), earlier);
  PlayerRecord record = thiefHirer(1);
  testing::applyRule(applyThief, record, services);
  EXPECT_EQ(fileText(testing::dataNewsPath(7)), earlier + kHeading + haulLine(1) + kStopLine);
}

TEST_F(ThiefTest, ANegativePlayerNumberKeepsItsSignInTheFileName) {
  PlayerRecord record = thiefHirer(2);
  record.setPlayerNo(-3);
  testing::applyRule(applyThief, record, services);
  EXPECT_EQ(fileText(std::string(kDataDir) + "/robv-3.dat"),
            kHeading + haulLine(1) + moreDaysLine(1));
}

class ThiefNewsFailureTest : public ThiefTest,
                             public ::testing::WithParamInterface<testing::UncreatableNews> {};

TEST_P(ThiefNewsFailureTest, ANewsFileThatCannotBeCreatedStopsTheProgram) {
  // The number must be that of the record from thiefHirer, or the rule would create its file
  // without trouble.
  makeNewsUncreatable(GetParam(), 7);
  PlayerRecord record = thiefHirer(4);
  try {
    testing::applyRule(applyThief, record, services);
    FAIL() << "expected a run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), GetParam().code);
    EXPECT_EQ(error.location(), "create " + testing::dataNewsPath(7));
  }
  EXPECT_EQ(files.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThiefNewsFailureTest,
                         ::testing::ValuesIn(testing::kUncreatableNews),
                         testing::uncreatableNewsName);

// With the program's own generator, seeded afresh from a clock that moves on, every haul stays in
// its range and every value of the range comes up.
TEST(ThiefRangeTest, RealGeneratorCoversEachRangeExactly) {
  struct HaulRange {
    std::uint8_t daysBefore;
    int highest;
  };
  for (const HaulRange range : {HaulRange{4, 50}, HaulRange{3, 20}, HaulRange{1, 20}}) {
    SCOPED_TRACE(static_cast<int>(range.daysBefore));
    testing::RealRandomGame game;
    std::set<int> seen;
    for (int i = 0; i < 3000; ++i) {
      game.tick(i);
      // A new record for each run, because the rule uses up a day and the range depends on the
      // days left. Starting from 0 kills makes the kills afterwards equal to the haul.
      PlayerRecord record = testing::human("Vinnie", 7);
      record.setThiefDaysLeft(range.daysBefore);
      record.setKills(0);
      testing::applyRule(applyThief, record, game.services);
      const int haul = record.kills();
      ASSERT_GE(haul, 1);
      ASSERT_LE(haul, range.highest);
      seen.insert(haul);
    }
    // The hauls are whole numbers already checked to lie between 1 and the highest, so a set of
    // that size means none of them was missed.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(range.highest));
  }
}

}  // namespace
}  // namespace ghetto
