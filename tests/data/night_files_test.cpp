#include "data/night_files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ghetto {
namespace {

struct Named {
  const char* name;
  std::optional<std::int16_t> number;
};

void PrintTo(const Named& named, std::ostream* out) {
  *out << named.name;
}

class NewsFileNumberTest : public ::testing::TestWithParam<Named> {};

// Only the night's own spelling of a player's news file names one: the night and the check read
// the names alike, so the check never grades a file the night never writes.
TEST_P(NewsFileNumberTest, OnlyTheNightsOwnSpellingNamesAPlayer) {
  EXPECT_EQ(newsFileNumber(GetParam().name), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NewsFileNumberTest,
    ::testing::Values(Named{"robv7.dat", 7}, Named{"robv-12.dat", -12},
                      Named{"robv32767.dat", 32767}, Named{"robv-32768.dat", -32768},
                      Named{"robv0.dat", 0}, Named{"robv007.dat", std::nullopt},
                      Named{"robv-0.dat", std::nullopt}, Named{"robv+7.dat", std::nullopt},
                      Named{"robv32768.dat", std::nullopt}, Named{"robv.dat", std::nullopt},
                      Named{"robv7.datx", std::nullopt}, Named{"ROBV7.DAT", std::nullopt}));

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
