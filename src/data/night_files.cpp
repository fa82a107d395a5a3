#include "data/night_files.hpp"

#include "data/game_files.hpp"

namespace ghetto {

NightFile nightFileOf(NightPlace place, std::string_view name) {
  if (place == NightPlace::kDataDirectory) {
    return newsFileNumber(name) ? NightFile::kPersonalNews : NightFile::kNone;
  }
  if (name == kTownNewsFileName) return NightFile::kTownNews;
  if (name == kWallFileName) return NightFile::kWall;
  return newsFileNumber(name) ? NightFile::kRaidLines : NightFile::kNone;
}

// A failure of the personal and town news stops the night, one of the raid's lines or the wall
// loses them; the town news and the wall are never created; the wall is a file of records.
NightFileRule ruleOf(NightFile kind) {
  NightFileRule rule;
  rule.checked = kind == NightFile::kPersonalNews || kind == NightFile::kTownNews;
  rule.mayCreate = kind == NightFile::kPersonalNews || kind == NightFile::kRaidLines;
  rule.recordSize = kind == NightFile::kWall ? kWallRecordSize : 0;
  return rule;
}

}  // namespace ghetto
