#include "pass/night_commit.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "data/check_sum.hpp"
#include "data/game_files.hpp"
#include "data/news_files.hpp"
#include "data/night_landing.hpp"
#include "data/player_file_mark.hpp"
#include "data/player_record.hpp"
#include "pass/program.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"
#include "wall/wall_record.hpp"

namespace ghetto {

namespace {

// A landing makes at most this many files durable at a time: their steps are noted and synced in
// the journal before any of them is written, and their landing is noted once they are synced.
constexpr std::size_t kLandingGroup = 128;

// Which of the night's files a name is, by its place.
enum class NightFile { kNone, kPersonalNews, kRaidLines, kTownNews, kWall };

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

NightFile nightFileOf(NightPlace place, std::string_view name) {
  if (place == NightPlace::kDataDirectory) {
    return isNewsFileName(name) ? NightFile::kPersonalNews : NightFile::kNone;
  }
  if (name == kTownNewsFileName) return NightFile::kTownNews;
  if (name == kWallFileName) return NightFile::kWall;
  return isNewsFileName(name) ? NightFile::kRaidLines : NightFile::kNone;
}

// How the night's steps treat a file of that kind: a failure of the personal and town news stops
// the night, one of the raid's lines or the wall loses them; the town news and the wall are never
// created here; the wall is a file of records.
void describe(NightFile kind, JournalEntry& entry) {
  entry.checked = kind == NightFile::kPersonalNews || kind == NightFile::kTownNews;
  entry.mayCreate = kind == NightFile::kPersonalNews || kind == NightFile::kRaidLines;
  entry.recordSize = kind == NightFile::kWall ? WallRecord::kSize : 0;
}

// The change's bytes move into the entry.
JournalEntry entryFor(const std::string& gamePrefix, const std::string& dataPrefix,
                      StagedNews::Change change) {
  JournalEntry entry;
  if (change.path.rfind(dataPrefix, 0) == 0) {
    entry.place = NightPlace::kDataDirectory;
    entry.name = change.path.substr(dataPrefix.size());
  } else if (change.path.rfind(gamePrefix, 0) == 0) {
    entry.name = change.path.substr(gamePrefix.size());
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

// A journal is only ever trusted to change the files a night changes, the way it changes them:
// anyone who may write the game directory could plant one, and boards run the night as root.
bool isTheNightsChange(const JournalEntry& entry) {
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
                       (entry.blockEnds.empty() || entry.blockEnds.back() <= entry.bytes.size());
  return headerFits && endsFit;
}

// The full path of an entry's file in this game directory.
std::string pathOf(FileSystem& files, const std::string& dataDir, const JournalEntry& entry) {
  return entry.place == NightPlace::kDataDirectory ? joinPath(files, dataDir, entry.name)
                                                   : entry.name;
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

// What the player file in place is, against the journal's mark; nothing when there is none.
PlayerFileVerdict judgePlayerFile(FileSystem& files, const std::string& playerPath,
                                  const PlayerFileMark& mark) {
  std::unique_ptr<File> file;
  const IoCode opened = files.open(playerPath, OpenMode::kRead, file);
  if (opened == error_code::kFileNotFound) return PlayerFileVerdict::kNotTheNights;
  check(opened, "open", files, playerPath);
  FileIdentity identity;
  check(file->identity(identity), "identity", files, playerPath);
  std::vector<std::optional<std::uint64_t>> now;
  if (identity != mark.after && identity != mark.before) {
    std::string record;
    for (const RecordSample& sample : mark.samples) {
      record.assign(PlayerRecord::kSize, '\0');
      std::size_t got = 0;
      check(file->seek(sample.index * PlayerRecord::kSize), "read", files, playerPath);
      check(file->read(reinterpret_cast<std::uint8_t*>(record.data()), record.size(), got), "read",
            files, playerPath);
      now.push_back(got == record.size() ? std::optional(checkSum(record)) : std::nullopt);
    }
  }
  (void)file->close();  // only read
  return ghetto::judgePlayerFile(mark, identity, now);
}

// The directory an entry's file is in: the game directory for a bare name.
std::string directoryOf(FileSystem& files, const std::string& path) {
  const auto separator = path.find_last_of(files.separator());
  return separator == std::string::npos ? files.currentDirectory() : path.substr(0, separator);
}

std::string droppedNote(FileSystem& files, const std::string& path, const JournalEntry& entry,
                        IoCode code) {
  return "Dropped last night's news for " + printableText(fullPath(files, path)) + " (" +
         codeMeaning(code) + ", " + std::to_string(code) +
         "): " + std::to_string(std::max<std::size_t>(entry.blockEnds.size(), 1)) + " block(s), " +
         std::to_string(entry.header.size() * (entry.found ? 0 : 1) + entry.bytes.size()) +
         " bytes.";
}

// The journal's notes of a landing, appended after what it holds, each group's steps synced
// before the group is written.
class LandingNotes {
 public:
  LandingNotes(FileSystem& files, const std::string& path, std::uint64_t end)
      : files_(files), path_(path) {
    check(files.open(path, OpenMode::kReadWrite, file_), "append", files, path);
    // A note cut short by a stop or a power cut goes; the notes before it stay.
    check(file_->truncate(end), "append", files, path);
    check(file_->seek(end), "append", files, path);
  }
  void add(const std::string& note) {
    check(file_->write(reinterpret_cast<const std::uint8_t*>(note.data()), note.size()), "write",
          files_, path_);
  }
  void sync() { check(file_->sync(), "sync", files_, path_); }
  void close() { check(file_->close(), "close", files_, path_); }

 private:
  FileSystem& files_;
  const std::string& path_;
  std::unique_ptr<File> file_;
};

// One entry of a group, planned and open.
struct Planned {
  std::size_t index;
  EntryLanding plan;
  std::unique_ptr<File> file;
  std::string path;
};

}  // namespace

std::string nightJournalPath(FileSystem& files) {
  return joinPath(files, files.currentDirectory(), kJournalFileName);
}

NightJournal nightJournal(FileSystem& files, StagedNews& news, PlayerFileMark mark) {
  NightJournal journal{std::move(mark), {}};
  const std::string gamePrefix = files.currentDirectory() + files.separator();
  const std::string dataPrefix = dataDirectory(files) + files.separator();
  std::vector<StagedNews::Change> changes = news.takeChanges();
  journal.entries.reserve(changes.size());
  for (StagedNews::Change& change : changes) {
    journal.entries.push_back(entryFor(gamePrefix, dataPrefix, std::move(change)));
  }
  return journal;
}

void clearJournalName(FileSystem& files) {
  const std::string path = nightJournalPath(files);
  // Looked at first, so that a night with nothing there changes nothing: the only refusal left
  // for it is the stamp's own, even where no entry may be removed (a read-only disk).
  std::unique_ptr<File> file;
  const IoCode found = files.open(path, OpenMode::kRead, file);
  if (file) (void)file->close();  // only looked at
  if (found == error_code::kFileNotFound) return;
  // A look refused with nothing there to remove was a failure of the look itself.
  if (eraseEveryCase(files, path, "create") == 0 && found != 0) check(found, "open", files, path);
}

std::uint64_t writeNightJournal(Services& services, const std::string& path,
                                const NightJournal& journal) {
  FileSystem& files = services.files;
  eraseEveryCase(files, path, "create");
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
  return bytes.size();
}

void landNightJournal(FileSystem& files, const std::string& path, const NightJournal& journal,
                      const LandingLog& log, std::vector<std::string>& notes) {
  const std::string dataDir = dataDirectory(files);
  LandingNotes stored(files, path, log.end);
  const auto stop = [&](const JournalEntry& entry, const std::string& file, IoCode code,
                        const char* operation) {
    if (entry.checked) check(code, operation, files, file);
  };
  for (std::size_t first = 0; first < journal.entries.size(); first += kLandingGroup) {
    const std::size_t last = std::min(journal.entries.size(), first + kLandingGroup) - 1;
    std::vector<Planned> group;
    std::vector<std::string> directories;
    for (std::size_t i = first; i <= last; ++i) {
      if (log.landed[i]) continue;
      const JournalEntry& entry = journal.entries[i];
      Planned planned{i, {}, nullptr, pathOf(files, dataDir, entry)};
      const std::optional<LandingStep>& step = log.steps[i];
      planned.plan = planLanding(files, planned.path, entry, step ? &*step : nullptr,
                                 log.written[i], planned.file);
      switch (planned.plan.kind) {
        case EntryLanding::Kind::kDone:
          continue;
        case EntryLanding::Kind::kStop:
          stop(entry, planned.path, planned.plan.code, planned.plan.operation);
          continue;
        case EntryLanding::Kind::kDrop:
          if (entry.checked)
            notes.push_back(droppedNote(files, planned.path, entry, planned.plan.code));
          continue;
        case EntryLanding::Kind::kSync:
        case EntryLanding::Kind::kWrite:
          break;
      }
      if (planned.plan.created) {
        const std::string directory = directoryOf(files, planned.path);
        if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
          directories.push_back(directory);
        }
      }
      planned.plan.step.entry = i;
      group.push_back(std::move(planned));
    }
    // The files made are there for good before a note names them, and every note of the group is
    // on the disk before any of its bytes: a stop or a power cut from here on leaves notes that
    // tell where each write went.
    for (const std::string& directory : directories) {
      check(files.syncDirectory(directory), "sync", files, directory);
    }
    const bool writes = std::any_of(group.begin(), group.end(), [](const Planned& planned) {
      return planned.plan.kind == EntryLanding::Kind::kWrite;
    });
    if (writes) {
      for (const Planned& planned : group) {
        if (planned.plan.kind == EntryLanding::Kind::kWrite)
          stored.add(stepBytes(planned.plan.step));
      }
      stored.sync();
    }
    const std::unique_ptr<SyncBatch> batch = files.syncBatch();
    std::vector<SyncBatch::Failure> failed;
    const auto stopOnChecked = [&] {
      for (const SyncBatch::Failure& failure : failed) {
        const Planned& planned = group[failure.tag];
        stop(journal.entries[planned.index], planned.path, failure.code, failure.operation);
      }
      failed.clear();
    };
    for (std::size_t g = 0; g < group.size(); ++g) {
      Planned& planned = group[g];
      const JournalEntry& entry = journal.entries[planned.index];
      const char* operation = "";
      if (planned.plan.kind == EntryLanding::Kind::kWrite) {
        if (const IoCode code = writeLanding(*planned.file, entry, planned.plan, operation)) {
          (void)planned.file->close();  // the write's own failure is the one to tell
          stop(entry, planned.path, code, operation);
          continue;
        }
        stored.add(writtenBytes(planned.index));
      }
      batch->add(std::move(planned.file), g, failed);
      stopOnChecked();
    }
    batch->finish(failed);
    stopOnChecked();
    // Synced: whatever the game does to these files from now on, they have landed.
    stored.add(landedBytes(first, last));
  }
  stored.close();
  check(files.erase(path), "erase", files, path);
  const std::string gameDir = files.currentDirectory();
  check(files.syncDirectory(gameDir), "sync", files, gameDir);
}

void finishLastNight(FileSystem& files, std::ostream& errors) {
  const std::string dataDir = dataDirectory(files);
  const std::string path = nightJournalPath(files);
  if (!files.fileExists(path)) return;
  const std::optional<std::string> bytes = readJournal(files, path);
  const std::optional<StoredJournal> stored = bytes ? parseJournal(*bytes) : std::nullopt;
  const bool trusted = stored && std::all_of(stored->night.entries.begin(),
                                             stored->night.entries.end(), isTheNightsChange);
  const PlayerFileVerdict verdict =
      trusted ? judgePlayerFile(files, joinPath(files, dataDir, kPlayerFileName),
                                stored->night.playerFile)
              : PlayerFileVerdict::kNotTheNights;
  if (verdict == PlayerFileVerdict::kTheNightsFile) {
    std::vector<std::string> notes;
    try {
      landNightJournal(files, path, stored->night, stored->log, notes);
    } catch (const RuntimeError&) {
      for (const std::string& note : notes) errors << note << '\n';
      errors.flush();
      throw;
    }
    for (const std::string& note : notes) errors << note << '\n';
    errors.flush();
    return;
  }
  if (verdict == PlayerFileVerdict::kCannotTell) {
    errors << "Dropped last night's news in " << printableText(fullPath(files, path))
           << ": the player file "
           << printableText(fullPath(files, joinPath(files, dataDir, kPlayerFileName)))
           << " cannot be told to be the one that night left.\n";
    errors.flush();
  }
  check(files.erase(path), "erase", files, path);
  const std::string gameDir = files.currentDirectory();
  check(files.syncDirectory(gameDir), "sync", files, gameDir);
}

}  // namespace ghetto
