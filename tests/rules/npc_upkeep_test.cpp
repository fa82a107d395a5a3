/*
 * Checks applyNpcUpkeep by running it on one record through testing::applyRule, against a game
 * directory held in memory. The fixture seeds the town news and builds a record named Ace; each
 * test sets the fields that steer the rule, scripts the random draws where the exact gains matter,
 * then compares console transcript, record, town news and file log. Interest, promotion and news
 * failure run as parameterized suites whose case tables hold the boundary values. promotedWith and
 * earnsPromotion are checked beside the rule, because they must predict the promotions it carries
 * out.
 */
#include "rules/npc_upkeep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "data/money_samples.hpp"
#include "data/real6.hpp"
#include "platform/random_source.hpp"
#include "platform/runtime_error.hpp"
#include "rules/rule_night.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::GameFixture;

constexpr const char* kTownNews = "/game/bionews.dat";
// Text already in the town news before the rule runs; finding it in front of the new blocks shows
// that the rule appends and does not overwrite.
constexpr const char* kOldNews = "`2yesterday's news\r\n";
constexpr const char* kAnnounced = "{10}Updating [{15}Ace{10}]\n{wait 500}";
constexpr const char* kHeading = "`4-`9=`%-=`$Roveda Newz`4-`9=-`%=-\r\n";
constexpr const char* kSeparator =
    "                                 `2-`1=`2-`1=`2-`1=`2-`1=`2-\r\n";

// One promotion's block is three lines: heading, promotion, separator. The parentheses matter,
// since without them the first + would join two char pointers, which does not compile.
std::string townNewsBlock(const std::string& promotionText) {
  return kHeading + ("`#Ace `2" + promotionText + "\r\n") + kSeparator;
}

// Rounds a test amount into the six-byte form the record stores; widen goes the other way when a
// result is read back.
Real6 money(long double value) {
  return narrow(money_samples::ext(value));
}

class NpcUpkeepTest : public GameFixture {
 protected:
  // The town news has to exist beforehand, because a promotion that cannot open it ends in a
  // RuntimeError.
  NpcUpkeepTest() { files.addFile(kTownNews, kOldNews); }

  // Start values differ from what the rule leaves behind, so each write shows: statC 3 lies below
  // its maximum of 500, and the nightly values -1 and 77 must become 5 and 0. Safe gold is left to
  // the test.
  PlayerRecord ace(std::uint8_t level, std::int32_t score) {
    PlayerRecord record = testing::npc("Ace", 9);
    record.setLevel(level);
    record.setScore(score);
    record.setKills(0);
    record.setStatA(10);
    record.setStatB(20);
    record.setStatC(3);
    record.setStatCMax(500);
    record.setNpcNightlyA(-1);
    record.setNpcNightlyB(77);
    return record;
  }

  // Log entries have the form "operation path", so only exact matches on the town news are counted
  // and traffic on other files is ignored.
  int townNewsOperations(const std::string& operation) const {
    const std::string entry = operation + " " + kTownNews;
    return static_cast<int>(std::count(files.log().begin(), files.log().end(), entry));
  }
};

TEST_F(NpcUpkeepTest, QuietNightTranscriptAndRecord) {
  PlayerRecord record = ace(1, 0);
  record.setSafeGold(money(1000000));
  PlayerRecord expected = record;
  // Each draw from random(10) is raised by one before it is added: 3 takes the score from 0 to 4,
  // and 5 takes the kills from 0 to 6.
  random.draws = {3, 5};

  testing::applyRule(applyNpcUpkeep, record, services);

  EXPECT_EQ(console.transcript(),
            std::string(kAnnounced) +
                "{2}[{15}50,000{2}] interest earned, {2}total gold [{14}1,000,000{2}]  \n"
                "{wait 100}");
  EXPECT_EQ(random.log, (std::vector<std::string>{"reseed", "random 10", "random 10"}));
  // Score and kills grow, statC is refilled, the nightly values are set; the interest is shown
  // but the safe keeps what it held.
  expected.setScore(4);
  expected.setKills(6);
  expected.setStatC(500);
  expected.setNpcNightlyA(5);
  expected.setNpcNightlyB(0);
  // Comparing the whole record, not single fields, also catches a write to a byte the rule has no
  // business touching.
  EXPECT_EQ(record.bytes, expected.bytes);
  // No promotion: the town news is neither opened nor changed.
  EXPECT_EQ(townNewsOperations("open"), 0);
  EXPECT_EQ(fileText(kTownNews), kOldNews);
}

