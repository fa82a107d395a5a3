/*
 * Translates between the paths a night stages its news under and the place and bare name its
 * journal stores, in both directions. A staged change becomes a journal entry whose handling flags
 * come from the rule for its file, and the landing turns that entry back into a path. The last
 * function recomputes the same rule for an entry read back, so a journal cannot bring flags of its
 * own.
 */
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

// The data prefix is built from dataDir_, so dataDir_ must stay declared before it in the class.
NightEntries::NightEntries(FileSystem& files)
    : files_(files),
      gamePrefix_(files.currentDirectory() + files.separator()),
      dataDir_(dataDirectory(files)),
      dataPrefix_(dataDir_ + files.separator()) {}

// The returned name is a view into path, so it is good only as long as the caller's string. The
// data prefix is tried first: a data directory below the game directory would otherwise match the
// game prefix and keep a directory in its name.
NightEntries::Placed NightEntries::placeOf(std::string_view path) const {
  if (path.rfind(dataPrefix_, 0) == 0) {
    return {NightPlace::kDataDirectory, path.substr(dataPrefix_.size())};
  }
  // The steps name the game directory's files bare.
  if (path.rfind(gamePrefix_, 0) == 0) path.remove_prefix(gamePrefix_.size());
  return {NightPlace::kGameDirectory, path};
}

bool NightEntries::names(const JournalEntry& entry, const std::string& path) const {
  const Placed placed = placeOf(path);
  return entry.place == placed.place && entry.name == placed.name;
}

bool NightEntries::isNightsFile(const std::string& path) const {
  const Placed placed = placeOf(path);
  return nightFileOf(placed.place, placed.name) != NightFile::kNone;
}

JournalEntry NightEntries::entryFor(StagedNews::Change change) const {
  JournalEntry entry;
  const Placed placed = placeOf(change.path);
  entry.place = placed.place;
  entry.name = placed.name;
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
    // The ends count from the start of bytes, so they move by the length put in front: a creation
    // of 10 bytes before one block ending at 30 gives ends 10 and 40.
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
  // The copy differs from the entry only where describe changed a flag or the record size, so
  // equality means the stored ones follow the rule.
  if (!(expected == entry) || entry.keep > entry.foundSize || (!entry.found && entry.keep != 0))
    return false;
  if (!entry.found && !entry.mayCreate) return false;  // the town news and the wall
  const bool headerFits =
      kind == NightFile::kPersonalNews
          ? entry.header == newsHeaderBytes() || (!entry.found && entry.header.empty())
          : entry.header.empty();
  // Since the ends are in order, only the last needs comparing: with 40 bytes, 10 and 40 pass, 10
  // and 41 do not.
  const bool endsFit = std::is_sorted(entry.blockEnds.begin(), entry.blockEnds.end()) &&
                       (entry.blockEnds.empty() || entry.blockEnds.back() <= bytesSize);
  return headerFits && endsFit;
}

}  // namespace ghetto
