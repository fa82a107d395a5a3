#include "commit/night_entries.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "data/game_files.hpp"
#include "data/news_files.hpp"
#include "data/night_files.hpp"

namespace ghetto {

namespace {

// Which of the night's files a name is, by its place.
void describe(NightFile kind, JournalEntry& entry) {
  const NightFileRule rule = ruleOf(kind);
  entry.checked = rule.checked;
  entry.mayCreate = rule.mayCreate;
  entry.recordSize = rule.recordSize;
}

}  // namespace

NightEntries::NightEntries(FileSystem& files)
    : files_(files),
      gamePrefix_(files.currentDirectory() + files.separator()),
      dataDir_(dataDirectory(files)),
      dataPrefix_(dataDir_ + files.separator()) {}

bool NightEntries::names(const JournalEntry& entry, const std::string& path) const {
  if (path.rfind(dataPrefix_, 0) == 0) {
    return entry.place == NightPlace::kDataDirectory &&
           std::string_view(path).substr(dataPrefix_.size()) == entry.name;
  }
  const std::string_view name = path.rfind(gamePrefix_, 0) == 0
                                    ? std::string_view(path).substr(gamePrefix_.size())
                                    : std::string_view(path);
  return entry.place == NightPlace::kGameDirectory && name == entry.name;
}

bool NightEntries::isNightsFile(const std::string& path) const {
  if (path.rfind(dataPrefix_, 0) == 0) {
    return nightFileOf(NightPlace::kDataDirectory,
                       std::string_view(path).substr(dataPrefix_.size())) != NightFile::kNone;
  }
  const std::string_view name = path.rfind(gamePrefix_, 0) == 0
                                    ? std::string_view(path).substr(gamePrefix_.size())
                                    : std::string_view(path);
  return nightFileOf(NightPlace::kGameDirectory, name) != NightFile::kNone;
}

JournalEntry NightEntries::entryFor(StagedNews::Change change) const {
  JournalEntry entry;
  if (change.path.rfind(dataPrefix_, 0) == 0) {
    entry.place = NightPlace::kDataDirectory;
    entry.name = change.path.substr(dataPrefix_.size());
  } else if (change.path.rfind(gamePrefix_, 0) == 0) {
    entry.name = change.path.substr(gamePrefix_.size());
  } else {
    entry.name = std::move(change.path);  // the steps name the game directory's files bare
  }
  const NightFile kind = nightFileOf(entry.place, entry.name);
  describe(kind, entry);
  entry.found = !change.created;
  entry.foundSize = change.foundSize;
  entry.foundTail = change.foundTail;
  entry.tailKnown = change.tailKnown;
  entry.keep = change.keep;
  entry.bytes = std::move(change.bytes);
  entry.blockEnds = std::move(change.blockEnds);
  entry.stage = std::move(change.stage);
  if (kind == NightFile::kPersonalNews) {
    // A news file that is gone by the landing is made again as the night makes a new one.
    entry.header = entry.found ? newsHeaderBytes() : std::move(change.creation);
  } else if (!change.creation.empty()) {
    // The raid's first line made its file: it is a block like the second.
    const std::uint64_t first = change.creation.size();
    for (std::uint64_t& end : entry.blockEnds) end += first;
    entry.blockEnds.insert(entry.blockEnds.begin(), first);
    entry.bytes.insert(0, change.creation);
  }
  return entry;
}

std::string NightEntries::pathOf(const JournalEntry& entry) const {
  return entry.place == NightPlace::kDataDirectory ? joinPath(files_, dataDir_, entry.name)
                                                   : entry.name;
}

bool isTheNightsChange(const JournalEntry& entry, std::uint64_t bytesSize) {
  const NightFile kind = nightFileOf(entry.place, entry.name);
  if (kind == NightFile::kNone) return false;
  JournalEntry expected = entry;
  describe(kind, expected);
  if (!(expected == entry) || entry.keep > entry.foundSize || (!entry.found && entry.keep != 0))
    return false;
  if (!entry.found && !entry.mayCreate) return false;  // the town news and the wall
  const bool headerFits =
      kind == NightFile::kPersonalNews
          ? entry.header == newsHeaderBytes() || (!entry.found && entry.header.empty())
          : entry.header.empty();
  const bool endsFit = std::is_sorted(entry.blockEnds.begin(), entry.blockEnds.end()) &&
                       (entry.blockEnds.empty() || entry.blockEnds.back() <= bytesSize);
  return headerFits && endsFit;
}

}  // namespace ghetto
