#include "platform/dos_names_posix.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace ghetto {

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = lowerAscii(c);
  return lower;
}

// Orders names by their lower-case form; names equal in it by their bytes.
int compareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

bool listedBefore(const std::string& a, const std::string& b) {
  const int order = compareIgnoringCase(a, b);
  return order != 0 ? order < 0 : a < b;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A path cut before its last component; "" stands for the current directory.
struct Split {
  std::string directory;
  std::string name;
};

Split split(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool isSelfOrParent(const std::string& name) {
  return name.empty() || name == "." || name == "..";
}

}  // namespace

bool DosNames::hasUpperAscii(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string DosNames::join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + '/' + name;
}

DosNames::Place DosNames::locate(const std::string& path) {
  Split parts = split(path);
  std::string onDisk = directory(parts.directory);
  std::string found = onDisk == parts.directory ? path : join(onDisk, parts.name);
  return {std::move(onDisk), std::move(parts.name), std::move(found)};
}

std::string DosNames::find(const std::string& path) {
  const Place place = locate(path);
  if (isSelfOrParent(place.name) || exists(place.path)) return place.path;
  const std::string other = match(place.directory, place.name);
  return other.empty() ? place.path : join(place.directory, other);
}

const std::string& DosNames::directory(const std::string& written) {
  if (auto known = directories_.find(written); known != directories_.end()) return known->second;
  std::string onDisk = written;
  if (!written.empty() && written != "/" && !exists(written)) {
    const Split parts = split(written);
    if (!isSelfOrParent(parts.name)) {
      const std::string parent = directory(parts.directory);
      const std::string other = match(parent, parts.name);
      onDisk = join(parent, other.empty() ? parts.name : other);
    }
  }
  return directories_.emplace(written, std::move(onDisk)).first->second;
}

std::string DosNames::match(const std::string& directory, const std::string& name) {
  if (isSelfOrParent(name)) return "";
  const std::vector<std::string>& names = listing(directory);
  const auto first = std::lower_bound(names.begin(), names.end(), name,
                                      [](const std::string& listed, const std::string& wanted) {
                                        return compareIgnoringCase(listed, wanted) < 0;
                                      });
  for (auto it = first; it != names.end() && compareIgnoringCase(*it, name) == 0; ++it) {
    if (*it != name) return *it;  // the name itself was missing as written
  }
  // Names in lower case are not listed: the one left to try.
  std::string lower = lowerAscii(name);
  if (lower != name && exists(join(directory, lower))) return lower;
  return "";
}

std::vector<std::string>& DosNames::listing(const std::string& directory) {
  if (auto known = listings_.find(directory); known != listings_.end()) return known->second;
  std::vector<std::string> names;
  if (DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str())) {
    while (const dirent* item = ::readdir(stream)) {
      if (hasUpperAscii(item->d_name)) names.emplace_back(item->d_name);
    }
    ::closedir(stream);
  }
  // A directory that cannot be read lists nothing: its names are used as written.
  std::sort(names.begin(), names.end(), listedBefore);
  return listings_.emplace(directory, std::move(names)).first->second;
}

void DosNames::added(const std::string& path) {
  missingInEveryCase_.clear();
  const Split parts = split(path);
  auto known = listings_.find(parts.directory);
  if (known == listings_.end() || !hasUpperAscii(parts.name)) return;
  auto& names = known->second;
  const auto at = std::lower_bound(names.begin(), names.end(), parts.name, listedBefore);
  if (at == names.end() || *at != parts.name) names.insert(at, parts.name);
}

void DosNames::removed(const std::string& path) {
  missingInEveryCase_.clear();
  const Split parts = split(path);
  auto known = listings_.find(parts.directory);
  if (known == listings_.end()) return;
  auto& names = known->second;
  const auto at = std::lower_bound(names.begin(), names.end(), parts.name, listedBefore);
  if (at != names.end() && *at == parts.name) names.erase(at);
}

}  // namespace ghetto
