#pragma once

#include <cstdint>
#include <string_view>

namespace ghetto {

// Where one of the night's files lives: the game directory (the raid's lines, the town news, the
// wall) or the data directory (the personal news). A night names its files by their place and
// bare name, so that it holds wherever the game directory is copied, moved or restored to.
enum class NightPlace : std::uint8_t { kGameDirectory = 0, kDataDirectory = 1 };

// The files a night writes besides the player file, stated once for the night's commit and for
// the check: a player's personal news in the data directory, the raid's lines, the town news and
// the wall in the game directory.
enum class NightFile { kNone, kPersonalNews, kRaidLines, kTownNews, kWall };

// How the night's steps treat a file of a kind.
struct NightFileRule {
  bool checked = false;          // a failure stops the night (otherwise the change is lost)
  bool mayCreate = false;        // a missing file is made (the town news and the wall never are)
  std::uint32_t recordSize = 0;  // 0: a DOS text file; otherwise a file of records of that size
};

// The kind of the file of that bare name in that place; kNone for a file no night writes.
NightFile nightFileOf(NightPlace place, std::string_view name);

NightFileRule ruleOf(NightFile kind);

}  // namespace ghetto
