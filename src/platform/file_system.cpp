#include "platform/file_system.hpp"

namespace ghetto {

std::string joinPath(const FileSystem& files, std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != files.separator()) path += files.separator();
  path += name;
  return path;
}

namespace {
bool isAbsolute(const std::string& path, char separator) {
  if (!path.empty() && (path[0] == separator || path[0] == '/')) return true;
  return path.size() >= 2 && path[1] == ':';  // a drive letter
}
}  // namespace

std::string fullPath(FileSystem& files, const std::string& path) {
  if (isAbsolute(path, files.separator())) return files.spelledOnDisk(path);
  return files.spelledOnDisk(joinPath(files, files.currentDirectory(), path));
}

}  // namespace ghetto
