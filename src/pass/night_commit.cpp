#include "pass/night_commit.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// The reckoning of largestNight. For each record a night writes at most one notice of each rule
// that writes one (the treasury's six lines, the thief's three, the prostitute's four), a block of
// town news for each of the four promotions and the raid's two lines: with a name of 62 bytes and
// sums of some 50 characters, about 2 KiB, with the journal's own words for the record's two news
// files (a hundred bytes each, and a word for each block). Besides the records there are the
// mark's 64 samples, the wall's entry, and the words for the town news and the wall: a few KiB.
// Each bound is several times that, so that no night of that many records writes more even where
// a rule's text grows, while a journal that announces more is not read.
constexpr std::uint64_t kNightBytesPerRecord = 16 * 1024;
constexpr std::uint64_t kNightBytesBesides = 64 * 1024;
// The notes after the night are read in pieces of this size, whatever the journal's size.
constexpr std::size_t kNotePiece = 64 * 1024;

// Reads up to size more bytes of the file onto the end of bytes; false when the file ends first.
bool readOn(FileSystem& files, const std::string& path, File& file, std::size_t size,
            std::string& bytes) {
  const std::size_t start = bytes.size();
  bytes.resize(start + size);
  std::size_t done = 0;
  while (done < size) {
    std::size_t got = 0;
    check(file.read(reinterpret_cast<std::uint8_t*>(bytes.data()) + start + done, size - done, got),
          "read", files, path);
    if (got == 0) break;
    done += got;
  }
  bytes.resize(start + done);
  return done == size;
}

enum class JournalRead { kWhole, kNotWhole, kTooLarge };

// The journal open as file, of size bytes, read only as far as it holds a night: its head, then
// the night it announces when that is no larger than largest and fits in the file, then its notes
// piece by piece up to the first that is not whole, so that neither a large file nor a false
// length costs more than the night.
JournalRead readJournal(FileSystem& files, const std::string& path, File& file, std::uint64_t size,
                        std::uint64_t largest, std::optional<StoredJournal>& stored) {
  std::string bytes;
  if (!readOn(files, path, file, kJournalHeadSize, bytes)) return JournalRead::kNotWhole;
  const std::optional<std::uint64_t> length = journalNightLength(bytes);
  if (!length) return JournalRead::kNotWhole;
  if (*length > largest) return JournalRead::kTooLarge;
  constexpr std::uint64_t kFrame = kJournalHeadSize + sizeof(std::uint64_t);  // head, check sum
  if (size < kFrame || *length > size - kFrame) return JournalRead::kNotWhole;
  if (!readOn(files, path, file, static_cast<std::size_t>(*length) + sizeof(std::uint64_t), bytes))
    return JournalRead::kNotWhole;
  stored = parseJournalNight(bytes);
  if (!stored) return JournalRead::kNotWhole;
  std::string notes;
  for (bool more = true; more;) {
    more = readOn(files, path, file, kNotePiece, notes);
    std::size_t used = 0;
    if (!readJournalNotes(notes, stored->log, used)) break;
    notes.erase(0, used);
  }
  return JournalRead::kWhole;
}

// What the player file open as file is, against the journal's mark.
PlayerFileVerdict judgePlayerFile(FileSystem& files, const std::string& playerPath, File& file,
                                  const PlayerFileMark& mark) {
  FileIdentity identity;
  check(file.identity(identity), "identity", files, playerPath);
  std::vector<std::optional<std::uint64_t>> now;
  if (identity != mark.after && identity != mark.before) {
    std::string record;
    for (const RecordSample& sample : mark.samples) {
      record.assign(PlayerRecord::kSize, '\0');
      std::size_t got = 0;
      check(file.seek(sample.index * PlayerRecord::kSize), "read", files, playerPath);
      check(file.read(reinterpret_cast<std::uint8_t*>(record.data()), record.size(), got), "read",
            files, playerPath);
      now.push_back(got == record.size() ? std::optional(checkSum(record)) : std::nullopt);
    }
  }
  return ghetto::judgePlayerFile(mark, identity, now);
}

// The journal goes, durably.
void eraseJournal(FileSystem& files, const std::string& path) {
  check(files.erase(path), "erase", files, path);
  const std::string gameDir = files.currentDirectory();
  check(files.syncDirectory(gameDir), "sync", files, gameDir);
}

std::string originText(const FileOrigin& origin) {
  return "owner " + std::to_string(origin.owner) + ", mode " + modeText(origin.permissions) +
         (origin.namedWriters ? ", an access list naming other writers" : "");
}