TEST_F(NpcUpkeepTest, ARecordThatIsNotExactlyAnNpcIsLeftAlone) {
  // Near misses in case, length and trailing space: the kind must match exactly.
  for (const char* kind : {"HUMAN", "npc", "NPC ", "NPc", ""}) {
    SCOPED_TRACE(kind);
    // Score 5000 and 1000 in the safe would bring promotions and interest to an NPC, so a rule
    // that let one of these kinds through could not go unnoticed.
    PlayerRecord record = ace(1, 5000);
    record.setKind(kind);
    record.setSafeGold(money(1000));
    const PlayerRecord before = record;
    // The log carries over from one kind to the next; emptying it here ties the check below to
    // this run alone.
    files.clearLog();
    testing::applyRule(applyNpcUpkeep, record, services);
    EXPECT_TRUE(record.bytes == before.bytes);
    EXPECT_EQ(console.transcript(), "");
    EXPECT_TRUE(random.log.empty());
    EXPECT_TRUE(files.log().empty());
    EXPECT_EQ(clock.timeReads, 0);
  }
}

struct InterestCase {
  long double safeGold;
  const char* interest;  // both texts empty when no report is due
  const char* total;
};

class NpcInterestTest : public NpcUpkeepTest, public ::testing::WithParamInterface<InterestCase> {};

TEST_P(NpcInterestTest, ReportsFivePercentBelowTheCapOnly) {
  const InterestCase& c = GetParam();
  // Level 5 has no promotion above it, so no bonus changes the safe and no promotion line mixes
  // with the interest report.
  PlayerRecord record = ace(5, 0);
  const Real6 gold = money(c.safeGold);
  record.setSafeGold(gold);
  testing::applyRule(applyNpcUpkeep, record, services);
  std::string report;
  if (*c.interest != '\0') {
    report = std::string("{2}[{15}") + c.interest + "{2}] interest earned, {2}total gold [{14}" +
             c.total + "{2}]  \n{wait 100}";
  }
  EXPECT_EQ(console.transcript(), kAnnounced + report);
  EXPECT_EQ(record.safeGold(), gold);
}

// The report needs a balance above 0 and below 50,000,000,000. A balance of 1 is still reported,
// though its interest of 0.05 shows as 0; 49,999,999,999 yields 2,499,999,999.95, shown as
// 2,500,000,000.
INSTANTIATE_TEST_SUITE_P(
    Balances, NpcInterestTest,
    ::testing::Values(InterestCase{1000000, "50,000", "1,000,000"},
                      InterestCase{12345, "617", "12,345"},  // 617.25
                      InterestCase{10, "1", "10"},           // 0.5 rounds away from zero
                      InterestCase{1, "0", "1"},
                      InterestCase{49999999999.0L, "2,500,000,000", "49,999,999,999"},
                      InterestCase{0, "", ""}, InterestCase{-100, "", ""},
                      InterestCase{50000000000.0L, "", ""}, InterestCase{50000000001.0L, "", ""},
                      InterestCase{1e15L, "", ""}));

// What one promotion changes. newLevel replaces the level, while stat, statCMax and bonus are
// amounts added to what the record holds; stat goes to both statA and statB.
struct Row {
  std::uint8_t newLevel;
  std::int16_t stat;
  std::int32_t statCMax;
  Extended bonus;
  const char* consoleLine;
  const char* newsText;
};

// Row n stands at index n - 1 and lifts level n to n + 1. The first row's console line is worded
// differently from the other three.
const Row kRows[] = {
    {2, 100, 1000, 100000, "{2}[{15}Ace{2}] moving up a level.\n", " was promoted to a `%thief`2."},
    {3, 200, 2000, 250000, "{2}moving [{15}Ace{2}] up a level.\n",
     " was promoted to a `%Hitman`2."},
    {4, 300, 3000, 500000, "{2}moving [{15}Ace{2}] up a level.\n", " was promoted to a `%Boss`2."},
    {5, 500, 10000, 1000000, "{2}moving [{15}Ace{2}] up a level.\n",
     " was promoted to a [`fVreK`2] ."},
};

struct PromotionCase {
  const char* label;
  std::uint8_t level;
  std::int32_t score;  // kills start at 0 and the draws add 1 to each
  // Row numbers counted from 1, in the order they fire; empty when no promotion is due.
  std::vector<int> rowsFired;
  // GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
  // case.
  friend void PrintTo(const PromotionCase& c, std::ostream* os) { *os << c.label; }
};

