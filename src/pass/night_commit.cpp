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
#include "data/night_landing.hpp"
#include "data/player_file_mark.hpp"
#include "data/player_record.hpp"
#include "pass/night_entries.hpp"
#include "pass/program.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

// A group's entries hold at most this many bytes in memory; an entry larger than that lands in a
// group of its own.
constexpr std::uint64_t kGroupBytes = 256 * 1024;

// What the player file in place is, against the journal's mark; nothing when there is none.
PlayerFileVerdict judgePlayerFile(FileSystem& files, const std::string& playerPath,
                                  const PlayerFileMark& mark) {
  std::unique_ptr<File> file;
  const IoCode opened = files.open(playerPath, OpenMode::kRead, file);
  if (opened == error_code::kFileNotFound) return PlayerFileVerdict::kNotTheNights;
  check(opened, "open", files, playerPath);
  FileIdentity identity;
  check(file->identity(identity), "identity", files, playerPath);
  // The records are read whatever the identity: it may be one the replaced file freed.
  std::vector<std::optional<std::uint64_t>> now;
  {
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

void landNightJournal(FileSystem& files, const std::string& path, const JournalOutline& outline,
                      std::vector<std::string>& notes) {
  const NightEntries names(files);
  std::unique_ptr<File> source;
  check(files.open(path, OpenMode::kRead, source), "read", files, path);
  JournalEntries entries(*source, outline);
  LandingNotes stored(files, path, outline.log.end);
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
  check(source->close(), "close", files, path);
  stored.close();
  check(files.erase(path), "erase", files, path);
  const std::string gameDir = files.currentDirectory();
  check(files.syncDirectory(gameDir), "sync", files, gameDir);
}

void finishLastNight(FileSystem& files, std::ostream& errors) {
  const std::string dataDir = dataDirectory(files);
  const std::string path = nightJournalPath(files);
  if (!files.fileExists(path)) return;
  // Nothing when it cannot be opened, which no journal of a night prevents (a FIFO, a link, a
  // directory planted under its name), or is not whole, or not a night's.
  std::optional<JournalOutline> outline;
  std::unique_ptr<File> file;
  if (files.open(path, OpenMode::kRead, file) == 0) {
    check(outlineJournal(*file, isTheNightsChange, outline), "read", files, path);
    check(file->close(), "close", files, path);
  }
  const PlayerFileVerdict verdict =
      outline
          ? judgePlayerFile(files, joinPath(files, dataDir, kPlayerFileName), outline->playerFile)
          : PlayerFileVerdict::kNotTheNights;
  if (verdict == PlayerFileVerdict::kTheNightsFile) {
    std::vector<std::string> notes;
    try {
      landNightJournal(files, path, *outline, notes);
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
