/*
 * Tests one night of a prostitute's contract, which runs only while its flag is set and nights are
 * left. The step takes off a night, clears the flag on the last one, reseeds, makes sure the
 * player's news file exists, and only then draws the recruits. The number drawn decides which
 * count grows and whether a lay is credited, and the news block reports the outcome. Scripted
 * draws fix each case exactly, and a closing test runs the real generator over the full ranges.
 */
#include "rules/prostitute.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/random_source.hpp"
#include "platform/runtime_error.hpp"
#include "rules/rule_night.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::GameFixture;
using testing::kDataDir;

// Written only when the step has to create the file; a file already there gets just the dated
// block.
constexpr const char* kHeader = "`5[`oPersonal News`5]\r\n\r\n";
// The backtick code takes one character, so the date after it reads 03/05/2024, month first.
constexpr const char* kHeading = "`303/05/2024`!:`2\r\n";
constexpr const char* kQuitLine = "`2Your \"`0temp`2\" prostitute has quit. \r\n";
constexpr const char* kLaysLine = "`2You also got credited with [`%1]`2] lays. \r\n";

// Three recruits or more are female, one or two are male. The record's counts follow the same
// split.
std::string recruitLine(int recruits) {
  const char* kindText = recruits >= 3 ? "`@female hooker(s)`2" : "`9Male hooker(s)`2";
  return "`2Your prostitute recruited [`f" + std::to_string(recruits) + "`2] " + kindText +
         " `2for your stable. \r\n";
}

std::string moreNightsLine(int nights) {
  return "`2Your prostitute will work for [`e" + std::to_string(nights) + "`2] more night(s). \r\n";
}

class ProstituteTest : public GameFixture {
 protected:
  // The counts start at 10, 20 and 30, so a gain that went to the wrong field shows up at once.
  PlayerRecord hirer(std::uint8_t nightsLeft, std::uint8_t hasProstitute = 1) {
    PlayerRecord record = testing::human("Vinnie", 7);
    record.setHasProstitute(hasProstitute);
    record.setProstituteNightsLeft(nightsLeft);
    record.setFemaleHookers(10);
    record.setMaleHookers(20);
    record.setLays(30);
    return record;
  }
};

struct IdleCase {
  const char* label;
  std::uint8_t hasProstitute;
  std::uint8_t nightsLeft;
  friend void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.label; }
};

class ProstituteIdleTest : public ProstituteTest, public ::testing::WithParamInterface<IdleCase> {};

// Either condition missing is enough to stop the step before it reseeds or touches the news;
// nights left with a clear flag are not even counted down.
TEST_P(ProstituteIdleTest, WithoutARunningContractNothingHappens) {
  PlayerRecord record = hirer(GetParam().nightsLeft, GetParam().hasProstitute);
  const PlayerRecord before = record;
  testing::applyRule(applyProstitute, record, services);
  EXPECT_EQ(record.bytes, before.bytes);
  EXPECT_TRUE(random.log.empty());
  EXPECT_TRUE(files.log().empty());
}