class NpcPromotionTest : public NpcUpkeepTest,
                         public ::testing::WithParamInterface<PromotionCase> {};

TEST_P(NpcPromotionTest, FiresTheRowsWhoseTestsPass) {
  const PromotionCase& c = GetParam();
  PlayerRecord record = ace(c.level, c.score);
  // An empty safe earns no interest report, so the transcript holds just the announcement and the
  // promotion lines, and the final safe gold is the sum of the bonuses.
  record.setSafeGold(Real6{});
  random.draws = {0, 0};

  testing::applyRule(applyNpcUpkeep, record, services);

  std::string shown = kAnnounced;
  std::string news = kOldNews;
  // Starts from the level as given, so a record at level 0 that earns nothing must stay at 0 and
  // not be raised to 1.
  std::uint8_t level = c.level;
  int stat = 0;
  std::int32_t statCMax = 500;
  Extended gold = 0;
  // Adds up the rows in firing order. For {2, 3, 4} stat reaches 200 + 300 + 500 = 1000, statCMax
  // 500 + 2000 + 3000 + 10000 = 15500 and gold 1,750,000.
  for (int row : c.rowsFired) {
    const Row& r = kRows[row - 1];
    shown += r.consoleLine;
    news += townNewsBlock(r.newsText);
    level = r.newLevel;
    stat += r.stat;
    statCMax += r.statCMax;
    gold = gold + r.bonus;
  }
  EXPECT_EQ(console.transcript(), shown);
  EXPECT_EQ(fileText(kTownNews), news);
  EXPECT_EQ(record.level(), level);
  // What the check predicts from the standing after the night's gains is what the step did.
  EXPECT_EQ(earnsPromotion(record.standing(), c.level), !c.rowsFired.empty());
  EXPECT_EQ(record.statA(), 10 + stat);
  EXPECT_EQ(record.statB(), 20 + stat);
  EXPECT_EQ(record.statCMax(), statCMax);
  // The refill must use the maximum after the promotions; filling statC before them would leave it
  // at the old 500.
  EXPECT_EQ(record.statC(), statCMax);
  EXPECT_EQ(widen(record.safeGold()), gold);
  // Every block opens and closes the town news on its own.
  const int blocks = static_cast<int>(c.rowsFired.size());
  EXPECT_EQ(townNewsOperations("open"), blocks);
  EXPECT_EQ(townNewsOperations("write"), 3 * blocks);
  EXPECT_EQ(townNewsOperations("close"), blocks);
  EXPECT_EQ(files.openFiles(), 0);
}

constexpr std::int32_t kMaxScore = std::numeric_limits<std::int32_t>::max();

// Rows 1 to 3 need a standing above 100, 300 and 500, but row 4 fires at 800 itself. Each row
// tests the level left by the row before it, so one night can climb several: 400 at level 1
// becomes a standing of 402, which passes rows 1 and 2 and stops short of row 3.
INSTANTIATE_TEST_SUITE_P(Standings, NpcPromotionTest,
                         ::testing::Values(
                             // Standing is score + kills after the night's +1 and +1.
                             PromotionCase{"Standing100IsNotEnough", 1, 98, {}},
                             PromotionCase{"Standing101MakesThief", 1, 99, {1}},
                             PromotionCase{"LevelZeroCountsAsOne", 0, 99, {1}},
                             PromotionCase{"Standing300IsNotEnoughForHitman", 2, 298, {}},
                             PromotionCase{"Standing301MakesHitman", 2, 299, {2}},
                             PromotionCase{"Standing500IsNotEnoughForBoss", 3, 498, {}},
                             PromotionCase{"Standing501MakesBoss", 3, 499, {3}},
                             PromotionCase{"Standing799IsNotEnoughForVrek", 4, 797, {}},
                             PromotionCase{"Standing800ItselfMakesVrek", 4, 798, {4}},
                             PromotionCase{"LevelThreeWith150", 3, 148, {}},
                             PromotionCase{"LevelTwoClimbsThreeLevels", 2, 4998, {2, 3, 4}},
                             PromotionCase{"LevelOneClimbsAllTheWay", 1, 798, {1, 2, 3, 4}},
                             PromotionCase{"ThiefWithHitmanStanding", 1, 400, {1, 2}},
                             PromotionCase{"TopLevelStaysPut", 5, 100000, {}},
                             PromotionCase{"LevelAboveTheTableStaysPut", 200, 100000, {}},
                             PromotionCase{"NegativeStanding", 0, -1000, {}},
                             // score wraps to the most negative value, so standing is negative too.
                             PromotionCase{"ScoreWrapsNegative", 1, kMaxScore, {}}),
                         [](const auto& info) { return std::string(info.param.label); });

