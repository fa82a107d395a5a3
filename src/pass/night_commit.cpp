#include "pass/night_commit.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "data/game_files.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"
#include "wall/wall_record.hpp"

namespace ghetto {

namespace {

// The change's bytes move into the entry.
JournalEntry entryFor(StagedNews::Change change) {
  JournalEntry entry;
  entry.path = std::move(change.path);
  entry.keep = change.keep;
  entry.bytes = std::move(change.bytes);
  entry.mayCreate = change.created;
  // The steps name the files of the game directory by their bare names.
  if (entry.path == kWallFileName) {
    entry.checked = false;
    entry.recordSize = WallRecord::kSize;
  } else if (entry.path != kTownNewsFileName &&
             entry.path.find_first_of("/\\") == std::string::npos) {
    entry.checked = false;  // the raid's lines
  }
  return entry;
}

// The journal's bytes; nothing when it cannot be opened, which no journal of a night prevents (a
// FIFO, a link, a directory planted under its name).
std::optional<std::string> readJournal(FileSystem& files, const std::string& path) {
  std::unique_ptr<File> file;
  if (files.open(path, OpenMode::kRead, file) != 0) return std::nullopt;
  std::uint64_t size = 0;
  check(file->size(size), "read", files, path);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t got = 0;
    check(
        file->read(reinterpret_cast<std::uint8_t*>(bytes.data()) + done, bytes.size() - done, got),
        "read", files, path);
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  check(file->close(), "close", files, path);
  return bytes;
}

// Whether the player file is the one the journal's night put in place.
bool isCommitted(FileSystem& files, const std::string& playerPath, const FileIdentity& identity) {
  std::unique_ptr<File> file;
  const IoCode opened = files.open(playerPath, OpenMode::kRead, file);
  if (opened == error_code::kFileNotFound) return false;
  check(opened, "open", files, playerPath);
  FileIdentity now;
  check(file->identity(now), "identity", files, playerPath);
  (void)file->close();  // only read
  return now == identity;
}

// The directory an entry's file is in: the game directory for a bare name.
std::string directoryOf(FileSystem& files, const std::string& path) {
  const auto separator = path.find_last_of(files.separator());
  return separator == std::string::npos ? files.currentDirectory() : path.substr(0, separator);
}

// Whether the name is one of a player's news files, "robv<n>.dat", as the night spells them.
bool isNewsFileName(std::string_view name) {
  constexpr std::string_view kPrefix = "robv";
  constexpr std::string_view kSuffix = ".dat";
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  const std::string_view number =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  long value = 0;
  for (std::size_t i = number[0] == '-' ? 1 : 0; i < number.size(); ++i) {
    if (number[i] < '0' || number[i] > '9' || i > 6) return false;
    value = value * 10 + (number[i] - '0');
  }
  if (number[0] == '-') value = -value;
  if (value < -32768 || value > 32767) return false;
  return newsFileName(static_cast<std::int16_t>(value)) == name;
}

// A journal is only ever trusted to change the files a night changes, the way it changes them:
// anyone who may write the data directory could plant one, and boards run the night as root.
bool isTheNightsChange(FileSystem& files, const std::string& dataDir, const JournalEntry& entry) {
  const std::string dataPrefix = dataDir + files.separator();
  const bool inData = entry.path.rfind(dataPrefix, 0) == 0;
  const std::string name = inData ? entry.path.substr(dataPrefix.size()) : entry.path;
  const bool known =
      isNewsFileName(name) || (!inData && (name == kTownNewsFileName || name == kWallFileName));
  if (!known) return false;
  const JournalEntry expected = entryFor({entry.path, entry.keep, entry.bytes, entry.mayCreate});
  const bool neverCreated = name == kTownNewsFileName || name == kWallFileName;
  return expected == entry && !(neverCreated && entry.mayCreate);
}

}  // namespace

std::string nightJournalPath(FileSystem& files) {
  return joinPath(files, files.currentDirectory(), kJournalFileName);
}

NightJournal nightJournal(StagedNews& news, FileIdentity newPlayerFile) {
  NightJournal journal{newPlayerFile, {}};
  std::vector<StagedNews::Change> changes = news.takeChanges();
  journal.entries.reserve(changes.size());
  for (StagedNews::Change& change : changes) journal.entries.push_back(entryFor(std::move(change)));
  return journal;
}

void writeNightJournal(Services& services, const std::string& path, const NightJournal& journal) {
  FileSystem& files = services.files;
  const IoCode removed = files.erase(path);
  if (removed != error_code::kFileNotFound) check(removed, "create", files, path);
  services.stops.removeOnStop(path);
  std::unique_ptr<File> file;
  check(files.open(path, OpenMode::kCreateNew, file), "create", files, path);
  const std::string bytes = journalBytes(journal);
  check(file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "write",
        files, path);
  check(file->sync(), "sync", files, path);
  check(file->close(), "close", files, path);
  const std::string gameDir = files.currentDirectory();
  check(files.syncDirectory(gameDir), "sync", files, gameDir);
}

void landNightJournal(FileSystem& files, const std::string& path, const NightJournal& journal) {
  // Every change is written first and the files synced together: the journal goes only once all
  // of them are on the disk.
  const std::unique_ptr<SyncBatch> batch = files.syncBatch();
  std::vector<SyncBatch::Failure> failed;
  const auto stopOnChecked = [&] {
    for (const SyncBatch::Failure& failure : failed) {
      const JournalEntry& entry = journal.entries[failure.tag];
      if (entry.checked) check(failure.code, failure.operation, files, entry.path);
    }
    failed.clear();
  };
  std::vector<std::string> directories;
  for (std::size_t i = 0; i < journal.entries.size(); ++i) {
    const JournalEntry& entry = journal.entries[i];
    landEntry(files, entry, *batch, i, failed);
    stopOnChecked();
    if (!entry.mayCreate) continue;
    const std::string directory = directoryOf(files, entry.path);
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(directory);
    }
  }
  batch->finish(failed);
  stopOnChecked();
  // A file the landing created stays only once its directory is synced; the journal may go then.
  for (const std::string& directory : directories) {
    check(files.syncDirectory(directory), "sync", files, directory);
  }
  check(files.erase(path), "erase", files, path);
}

void finishLastNight(FileSystem& files) {
  const std::string dataDir = dataDirectory(files);
  const std::string path = nightJournalPath(files);
  if (!files.fileExists(path)) return;
  const std::optional<std::string> bytes = readJournal(files, path);
  const std::optional<NightJournal> journal = bytes ? parseJournal(*bytes) : std::nullopt;
  const bool trusted = journal && std::all_of(journal->entries.begin(), journal->entries.end(),
                                              [&](const JournalEntry& entry) {
                                                return isTheNightsChange(files, dataDir, entry);
                                              });
  if (trusted &&
      isCommitted(files, joinPath(files, dataDir, kPlayerFileName), journal->playerFile)) {
    landNightJournal(files, path, *journal);
    return;
  }
  check(files.erase(path), "erase", files, path);
}

}  // namespace ghetto
