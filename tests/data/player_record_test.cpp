/*
 * Exercises PlayerRecord as a view over raw bytes: setters run and the bytes at fixed offsets are
 * read back, or bytes are damaged by hand and the getters must cope. Several tests start from
 * testing::patternedRecord() and compare with a copy of its bytes, so a setter that strays outside
 * its own field shows up as a changed neighbour. The last tests cover the standing sum and the
 * news file name built from a player number.
 */
#include "data/player_record.hpp"

#include <gtest/gtest.h>

#include "data/game_files.hpp"
#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

TEST(PlayerRecordTest, FieldsSitAtTheirOffsetsLittleEndian) {
  PlayerRecord record;
  record.setDailyValue488(-100);
  // 100000000 is 0x05F5E100, so offsets 616 to 619 hold 00 E1 F5 05, lowest byte first.
  record.setHumanQuota(100000000);
  record.setPlayerNo(-1);
  record.setScore(0x01020304);
  // Reads back as 65535 and not as -1, so this 16-bit field is unsigned, unlike the player number.
  record.setStreakDays(0xFFFF);
  EXPECT_EQ(record.bytes[488], 0x9C);
  EXPECT_EQ(record.bytes[489], 0xFF);
  EXPECT_EQ(record.bytes[616], 0x00);
  EXPECT_EQ(record.bytes[617], 0xE1);
  EXPECT_EQ(record.bytes[618], 0xF5);
  EXPECT_EQ(record.bytes[619], 0x05);
  EXPECT_EQ(record.bytes[172], 0xFF);
  EXPECT_EQ(record.bytes[173], 0xFF);
  EXPECT_EQ(record.bytes[81], 0x04);
  EXPECT_EQ(record.bytes[84], 0x01);
  EXPECT_EQ(record.bytes[614], 0xFF);
  EXPECT_EQ(record.streakDays(), 0xFFFF);
  EXPECT_EQ(record.playerNo(), -1);
}

TEST(PlayerRecordTest, AFlagIsSetByAnyNonZeroByteAndStoredAsOneOrZero) {
  PlayerRecord record = testing::patternedRecord();
  const auto before = record.bytes;
  for (std::uint8_t byte : {0, 1, 2, 128, 255}) {
    record.bytes[PlayerRecord::kIsBoss.offset] = byte;
    EXPECT_EQ(record.isBoss(), byte != 0) << static_cast<int>(byte);
  }
  record.setIsBoss(true);
  EXPECT_EQ(record.bytes[502], 1);
  record.setIsBoss(false);
  EXPECT_EQ(record.bytes[502], 0);
  EXPECT_EQ(record.bytes[501], before[501]);
  EXPECT_EQ(record.bytes[503], before[503]);
}

TEST(PlayerRecordTest, TextsKeepTheBytesBeyondTheirLength) {
  PlayerRecord record = testing::patternedRecord();
  const auto before = record.bytes;
  // Byte 560 holds the length and 561 to 565 the text, so three letters end at 563.
  record.setKind("NPC");
  EXPECT_EQ(record.bytes[560], 3);
  EXPECT_EQ(record.bytes[564], before[564]) << "the two bytes after NPC pass through";
  EXPECT_EQ(record.bytes[565], before[565]);
  record.setKind("HUMAN");
  EXPECT_EQ(record.kind(), "HUMAN");
  record.setKind("HUMANOID");
  EXPECT_EQ(record.kind(), "HUMAN") << "cut at the capacity";
  record.setName("Al");
  EXPECT_EQ(record.bytes[4], before[4]);
  EXPECT_EQ(record.name(), "Al");
}

TEST(PlayerRecordTest, ADamagedLengthByteReadsAsTheCapacity) {
  PlayerRecord record = testing::patternedRecord();
  record.bytes[1] = 200;
  record.bytes[560] = 255;
  // The length byte claims 200 but the field holds 62, so the getter has to clamp it or it would
  // run on into the fields behind.
  EXPECT_EQ(record.name().size(), PlayerRecord::kName.kCapacity);
  EXPECT_EQ(record.name(), std::string(reinterpret_cast<const char*>(&record.bytes[2]), 62));
  EXPECT_EQ(record.kind().size(), PlayerRecord::kKind.kCapacity);
  EXPECT_EQ(record.bytes[1], 200) << "the byte itself stays";
}

// A kind that is neither, in any spelling but the exact one, is neither human nor an NPC.
TEST(PlayerRecordTest, KindIsComparedExactly) {
  const struct {
    const char* kind;
    bool human;
    bool npc;
  } cases[] = {{"HUMAN", true, false}, {"NPC", false, true},  {"human", false, false},
               {"HUMA", false, false}, {"npc", false, false}, {"NPC ", false, false},
               {"NPc", false, false},  {"", false, false}};
  PlayerRecord record;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // One record serves the whole table, so old letters stay behind: storing NPC after HUMAN
    // leaves "AN" in the last two bytes, and the comparison must stop at the length.
    record.setKind(c.kind);
    EXPECT_EQ(record.isHuman(), c.human);
    EXPECT_EQ(record.isNpc(), c.npc);
  }
}

TEST(PlayerRecordTest, StandingIsASigned32BitSum) {
  PlayerRecord record;
  record.setScore(1000);
  record.setKills(-1500);
  EXPECT_EQ(record.standing(), -500);
  record.setScore(2147483647);
  record.setKills(1);
  // 2147483647 + 1 wraps to the lowest 32-bit value, written as a difference because 2147483648
  // does not fit an int.
  EXPECT_EQ(record.standing(), -2147483647 - 1);
}

TEST(PlayerRecordTest, NegativePlayerNumbersNameTheirNewsFile) {
  EXPECT_EQ(newsFileName(-1), "robv-1.dat");
  EXPECT_EQ(newsFileName(12), "robv12.dat");
}

}  // namespace
}  // namespace ghetto