// What the check asks before the night: the promotion with a night's growth, its sum in 32 bits.
TEST(PromotedWithTest, TheFourRowsAndTheirLevels) {
  // The arguments are standing, level and growth: 98 + 2 = 100 does not exceed 100.
  EXPECT_FALSE(promotedWith(98, 1, 2));
  EXPECT_TRUE(promotedWith(99, 1, 2));  // 101
  // 170 would pass the first row's threshold, but at level 3 only the one above 500 counts.
  EXPECT_FALSE(promotedWith(150, 3, 20));
  EXPECT_TRUE(promotedWith(780, 4, 20));  // 800 fires row 4
  EXPECT_FALSE(promotedWith(5000, 5, 2));
  // The sum becomes -2147483629, below every threshold.
  EXPECT_FALSE(promotedWith(2147483647, 1, 20));  // wraps negative in 32 bits
  EXPECT_TRUE(promotedWith(200, 0, 2));           // level 0 is taken as 1
}

// The four blocks of a climb from level 1, byte for byte.
TEST_F(NpcUpkeepTest, TownNewsOfAFullClimb) {
  PlayerRecord record = ace(1, 5000);
  testing::applyRule(applyNpcUpkeep, record, services);
  // Spelled out again instead of using kSeparator and townNewsBlock, so that a slip in those
  // helpers cannot hide itself.
  const std::string rule = std::string(33, ' ') + "`2-`1=`2-`1=`2-`1=`2-`1=`2-\r\n";
  EXPECT_EQ(rule.size(), 62u);
  EXPECT_EQ(
      fileText(kTownNews),
      std::string(kOldNews) +
          "`4-`9=`%-=`$Roveda Newz`4-`9=-`%=-\r\n`#Ace `2 was promoted to a `%thief`2.\r\n" + rule +
          "`4-`9=`%-=`$Roveda Newz`4-`9=-`%=-\r\n`#Ace `2 was promoted to a `%Hitman`2.\r\n" +
          rule + "`4-`9=`%-=`$Roveda Newz`4-`9=-`%=-\r\n`#Ace `2 was promoted to a `%Boss`2.\r\n" +
          rule +
          "`4-`9=`%-=`$Roveda Newz`4-`9=-`%=-\r\n`#Ace `2 was promoted to a [`fVreK`2] .\r\n" +
          rule);
  // All four bonuses together: 100,000 + 250,000 + 500,000 + 1,000,000.
  EXPECT_EQ(widen(record.safeGold()), 1850000);
}

TEST_F(NpcUpkeepTest, StatsWrapAtTheirWidth) {
  // With gains of 2 to 20 the standing ends between 202 and 220, so exactly the first row fires,
  // adding 100 to both stats and 1000 to the maximum of statC.
  PlayerRecord record = ace(1, 200);
  record.setStatA(32700);
  record.setStatB(std::numeric_limits<std::int16_t>::min());
  record.setStatCMax(std::numeric_limits<std::int32_t>::max() - 500);
  testing::applyRule(applyNpcUpkeep, record, services);
  // 32700 + 100 = 32800 does not fit 16 bits and becomes 32800 - 65536 = -32736. statB starts at
  // the lowest value and merely rises by 100.
  EXPECT_EQ(record.statA(), -32736);
  EXPECT_EQ(record.statB(), -32668);
  // The maximum passes the 32-bit limit by 500 and lands 499 above the lowest value; statC is then
  // refilled to that negative number.
  EXPECT_EQ(record.statCMax(), std::numeric_limits<std::int32_t>::min() + 499);
  EXPECT_EQ(record.statC(), record.statCMax());
}

TEST_F(NpcUpkeepTest, BonusIsAddedToTheSafeWithoutACap) {
  PlayerRecord record = ace(1, 200);
  // One below the limit for interest; the first row's 100,000 carries the safe past it, and
  // nothing is cut off.
  record.setSafeGold(money(49999999999.0L));
  testing::applyRule(applyNpcUpkeep, record, services);
  EXPECT_EQ(widen(record.safeGold()), money_samples::ext(50000099999.0L));
}

