#include "data/game_files.hpp"

namespace ghetto {

std::string newsFileName(std::int16_t playerNo) {
  return "robv" + std::to_string(playerNo) + ".dat";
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

}  // namespace ghetto
