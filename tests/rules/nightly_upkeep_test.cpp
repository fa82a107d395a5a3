/*
 * Checks the three small steps that reset a record's nightly fields: upkeep A, the level code and
 * upkeep B. Each test fills the fields with values the step must replace, runs one step, and
 * compares the result with a copy changed by hand. Comparing every byte also proves which fields a
 * step leaves for the others. The loops probe the limits of the conditions: flag values other than
 * 0 and 1, near misses of the NPC kind, and levels beyond the table.
 */
#include "rules/nightly_upkeep.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rules/rule_night.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::human;
using testing::npc;

// Lists the offsets where two records differ, so a stray store shows where it landed.
std::string differingOffsets(const PlayerRecord& actual, const PlayerRecord& expected) {
  // An empty string means equal records; a quota that differed in its two low bytes would give
  // "616 617 ".
  std::string offsets;
  for (std::size_t i = 0; i < PlayerRecord::kSize; ++i) {
    if (actual.bytes[i] != expected.bytes[i]) offsets += std::to_string(i) + " ";
  }
  return offsets;
}

// Gives the fields of both upkeep steps values that differ from their results, because a field
// already at its reset value could not show that a step wrote it.
PlayerRecord withNightFlagsSet(PlayerRecord record) {
  record.setDailyFlag600(1);
  record.setDailyFlag491(1);
  // Values other than 1 show that these flags are cleared whatever they hold, unlike daily flag
  // 600.
  record.bytes[PlayerRecord::kDailyFlag436.offset] = 7;
  record.bytes[PlayerRecord::kDailyFlag578.offset] = 255;
  record.setStreakFlag(1);
  record.setStreakDays(6);
  record.setHumanRoll(9);
  record.setHumanQuota(12);
  record.setDailyFlag487(1);
  record.bytes[PlayerRecord::kDailyFlag443.offset] = 2;
  record.setDailyValue488(321);
  record.bytes[PlayerRecord::kDailyFlag166.offset] = 3;
  record.bytes[PlayerRecord::kDailyFlag64.offset] = 4;
  record.bytes[PlayerRecord::kDailyFlag500.offset] = 5;
  record.bytes[PlayerRecord::kDailyFlag497.offset] = 6;
  record.bytes[PlayerRecord::kDailyFlag498.offset] = 7;
  record.bytes[PlayerRecord::kDailyFlag65.offset] = 8;
  return record;
}

// The three steps change the record alone; the doubles stand for the rest of the night.
class UpkeepA : public testing::GameFixture {};
class LevelCode : public testing::GameFixture {};
class UpkeepB : public testing::GameFixture {};

TEST_F(UpkeepA, ClearsItsFlagsCountsTheStreakAndSetsTheHumanValuesOnly) {
  const PlayerRecord before = withNightFlagsSet(human("Vito", 3));
  PlayerRecord record = before;
  testing::applyRule(applyUpkeepA, record, services, 4);

  // The fields of upkeep B keep their loaded values in this copy, so the comparison fails if step
  // A clears one of them.
  PlayerRecord expected = before;
  expected.setDailyFlag600(0);
  expected.setDailyFlag491(0);
  expected.setDailyFlag436(0);
  expected.setDailyFlag578(0);
  expected.setStreakDays(7);
  expected.setHumanRoll(4);
  expected.setHumanQuota(100000000);
  EXPECT_EQ(differingOffsets(record, expected), "");
  // The quota as the game reads it.
  EXPECT_EQ(record.bytes[616], 0x00);
  // 100000000 is 0x05F5E100, stored low byte first as 00 E1 F5 05.
  EXPECT_EQ(record.bytes[617], 0xE1);
  EXPECT_EQ(record.bytes[618], 0xF5);
  EXPECT_EQ(record.bytes[619], 0x05);
}

TEST_F(UpkeepA, ClearsDailyFlag600OnlyWhenItHoldsOne) {
  const struct {
    std::uint8_t before;
    std::uint8_t after;
  } cases[] = {{0, 0}, {1, 0}, {2, 2}, {255, 255}};
  // Only an exact 1 is cleared; 2 and 255 stay as they are.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    PlayerRecord record = human("Vito", 3);
    record.setDailyFlag600(c.before);
    testing::applyRule(applyUpkeepA, record, services, 1);
    EXPECT_EQ(record.dailyFlag600(), c.after);
  }
}