INSTANTIATE_TEST_SUITE_P(Contracts, ProstituteIdleTest,
                         ::testing::Values(IdleCase{"FlagSetNoNightsLeft", 1, 0},
                                           IdleCase{"NightsLeftFlagClear", 0, 5},
                                           IdleCase{"NeitherSet", 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// One night from start to finish: the contract before it, the scripted draw, and every field the
// night may change. All other bytes of the record must stay as they were.
struct NightCase {
  const char* label;
  std::uint8_t nightsBefore;
  int scriptedDraw;  // Random(n) gives this; the recruits are one more
  int expectedRange;
  std::uint8_t nightsAfter;
  std::uint8_t hasProstituteAfter;
  std::int16_t femaleAfter;  // from 10
  std::int16_t maleAfter;    // from 20
  std::int32_t laysAfter;    // from 30
  friend void PrintTo(const NightCase& c, std::ostream* os) { *os << c.label; }
};

class ProstituteNightTest : public ProstituteTest,
                            public ::testing::WithParamInterface<NightCase> {};

TEST_P(ProstituteNightTest, UsesUpANightRecruitsAndReports) {
  const NightCase& c = GetParam();
  PlayerRecord record = hirer(c.nightsBefore);
  PlayerRecord expected = record;
  expected.setProstituteNightsLeft(c.nightsAfter);
  expected.setHasProstitute(c.hasProstituteAfter);
  expected.setFemaleHookers(c.femaleAfter);
  expected.setMaleHookers(c.maleAfter);
  expected.setLays(c.laysAfter);
  random.draws = {c.scriptedDraw};

  testing::applyRule(applyProstitute, record, services);

  EXPECT_EQ(record.bytes, expected.bytes);
  // The logged call carries the range that was asked for, so a wrong choice between 3 and 6 fails
  // even if the scripted draw would fit both.
  EXPECT_EQ(random.log,
            (std::vector<std::string>{"reseed", "random " + std::to_string(c.expectedRange)}));
  EXPECT_FALSE(random.outOfRange);
  // The block below has a fixed order: heading, recruits, the lay line for a single recruit, then
  // either the quit line or the nights still to come.
  const int recruits = c.scriptedDraw + 1;
  // A missing file is created with the header; the block follows it.
  EXPECT_EQ(fileText(testing::dataNewsPath(7)),
            std::string(kHeader) + kHeading + recruitLine(recruits) +
                (recruits == 1 ? kLaysLine : "") +
                (c.nightsAfter == 0 ? std::string(kQuitLine) : moreNightsLine(c.nightsAfter)));
}

// With 4 or more nights left after tonight the range is 6, otherwise 3. A contract of 5 drops to
// 4, so a draw of 5 gives 6 recruits and 10 + 6 = 16 female. A contract of 4 drops to 3 and draws
// from 3, so a draw of 2 gives 3 recruits and 13 female. Starting at 255 shows that the nights are
// an unsigned byte.
INSTANTIATE_TEST_SUITE_P(Contracts, ProstituteNightTest,
                         ::testing::Values(
                             // The range is chosen from the nights left after tonight's decrement.
                             NightCase{"FiveNightsDrawUpToSix", 5, 5, 6, 4, 1, 16, 20, 30},
                             NightCase{"FourNightsDrawUpToThree", 4, 2, 3, 3, 1, 13, 20, 30},
                             NightCase{"LastNightQuits", 1, 2, 3, 0, 0, 13, 20, 30},
                             NightCase{"LongestContract", 255, 3, 6, 254, 1, 14, 20, 30},
                             // The draw decides the kind and the lay.
                             NightCase{"OneRecruitIsMaleAndALay", 5, 0, 6, 4, 1, 10, 21, 31},
                             NightCase{"TwoRecruitsAreMaleNoLay", 5, 1, 6, 4, 1, 10, 22, 30},
                             NightCase{"ThreeRecruitsAreFemale", 5, 2, 6, 4, 1, 13, 20, 30},
                             NightCase{"LastNightWithALay", 1, 0, 3, 0, 0, 10, 21, 31}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProstituteTest, AnExistingFileGetsNoHeader) {
  // A notice from the same day does not replace the heading: the new block brings its own and
  // follows the old text directly.
  const std::string earlier = "`903/05/2024`5:`2\r\nthief notice\r\n";
  files.addFile(testing::dataNewsPath(7), earlier);
  PlayerRecord record = hirer(5);
  random.draws = {2};
  testing::applyRule(applyProstitute, record, services);
  EXPECT_EQ(fileText(testing::dataNewsPath(7)),
            earlier + kHeading + recruitLine(3) + moreNightsLine(4));
}

TEST_F(ProstituteTest, AnNpcIsTreatedLikeAHuman) {
  // The negative player number goes into the news path as it stands.
  PlayerRecord record = testing::npc("Bot", -3);
  record.setHasProstitute(1);
  record.setProstituteNightsLeft(2);
  record.setMaleHookers(0);
  random.draws = {1};
  testing::applyRule(applyProstitute, record, services);
  EXPECT_EQ(record.maleHookers(), 2);
  EXPECT_EQ(fileText(testing::dataNewsPath(-3)),
            std::string(kHeader) + kHeading + recruitLine(2) + moreNightsLine(1));
}

// The counts are 16-bit and 32-bit fields of the record and wrap as the game's arithmetic does.
TEST_F(ProstituteTest, CountsWrapAtTheirWidth) {
  PlayerRecord record = hirer(5);
  // Three recruits make 32769, which wraps to 32769 - 65536 = -32767.
  record.setFemaleHookers(32766);
  random.draws = {2};
  testing::applyRule(applyProstitute, record, services);
  EXPECT_EQ(record.femaleHookers(), -32767);

  record = hirer(5);
  // A single recruit raises both counts at once, so one draw takes the 16-bit and the 32-bit field
  // past their limits together.
  record.setMaleHookers(std::numeric_limits<std::int16_t>::max());
  record.setLays(std::numeric_limits<std::int32_t>::max());
  random.draws = {0};
  testing::applyRule(applyProstitute, record, services);
  EXPECT_EQ(record.maleHookers(), std::numeric_limits<std::int16_t>::min());
  EXPECT_EQ(record.lays(), std::numeric_limits<std::int32_t>::min());

  record = hirer(5);
  // A negative count is not lifted to zero first: -5 + 2 gives -3.
  record.setMaleHookers(-5);
  random.draws = {1};
  testing::applyRule(applyProstitute, record, services);
  EXPECT_EQ(record.maleHookers(), -3);
}

TEST_F(ProstituteTest, NightIsUsedUpBeforeTheReseedAndTheFileExistsBeforeTheDraw) {
  // A one-night contract makes both changes visible, since the nights reach 0 and the flag is
  // cleared in the same step.
  PlayerRecord record = hirer(1);
  std::vector<std::string> seen;
  // The hooks look at the record and the file while the rule is still running, which the final
  // state could not show. At the reseed the night is already gone and no file exists; at the draw
  // the file holds the header and nothing else.
  random.onReseed = [&] {
    seen.push_back("reseed nights=" + std::to_string(record.prostituteNightsLeft()) +
                   " flag=" + std::to_string(record.hasProstitute()) +
                   " file=" + std::to_string(files.fileExists(testing::dataNewsPath(7))));
  };
  random.onDraw = [&] { seen.push_back("draw file=" + fileText(testing::dataNewsPath(7))); };
  testing::applyRule(applyProstitute, record, services);
  EXPECT_EQ(seen, (std::vector<std::string>{"reseed nights=0 flag=0 file=0",
                                            std::string("draw file=") + kHeader}));
}

class ProstituteNewsFailureTest : public ProstituteTest,
                                  public ::testing::WithParamInterface<testing::UncreatableNews> {};

TEST_P(ProstituteNewsFailureTest, ANewsFileThatCannotBeCreatedStopsTheProgram) {
  // Sets up one of the shared failure cases for player 7, the number hirer gives its record, so
  // that the rule meets the blocked path.
  makeNewsUncreatable(GetParam(), 7);
  PlayerRecord record = hirer(5);
  try {
    testing::applyRule(applyProstitute, record, services);
    // Without this line a rule that carried on past the failure would pass unnoticed.
    FAIL() << "expected a run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), GetParam().code);
    EXPECT_EQ(error.location(), "create " + testing::dataNewsPath(7));
  }
  // The file was needed before the draw.
  EXPECT_EQ(random.log, std::vector<std::string>{"reseed"});
  EXPECT_EQ(files.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProstituteNewsFailureTest,
                         ::testing::ValuesIn(testing::kUncreatableNews),
                         testing::uncreatableNewsName);

// With the program's own generator, seeded afresh from a clock that moves on, every night's
// recruits stay in range, go to the right count, bring a lay only when one, and every value of
// the range comes up.
TEST(ProstituteRangeTest, RealGeneratorCoversEachRangeExactly) {
  struct RecruitRange {
    std::uint8_t nightsBefore;
    int highest;
  };
  // These contracts leave 4, 3 and 0 nights after tonight, which covers both sides of the change
  // from 6 to 3 and the last night.
  for (const RecruitRange range : {RecruitRange{5, 6}, RecruitRange{4, 3}, RecruitRange{1, 3}}) {
    SCOPED_TRACE(static_cast<int>(range.nightsBefore));
    testing::RealRandomGame game;
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
      game.tick(i);
      PlayerRecord record = testing::human("Vinnie", 7);
      record.setHasProstitute(1);
      record.setProstituteNightsLeft(range.nightsBefore);
      // Both counts start at zero, so their sum is the number of recruits, and a nonzero female
      // count tells which kind it was.
      record.setFemaleHookers(0);
      record.setMaleHookers(0);
      record.setLays(0);
      testing::applyRule(applyProstitute, record, game.services);
      const int recruits = record.femaleHookers() + record.maleHookers();
      ASSERT_GE(recruits, 1);
      ASSERT_LE(recruits, range.highest);
      // Three or more must have gone to the female count and fewer to the male one.
      ASSERT_EQ(record.femaleHookers() != 0, recruits >= 3);
      ASSERT_EQ(record.lays(), recruits == 1 ? 1 : 0);
      seen.insert(recruits);
    }
    // All values seen lie between 1 and the highest, so as many different values as the highest
    // means that none was left out.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(range.highest));
  }
}

}  // namespace
}  // namespace ghetto
