/*
 * Checks that a directory and a file name together choose the kind of night file, then samples the
 * rules looked up by that kind.
 */
#include "data/night_files.hpp"

#include <gtest/gtest.h>

namespace ghetto {
namespace {

// The name alone is not enough: robv7.dat is personal news in the data directory but raid lines in
// the game directory, and bionews.dat counts only in the latter.
TEST(NightFileTest, EachFileOfTheNightByItsPlaceAndName) {
  EXPECT_EQ(nightFileOf(NightPlace::kDataDirectory, "robv7.dat"), NightFile::kPersonalNews);
  EXPECT_EQ(nightFileOf(NightPlace::kGameDirectory, "robv7.dat"), NightFile::kRaidLines);
  EXPECT_EQ(nightFileOf(NightPlace::kGameDirectory, "bionews.dat"), NightFile::kTownNews);
  EXPECT_EQ(nightFileOf(NightPlace::kGameDirectory, "wall.dat"), NightFile::kWall);
  EXPECT_EQ(nightFileOf(NightPlace::kDataDirectory, "bionews.dat"), NightFile::kNone);
  EXPECT_EQ(nightFileOf(NightPlace::kGameDirectory, "ghetto.dat"), NightFile::kNone);
  EXPECT_TRUE(ruleOf(NightFile::kPersonalNews).checked);
  EXPECT_TRUE(ruleOf(NightFile::kPersonalNews).mayCreate);
  EXPECT_FALSE(ruleOf(NightFile::kRaidLines).checked);
  EXPECT_FALSE(ruleOf(NightFile::kTownNews).mayCreate);
  EXPECT_EQ(ruleOf(NightFile::kWall).recordSize, 184u);
}

}  // namespace
}  // namespace ghetto
