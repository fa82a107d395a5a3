#include "data/night_files.hpp"

#include "data/game_files.hpp"

namespace ghetto {

std::optional<std::int16_t> newsFileNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "robv";
  constexpr std::string_view kSuffix = ".dat";
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  const std::string_view number =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  long value = 0;
  for (std::size_t i = number[0] == '-' ? 1 : 0; i < number.size(); ++i) {
    if (number[i] < '0' || number[i] > '9' || i > 6) return std::nullopt;
    value = value * 10 + (number[i] - '0');
  }
  if (number[0] == '-') value = -value;
  if (value < -32768 || value > 32767) return std::nullopt;
  const auto playerNo = static_cast<std::int16_t>(value);
  // Only the night's own spelling: "robv007.dat" or "robv-0.dat" is some other file.
  if (newsFileName(playerNo) != name) return std::nullopt;
  return playerNo;
}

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
