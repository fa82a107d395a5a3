/*
 * Pins the naming of players' news files to literal expected values in both directions: the name
 * and path built from a player number, and the number read back from a name. The two sets of cases
 * each reach both ends of the 16-bit range. A last test covers how the data directory's path is
 * joined.
 */
#include "data/game_files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::kDataDir;

// Numbers appear without padding and keep their minus sign. -32768 is here because its magnitude
// does not fit in 16 bits, so negating it within that type before printing would go wrong.
TEST(GameFiles, NewsFilesAreNamedByThePlainPlayerNumber) {
  testing::MemoryFileSystem files;
  const struct {
    std::int16_t playerNo;
    const char* name;
  } cases[] = {{12, "robv12.dat"},    {0, "robv0.dat"},         {-3, "robv-3.dat"},
               {-1, "robv-1.dat"},    {32767, "robv32767.dat"}, {-32768, "robv-32768.dat"},
               {1000, "robv1000.dat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(newsFileName(c.playerNo), c.name);
    EXPECT_EQ(newsFilePath(files, kDataDir, c.playerNo), std::string(kDataDir) + "/" + c.name);
  }
}

struct Named {
  const char* name;
  std::optional<std::int16_t> number;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Named's namespace;
// without it a failing case would show the struct's raw bytes.
void PrintTo(const Named& named, std::ostream* out) {
  *out << named.name;
}

class NewsFileNumberTest : public ::testing::TestWithParam<Named> {};

// Only the night's own spelling of a player's news file names one: the night and the check read
// the names alike, so the check never grades a file the night never writes.
TEST_P(NewsFileNumberTest, OnlyTheNightsOwnSpellingNamesAPlayer) {
  EXPECT_EQ(newsFileNumber(GetParam().name), GetParam().number);
}

// 32768 is one past the 16-bit maximum and must be refused, not wrapped to -32768. 007, -0 and +7
// have a numeric value, but writing that number back would give a different name.
INSTANTIATE_TEST_SUITE_P(
    Names, NewsFileNumberTest,
    ::testing::Values(Named{"robv7.dat", 7}, Named{"robv-12.dat", -12},
                      Named{"robv32767.dat", 32767}, Named{"robv-32768.dat", -32768},
                      Named{"robv0.dat", 0}, Named{"robv007.dat", std::nullopt},
                      Named{"robv-0.dat", std::nullopt}, Named{"robv+7.dat", std::nullopt},
                      Named{"robv32768.dat", std::nullopt}, Named{"robv.dat", std::nullopt},
                      Named{"robv7.datx", std::nullopt}, Named{"ROBV7.DAT", std::nullopt}));

// The root already ends in a separator, so joining must not add a second one and give "//data".
TEST(GameFiles, TheDataDirectoryIsTheCurrentDirectoryJoinedWithData) {
  testing::MemoryFileSystem files("/games/ghetto");
  EXPECT_EQ(dataDirectory(files), "/games/ghetto/data");
  testing::MemoryFileSystem atRoot("/");
  EXPECT_EQ(dataDirectory(atRoot), "/data");
}

}  // namespace
}  // namespace ghetto
