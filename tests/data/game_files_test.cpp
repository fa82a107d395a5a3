/*
 * Pins how a player number becomes a news file name and how that name joins the data directory,
 * using an in-memory file system.
 */
#include "data/game_files.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/game_fixture.hpp"

namespace ghetto {
namespace {

using testing::kDataDir;

TEST(GameFiles, NewsFilesAreNamedByThePlainPlayerNumber) {
  testing::MemoryFileSystem files;
  // The sign is kept and nothing is padded: -3 gives robv-3.dat, and both ends of the 16-bit range
  // fit.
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

TEST(GameFiles, TheDataDirectoryIsTheCurrentDirectoryJoinedWithData) {
  testing::MemoryFileSystem files("/games/ghetto");
  EXPECT_EQ(dataDirectory(files), "/games/ghetto/data");
  // The root already ends in a slash, so the join must not double it.
  testing::MemoryFileSystem atRoot("/");
  EXPECT_EQ(dataDirectory(atRoot), "/data");
}

}  // namespace
}  // namespace ghetto
