/*
 * Spells and reads back the names of players' news files, and joins the names of the data
 * directory's files to that directory's path. newsFileNumber parses loosely, then has newsFileName
 * spell the number again, so the two agree on which names count. dataDirectory asks for the
 * current directory; the other path functions take the directory from the caller.
 */
#include "data/game_files.hpp"

namespace ghetto {

std::string newsFileName(std::int16_t playerNo) {
  return "robv" + std::to_string(playerNo) + ".dat";
}

std::optional<std::int16_t> newsFileNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "robv";
  constexpr std::string_view kSuffix = ".dat";
  // The name must be longer than prefix and suffix together, so number[0] below exists; "robv.dat"
  // is turned away here.
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  const std::string_view number =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  long value = 0;
  for (std::size_t i = number[0] == '-' ? 1 : 0; i < number.size(); ++i) {
    // At most seven characters pass, sign included, so value stays within 9999999 and fits even a
    // 32-bit long.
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

std::string dataDirectory(FileSystem& files) {
  return joinPath(files, files.currentDirectory(), "data");
}

std::string newsFilePath(const FileSystem& files, std::string_view dataDir, std::int16_t playerNo) {
  return joinPath(files, dataDir, newsFileName(playerNo));
}

std::string playerFilePath(const FileSystem& files, std::string_view dataDir) {
  return joinPath(files, dataDir, kPlayerFileName);
}

std::string temporaryFilePath(const FileSystem& files, std::string_view dataDir) {
  return joinPath(files, dataDir, kTemporaryFileName);
}

std::string bossFilePath(const FileSystem& files, std::string_view dataDir) {
  return joinPath(files, dataDir, kBossFileName);
}

std::string oneLinerFilePath(const FileSystem& files, std::string_view dataDir) {
  return joinPath(files, dataDir, kOneLinerFileName);
}

}  // namespace ghetto
