#include "commit/night_commit.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "commit/night_entries.hpp"
#include "commit/night_landing.hpp"
#include "commit/player_file_mark.hpp"
#include "data/check_sum.hpp"
#include "data/game_files.hpp"
#include "data/news_files.hpp"
#include "data/night_files.hpp"
#include "data/player_record.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"
#include "text/printable_text.hpp"

namespace ghetto {

namespace {

// A group's entries hold at most this many bytes in memory; an entry larger than that lands in a
// group of its own.
constexpr std::uint64_t kGroupBytes = 256 * 1024;

// The reckoning of largestNight. For each record a night writes at most one notice of each rule
// that writes one (the treasury's six lines, the thief's three, the prostitute's four), a block of
// town news for each of the four promotions and the raid's two lines: with a name of 62 bytes and
// sums of some 50 characters, about 2 KiB, with the journal's own words for the record's two news
// files (a hundred bytes each, and a word for each block). Besides the records there are the
// mark's 64 samples, the wall's entry, and the words for the town news and the wall: a few KiB.
// Each bound is several times that, so that no night of that many records writes more even where
// a rule's text grows or a file's news is put in the journal in several pieces, while a journal
// whose entries would reach past it is read no further.
constexpr std::uint64_t kNightBytesPerRecord = 16 * 1024;
constexpr std::uint64_t kNightBytesBesides = 64 * 1024;

// What the player file open as file is, against the journal's mark.
PlayerFileVerdict judgePlayerFile(FileSystem& files, const std::string& playerPath, File& file,
                                  const PlayerFileMark& mark) {
  FileIdentity identity;
  check(file.identity(identity), "identity", files, playerPath);
  // The samples are always read: a file's identity alone can mislead once the file it named is
  // gone, as the night's old player file is, whose number the next new file may get.
  std::vector<std::optional<std::uint64_t>> now;
  std::string record;
  for (const RecordSample& sample : mark.samples) {
    check(file.seek(sample.index * PlayerRecord::kSize), "read", files, playerPath);
    check(readBytes(file, record, PlayerRecord::kSize), "read", files, playerPath);
    now.push_back(record.size() == PlayerRecord::kSize ? std::optional(checkSum(record))
                                                       : std::nullopt);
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

// The files that cannot take their news, a line each for the board's log, however many pieces
// their news came in.
class DroppedNews {
 public:
  DroppedNews(FileSystem& files, std::vector<std::string>& notes)
      : files_(files), notes_(notes), first_(notes.size()) {}

  void add(const std::string& path, const JournalEntry& entry, IoCode code) {
    auto dropped = std::find_if(dropped_.begin(), dropped_.end(),
                                [&](const Dropped& known) { return known.path == path; });
    if (dropped == dropped_.end()) {
      dropped_.push_back({path, code, 0, 0});
      notes_.emplace_back();
      dropped = dropped_.end() - 1;
    }
    dropped->blocks += std::max<std::size_t>(entry.blockEnds.size(), 1);
    dropped->bytes += entry.header.size() * (entry.found ? 0 : 1) + entry.bytes.size();
    notes_[first_ + static_cast<std::size_t>(dropped - dropped_.begin())] =
        "Dropped last night's news for " + printableText(fullPath(files_, path)) + " (" +
        codeMeaning(dropped->code) + ", " + std::to_string(dropped->code) +
        "): " + std::to_string(dropped->blocks) + " block(s), " + std::to_string(dropped->bytes) +
        " bytes.";
  }

 private:
  struct Dropped {
    std::string path;
    IoCode code;
    std::uint64_t blocks;
    std::uint64_t bytes;
  };
  FileSystem& files_;
  std::vector<std::string>& notes_;
  std::size_t first_;
  std::vector<Dropped> dropped_;
};

// The journal's notes of a landing, appended after what it holds, each group's steps synced
// before the group is written.
class LandingNotes {
 public:
  // Through the journal's own open where that may write (the night's, which made it), otherwise
  // through an open of its own.
  LandingNotes(FileSystem& files, const std::string& path, std::uint64_t end, File* writable)
      : files_(files), path_(path), file_(writable), end_(end) {
    if (file_ == nullptr) {
      check(files.open(path, OpenMode::kReadWrite, own_), "append", files, path);
      file_ = own_.get();
    }
    // A note cut short by a stop or a power cut goes; the notes before it stay.
    check(file_->truncate(end), "append", files, path);
  }
  // At its own offset: the entries are read through the same open.
  void add(const std::string& note) {
    check(file_->writeAt(end_, reinterpret_cast<const std::uint8_t*>(note.data()), note.size()),
          "write", files_, path_);
    end_ += note.size();
  }
  void sync() { check(file_->sync(), "sync", files_, path_); }
  void close() {
    if (own_) check(own_->close(), "close", files_, path_);
  }

 private:
  FileSystem& files_;
  const std::string& path_;
  File* file_;
  std::unique_ptr<File> own_;
  std::uint64_t end_;
};

// The journal's entries a group at a time: at most a group's count, no file twice (a later piece
// of a file lands after the group of the one before it has landed), and no more bytes than a
// group holds unless one entry alone has more.
class Groups {
 public:
  Groups(FileSystem& files, const std::string& path, JournalEntries& entries)
      : files_(files), path_(path), entries_(entries) {}

  // The next entry, taken from the journal; false at its end.
  bool take(JournalEntry& entry) {
    if (carried_) {
      entry = std::move(*carried_);
      carried_.reset();
      return true;
    }
    bool got = false;
    check(entries_.next(entry, got), "read", files_, path_);
    return got;
  }

  std::vector<JournalEntry> next() {
    std::vector<JournalEntry> group;
    std::uint64_t bytes = 0;
    JournalEntry entry;
    while (group.size() < LandingLog::kGroupEntries && take(entry)) {
      const std::uint64_t size = entry.header.size() + entry.bytes.size();
      const bool again = std::any_of(group.begin(), group.end(), [&](const JournalEntry& in) {
        return in.place == entry.place && in.name == entry.name;
      });
      if (again || (!group.empty() && bytes + size > kGroupBytes)) {
        carried_ = std::move(entry);
        break;
      }
      bytes += size;
      group.push_back(std::move(entry));
    }
    return group;
  }

 private:
  FileSystem& files_;
  const std::string& path_;
  JournalEntries& entries_;
  std::optional<JournalEntry> carried_;
};

// One entry of a group, planned and open.
struct Planned {
  std::size_t entry;  // in the group
  EntryLanding plan;
  std::unique_ptr<File> file;
  std::string path;
};

// Lands one group of entries, the first of them the journal's entry `first`.
void landGroup(FileSystem& files, const NightEntries& names, const LandingLog& log,
               std::uint64_t first, const std::vector<JournalEntry>& entries, LandingNotes& stored,
               DroppedNews& dropped) {
  const auto stop = [&](const JournalEntry& entry, const std::string& file, IoCode code,
                        const char* operation) {
    if (entry.checked) check(code, operation, files, file);
  };
  std::vector<Planned> group;
  std::vector<std::string> directories;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const JournalEntry& entry = entries[e];
    const std::uint64_t index = first + e;
    Planned planned{e, {}, nullptr, names.pathOf(entry)};
    const LandingLog::Noted* noted = log.noted(index);
    planned.plan = planLanding(files, planned.path, entry, noted ? &noted->step : nullptr,
                               noted != nullptr && noted->written, planned.file);
    switch (planned.plan.kind) {
      case EntryLanding::Kind::kDone:
        continue;
      case EntryLanding::Kind::kStop:
        stop(entry, planned.path, planned.plan.code, planned.plan.operation);
        continue;
      case EntryLanding::Kind::kDrop:
        if (entry.checked) dropped.add(planned.path, entry, planned.plan.code);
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
    planned.plan.step.entry = index;
    group.push_back(std::move(planned));
  }
  // The files made are there for good before a note names them, and every note of the group is
  // on the disk before any of its bytes: a stop or a power cut from here on leaves notes that
  // tell where each write went. The group's steps go in one write.
  for (const std::string& directory : directories) {
    check(files.syncDirectory(directory), "sync", files, directory);
  }
  std::string steps;
  for (const Planned& planned : group) {
    if (planned.plan.kind == EntryLanding::Kind::kWrite) steps += stepBytes(planned.plan.step);
  }
  if (!steps.empty()) {
    stored.add(steps);
    stored.sync();
  }
  const std::unique_ptr<SyncBatch> batch = files.syncBatch();
  std::vector<SyncBatch::Failure> failed;
  const auto stopOnChecked = [&] {
    for (const SyncBatch::Failure& failure : failed) {
      const Planned& planned = group[failure.tag];
      stop(entries[planned.entry], planned.path, failure.code, failure.operation);
    }
    failed.clear();
  };
  for (std::size_t g = 0; g < group.size(); ++g) {
    Planned& planned = group[g];
    const JournalEntry& entry = entries[planned.entry];
    const char* operation = "";
    if (planned.plan.kind == EntryLanding::Kind::kWrite) {
      if (const IoCode code = writeLanding(*planned.file, entry, planned.plan, operation)) {
        (void)planned.file->close();  // the write's own failure is the one to tell
        stop(entry, planned.path, code, operation);
        continue;
      }
      // Its own write: a stop after it leaves the write told, whatever the game does next.
      stored.add(writtenBytes(planned.plan.step.entry));
    }
    batch->add(std::move(planned.file), g, failed);
    stopOnChecked();
  }
  batch->finish(failed);
  stopOnChecked();
  // Synced: whatever the game does to these files from now on, they have landed.
  stored.add(landedBytes(first, first + entries.size() - 1));
}

}  // namespace

void landNightJournal(FileSystem& files, const std::string& path, File& source, bool writable,
                      const JournalOutline& outline, std::vector<std::string>& notes) {
  const NightEntries names(files);
  JournalEntries entries(source, outline);
  LandingNotes stored(files, path, outline.log.end, writable ? &source : nullptr);
  DroppedNews dropped(files, notes);
  Groups groups(files, path, entries);
  std::uint64_t first = 0;
  // The groups that landed before: only read past.
  for (JournalEntry entry; first < outline.log.landed(); ++first) {
    if (!groups.take(entry)) check(error_code::kDiskRead, "read", files, path);
  }
  for (;;) {
    const std::vector<JournalEntry> group = groups.next();
    if (group.empty()) break;
    landGroup(files, names, outline.log, first, group, stored, dropped);
    first += group.size();
  }
  if (first != outline.entries) check(error_code::kDiskRead, "read", files, path);
  stored.close();
  check(source.close(), "close", files, path);
  eraseJournal(files, path);
}

std::string modeText(std::uint32_t permissions) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(permissions & 07777));
  return mode;
}

std::uint64_t largestNight(std::uint64_t records) {
  return kNightBytesBesides + records * kNightBytesPerRecord;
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

LastNight finishLastNight(FileSystem& files, std::ostream& errors, bool keepEntries) {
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
  // Judged on the file that is read, whatever takes its name meanwhile: it is read, and landed
  // from, through this one open.
  check(journal->origin(last.origin), "read", files, path);
  check(journal->size(last.size), "read", files, path);
  if (!isTheProgramsOwn(last.origin)) {
    (void)journal->close();  // only looked at
    passByStrangers(files, path, errors, last);
    return last;
  }

  // A night writes news for the records of its player file: that file's size bounds the journal.
  const std::string playerPath = playerFilePath(files, dataDir);
  std::unique_ptr<File> player;
  const IoCode playerOpened = files.open(playerPath, OpenMode::kRead, player);
  std::uint64_t playerSize = 0;
  if (playerOpened == 0) check(player->size(playerSize), "read", files, playerPath);
  last.largest = largestNight((playerSize + PlayerRecord::kSize - 1) / PlayerRecord::kSize);
  JournalRead read = JournalRead::kNotWhole;
  std::optional<JournalOutline> outline;
  check(outlineJournal(*journal, isTheNightsChange, last.largest, read, outline), "read", files,
        path);
  if (keepEntries && (read == JournalRead::kWhole || read == JournalRead::kNotTheNights)) {
    check(readStoredJournal(*journal, last.largest, last.stored), "read", files, path);
    if (!last.stored) check(error_code::kDiskRead, "read", files, path);  // whole a moment ago
  }
  // Without its player file no night can be told to have been larger.
  if (read == JournalRead::kTooLarge && playerOpened != error_code::kFileNotFound)
    check(playerOpened, "open", files, playerPath);
  const bool trusted = read == JournalRead::kWhole;
  if (trusted && playerOpened != error_code::kFileNotFound)
    check(playerOpened, "open", files, playerPath);
  const PlayerFileVerdict verdict =
      trusted && player ? judgePlayerFile(files, playerPath, *player, outline->playerFile)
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
      landNightJournal(files, path, *journal, false, *outline, notes);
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
  check(journal->close(), "close", files, path);
  eraseJournal(files, path);
  return last;
}

}  // namespace ghetto