TEST_F(NpcUpkeepTest, ReseedsAfterTheReportAndDrawsScoreBeforeKills) {
  // The two ends of the draw range, chosen unequal so that swapping score and kills would show:
  // the gains must be 1 and 10.
  random.draws = {0, 9};
  PlayerRecord record = ace(1, 0);
  record.setSafeGold(money(20));
  std::string shownAtReseed;
  // Captures the transcript at the moment of reseeding, which is how the order of report and
  // reseed becomes visible.
  random.onReseed = [&] { shownAtReseed = console.transcript(); };
  testing::applyRule(applyNpcUpkeep, record, services);
  EXPECT_EQ(shownAtReseed, std::string(kAnnounced) +
                               "{2}[{15}1{2}] interest earned, {2}total gold [{14}20{2}]  \n"
                               "{wait 100}");
  EXPECT_EQ(console.transcript(), shownAtReseed);
  EXPECT_EQ(record.score(), 1);
  EXPECT_EQ(record.kills(), 10);
}

struct TownNewsFailureCase {
  const char* label;
  bool directory;  // otherwise the file is missing
  int code;
  friend void PrintTo(const TownNewsFailureCase& c, std::ostream* os) { *os << c.label; }
};

class NpcTownNewsFailureTest : public NpcUpkeepTest,
                               public ::testing::WithParamInterface<TownNewsFailureCase> {};

TEST_P(NpcTownNewsFailureTest, TheFirstPromotionStopsTheProgram) {
  // Undoes the file the fixture's constructor added, leaving the path missing or free for a
  // directory.
  files.remove(kTownNews);
  if (GetParam().directory) files.addDirectory(kTownNews);
  // Enough score for all four promotions, so a rule that carried on after the failure would show
  // more than the first line.
  PlayerRecord record = ace(1, 5000);
  try {
    testing::applyRule(applyNpcUpkeep, record, services);
    // FAIL returns from the test body and throws no RuntimeError, so the handler below does not
    // swallow it.
    FAIL() << "expected a run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), GetParam().code);
    EXPECT_EQ(error.location(), std::string("append ") + kTownNews);
  }
  // The first promotion was shown, then the program stopped; nothing was created.
  EXPECT_EQ(console.transcript(), std::string(kAnnounced) + kRows[0].consoleLine);
  // The failed open is logged too, and no second attempt follows.
  EXPECT_EQ(townNewsOperations("open"), 1);
  EXPECT_FALSE(files.contents(kTownNews).has_value());
  EXPECT_EQ(files.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NpcTownNewsFailureTest,
                         ::testing::Values(TownNewsFailureCase{"Missing", false, 2},
                                           TownNewsFailureCase{"Directory", true, 5}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(NpcUpkeepTest, MissingTownNewsIsFineWithoutAPromotion) {
  files.remove(kTownNews);
  // The score ends at 20 at most and the kills at 10, well short of the standing of 101 that the
  // first promotion needs.
  PlayerRecord record = ace(1, 10);
  testing::applyRule(applyNpcUpkeep, record, services);
  EXPECT_EQ(record.npcNightlyA(), 5);
  EXPECT_FALSE(files.contents(kTownNews).has_value());
}

// With the program's own generator, seeded afresh from a clock that moves on, both gains stay
// from 1 to 10 and every value comes up for each.
TEST(NpcUpkeepRangeTest, RealGeneratorCoversBothRanges) {
  testing::RealRandomGame game;
  std::set<int> scoreGains;
  std::set<int> killsGains;
  for (int i = 0; i < 1000; ++i) {
    // The rule reseeds from the clock on every run; with the time standing still, each pass would
    // repeat the same two draws.
    game.tick(i);
    PlayerRecord record = testing::npc("Ace", 9);
    // The top level rules out promotions, which matters because this game has no town news to
    // append to.
    record.setLevel(5);
    testing::applyRule(applyNpcUpkeep, record, game.services);
    ASSERT_GE(record.score(), 1);
    ASSERT_LE(record.score(), 10);
    ASSERT_GE(record.kills(), 1);
    ASSERT_LE(record.kills(), 10);
    scoreGains.insert(record.score());
    killsGains.insert(record.kills());
  }
  // With every gain already held between 1 and 10, ten distinct values mean that none was left
  // out.
  EXPECT_EQ(scoreGains.size(), 10u);
  EXPECT_EQ(killsGains.size(), 10u);
}

}  // namespace
}  // namespace ghetto