TEST_F(UpkeepA, CountsTheStreakWhileItsFlagIsSetAndRestartsItOtherwise) {
  const struct {
    std::uint8_t flag;
    std::uint16_t before;
    std::uint16_t after;
  } cases[] = {{1, 6, 7}, {0, 6, 0}, {0, 0, 0}, {1, 0, 1}, {200, 41, 42}, {1, 0xFFFF, 0}};
  // Any nonzero flag counts, so 200 takes 41 to 42. A clear flag puts the streak at 0, not 1, and
  // the 16-bit count wraps from 0xFFFF to 0. The flag itself is only read.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.before));
    PlayerRecord record = human("Vito", 3);
    record.bytes[PlayerRecord::kStreakFlag.offset] = c.flag;
    record.setStreakDays(c.before);
    testing::applyRule(applyUpkeepA, record, services, 1);
    EXPECT_EQ(record.streakDays(), c.after);
    EXPECT_EQ(record.bytes[PlayerRecord::kStreakFlag.offset], c.flag);
  }
}

TEST_F(UpkeepA, GivesTheHumanValuesToEveryKindThatIsNotExactlyNpc) {
  const struct {
    const char* kind;
    bool human;
  } cases[] = {{"HUMAN", true}, {"NPC", false}, {"npc", true}, {"NPC ", true},
               {"", true},      {"NP", true},   {"Npc", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("kind \"") + c.kind + "\"");
    // The values 9 and -5 set below must survive for "NPC" alone; a trailing blank, small letters
    // or a shorter text already make the record count as human.
    PlayerRecord record = npc("Bot", 8);
    record.setKind(c.kind);
    record.setHumanRoll(9);
    record.setHumanQuota(-5);
    testing::applyRule(applyUpkeepA, record, services, 5);
    EXPECT_EQ(record.humanRoll(), c.human ? 5 : 9);
    EXPECT_EQ(record.humanQuota(), c.human ? 100000000 : -5);
  }
}

TEST_F(LevelCode, FollowsTheLevelTable) {
  const struct {
    std::uint8_t level;
    std::int16_t code;
  } cases[] = {{0, 10}, {1, 10}, {2, 13}, {3, 14}, {4, 15}, {5, 16}, {6, 16}, {200, 16}, {255, 16}};
  // Level 0 shares code 10 with level 1, and everything from 5 up gets 16. Levels 200 and 255
  // would miss that if the byte were read as signed.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    const PlayerRecord before = human("Vito", 3);
    PlayerRecord record = before;
    record.setLevel(c.level);
    // No level gives -1, so a step that failed to store its code would be noticed.
    record.setLevelCode(-1);
    testing::applyRule(applyLevelCode, record, services);
    EXPECT_EQ(record.levelCode(), c.code);
    PlayerRecord expected = before;
    expected.setLevel(c.level);
    expected.setLevelCode(c.code);
    EXPECT_EQ(differingOffsets(record, expected), "");
  }
}

TEST_F(UpkeepB, ResetsItsNineFieldsAndNothingElse) {
  // The second record is an NPC, which shows that this step, unlike the human values of upkeep A,
  // does not depend on the kind.
  for (const PlayerRecord& before : {withNightFlagsSet(human("Vito", 3)), npc("Bot", 8)}) {
    SCOPED_TRACE(before.kind());
    PlayerRecord record = before;
    testing::applyRule(applyUpkeepB, record, services);
    PlayerRecord expected = before;
    expected.setDailyFlag487(0);
    expected.setDailyFlag443(0);
    expected.setDailyValue488(-100);
    expected.setDailyFlag166(0);
    expected.setDailyFlag64(0);
    expected.setDailyFlag500(0);
    expected.setDailyFlag497(0);
    expected.setDailyFlag498(0);
    expected.setDailyFlag65(0);
    EXPECT_EQ(differingOffsets(record, expected), "");
    // -100 in 16 bits is 0xFF9C, so 9C comes first and FF second.
    EXPECT_EQ(record.bytes[488], 0x9C);
    EXPECT_EQ(record.bytes[489], 0xFF);
  }
}

}  // namespace
}  // namespace ghetto