// A stranger's file under the journal's name is never read: erased where this start may, and
// otherwise left as it is, told in one line.
void passByStrangers(FileSystem& files, const std::string& path, std::ostream& errors,
                     LastNight& last) {
  const IoCode erased = files.erase(path);
  if (erased == 0 || erased == error_code::kFileNotFound) {
    last.outcome = JournalOutcome::kStrangers;
    const std::string gameDir = files.currentDirectory();
    check(files.syncDirectory(gameDir), "sync", files, gameDir);
    return;
  }
  last.outcome = JournalOutcome::kStrangersLeft;
  last.code = erased;
  errors << "Left " << printableText(fullPath(files, path))
         << " as it is: no night of this game made it (" << originText(last.origin)
         << "), and this start may not erase it (" << codeMeaning(erased) << ", " << erased
         << "); nothing in it is used.\n";
  errors.flush();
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
  check(files.open(path, OpenMode::kCreateOwn, file), "create", files, path);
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

std::string modeText(std::uint32_t permissions) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(permissions & 07777));
  return mode;
}

std::uint64_t largestNight(std::uint64_t records) {
  return kNightBytesBesides + records * kNightBytesPerRecord;
}

LastNight finishLastNight(FileSystem& files, std::ostream& errors) {
  LastNight last;
  const std::string dataDir = dataDirectory(files);
  const std::string path = nightJournalPath(files);
  if (!files.fileExists(path)) return last;
  std::unique_ptr<File> journal;
  last.code = files.open(path, OpenMode::kReadOwn, journal);
  if (last.code != 0) {
    last.outcome = JournalOutcome::kUnreadable;
    eraseJournal(files, path);
    return last;
  }
  // Judged on the file that is read, whatever takes its name meanwhile.
  check(journal->origin(last.origin), "read", files, path);
  check(journal->size(last.size), "read", files, path);
  if (!isTheProgramsOwn(last.origin)) {
    (void)journal->close();  // only looked at
    passByStrangers(files, path, errors, last);
    return last;
  }

  // A night writes news for the records of its player file: that file's size bounds the journal.
  const std::string playerPath = joinPath(files, dataDir, kPlayerFileName);
  std::unique_ptr<File> player;
  const IoCode playerOpened = files.open(playerPath, OpenMode::kRead, player);
  std::uint64_t playerSize = 0;
  if (playerOpened == 0) check(player->size(playerSize), "read", files, playerPath);
  last.largest = largestNight((playerSize + PlayerRecord::kSize - 1) / PlayerRecord::kSize);
  const JournalRead read = readJournal(files, path, *journal, last.size, last.largest, last.stored);
  check(journal->close(), "close", files, path);
  // Without its player file no night can be told to have been larger.
  if (read == JournalRead::kTooLarge && playerOpened != error_code::kFileNotFound)
    check(playerOpened, "open", files, playerPath);
  const bool trusted = read == JournalRead::kWhole &&
                       std::all_of(last.stored->night.entries.begin(),
                                   last.stored->night.entries.end(), isTheNightsChange);
  if (trusted && playerOpened != error_code::kFileNotFound)
    check(playerOpened, "open", files, playerPath);
  const PlayerFileVerdict verdict =
      trusted && player ? judgePlayerFile(files, playerPath, *player, last.stored->night.playerFile)
                        : PlayerFileVerdict::kNotTheNights;
  if (player) (void)player->close();  // only read
  last.outcome = read == JournalRead::kTooLarge                 ? JournalOutcome::kTooLarge
                 : read == JournalRead::kNotWhole               ? JournalOutcome::kNotWhole
                 : !trusted                                     ? JournalOutcome::kNotTheNights
                 : verdict == PlayerFileVerdict::kTheNightsFile ? JournalOutcome::kLanded
                 : verdict == PlayerFileVerdict::kCannotTell    ? JournalOutcome::kCannotTell
                                                                : JournalOutcome::kNeverReplaced;
  if (last.outcome == JournalOutcome::kLanded) {
    std::vector<std::string> notes;
    try {
      landNightJournal(files, path, last.stored->night, last.stored->log, notes);
    } catch (const RuntimeError&) {
      for (const std::string& note : notes) errors << note << '\n';
      errors.flush();
      throw;
    }
    for (const std::string& note : notes) errors << note << '\n';
    errors.flush();
    return last;
  }
  if (last.outcome == JournalOutcome::kCannotTell) {
    errors << "Dropped last night's news in " << printableText(fullPath(files, path))
           << ": the player file " << printableText(fullPath(files, playerPath))
           << " cannot be told to be the one that night left.\n";
    errors.flush();
  }
  eraseJournal(files, path);
  return last;
}

}  // namespace ghetto
