/*
 * Fills wall records through their setters and checks the raw bytes, and in two of the tests what
 * the getters read back. The layout pinned down is a flag at byte 0, then three texts, each a
 * length byte followed by its room: 60 characters from 2, 50 from 63, 70 from 114.
 */
#include "wall/wall_record.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ghetto {
namespace {

TEST(WallRecordTest, FieldsSitAtTheirOffsetsAsLengthPrefixedTexts) {
  WallRecord entry;
  entry.setFlag(1);
  entry.setAuthor("`0Al`9:");
  entry.setStamp("stamp");
  entry.setOneLiner("hi");

  EXPECT_EQ(entry.bytes[0], 1);
  EXPECT_EQ(entry.bytes[1], 7);
  EXPECT_EQ(std::string(entry.bytes.begin() + 2, entry.bytes.begin() + 9), "`0Al`9:");
  EXPECT_EQ(entry.bytes[62], 5);
  EXPECT_EQ(std::string(entry.bytes.begin() + 63, entry.bytes.begin() + 68), "stamp");
  EXPECT_EQ(entry.bytes[113], 2);
  EXPECT_EQ(std::string(entry.bytes.begin() + 114, entry.bytes.begin() + 116), "hi");

  EXPECT_EQ(entry.flag(), 1);
  EXPECT_EQ(entry.author(), "`0Al`9:");
  EXPECT_EQ(entry.stamp(), "stamp");
  EXPECT_EQ(entry.oneLiner(), "hi");
}

TEST(WallRecordTest, NewEntryIsZeroBeyondEveryText) {
  WallRecord entry;
  entry.setFlag(1);
  entry.setAuthor("ab");
  entry.setStamp("cd");
  entry.setOneLiner("ef");
  std::size_t nonZero = 0;
  for (std::uint8_t byte : entry.bytes) nonZero += byte != 0;
  // The flag, three length bytes and six characters.
  EXPECT_EQ(nonZero, 10u);
}

TEST(WallRecordTest, TextsAreCutAtTheirCapacitiesWithoutTouchingTheNextField) {
  WallRecord entry;
  // The stamp goes in before the author so that an overlong author would show: 80 characters from
  // byte 2 would reach byte 81 and overwrite the stamp's length at 62.
  entry.setStamp(std::string(80, 's'));
  entry.setAuthor(std::string(80, 'a'));
  entry.setOneLiner(std::string(80, 'o'));

  EXPECT_EQ(entry.author(), std::string(60, 'a'));
  EXPECT_EQ(entry.stamp(), std::string(50, 's'));
  EXPECT_EQ(entry.oneLiner(), std::string(70, 'o'));
  EXPECT_EQ(entry.bytes[61], 'a');  // last author character
  EXPECT_EQ(entry.bytes[62], 50);   // the stamp's length byte survived the author
  EXPECT_EQ(entry.bytes[183], 'o');
}

}  // namespace
}  // namespace ghetto
