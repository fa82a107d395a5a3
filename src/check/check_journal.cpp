#include "check/check_journal.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "check/check_changes.hpp"
#include "commit/night_commit.hpp"
#include "commit/night_entries.hpp"
#include "commit/night_journal.hpp"
#include "commit/night_landing.hpp"
#include "data/game_files.hpp"
#include "text/number_text.hpp"
#include "text/printable_text.hpp"

namespace ghetto {

namespace {

// A finding names this many files at most and counts the rest: a night can leave news for every
// player of a large game.
constexpr std::size_t kNamedFiles = 8;

long long lineEnds(const std::string& bytes) {
  long long n = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) n += bytes[i] == '\r' && bytes[i + 1] == '\n';
  return n;
}

std::string count(long long n, const char* one, const char* many) {
  return groupThousands(std::to_string(n)) + " " + (n == 1 ? one : many);
}

// One of the journal's files and the part of the night's news that concerns the finding.
struct FileNews {
  std::string shown;    // as the game's files are named in the report: data/robv7.dat, bionews.dat
  long long units = 0;  // lines of a text file, entries of the wall
  long long bytes = 0;
  bool records = false;  // the wall: units are entries
  IoCode code = 0;       // why the file cannot take it
};

// What the night's news for the entry's file comes to where the file has none of it yet: the
// header of a file the landing creates, then the blocks.
FileNews wholeNews(const JournalEntry& entry) {
  const std::string payload = (entry.found ? std::string() : entry.header) + entry.bytes;
  FileNews news;
  news.shown =
      printableText((entry.place == NightPlace::kDataDirectory ? "data/" : "") + entry.name);
  news.records = entry.recordSize != 0;
  news.units = news.records ? static_cast<long long>(entry.bytes.size() / entry.recordSize)
                            : lineEnds(payload);
  news.bytes = static_cast<long long>(payload.size());
  return news;
}

std::string amountText(const FileNews& news) {
  return (news.records ? count(news.units, "entry", "entries")
                       : count(news.units, "line", "lines")) +
         ", " + count(news.bytes, "byte", "bytes");
}

// "a (x), b (y) and 3 more files", with each file's part as the caller words it.
template <typename Part>
std::string filesText(const std::vector<FileNews>& files, Part part) {
  std::string text;
  for (std::size_t i = 0; i < files.size() && i < kNamedFiles; ++i) {
    text += (i == 0 ? "" : ", ") + files[i].shown + " (" + part(files[i]) + ")";
  }
  if (files.size() > kNamedFiles) {
    text += " and " +
            count(static_cast<long long>(files.size() - kNamedFiles), "more file", "more files");
  }
  return text;
}

long long totalBytes(const std::vector<FileNews>& files) {
  long long bytes = 0;
  for (const FileNews& news : files) bytes += news.bytes;
  return bytes;
}

// Who the journal's origin says made it, for a finding.
std::string originTextOf(const FileOrigin& origin) {
  return "its owner is user " + std::to_string(origin.owner) + ", its mode " +
         modeText(origin.permissions) +
         (origin.namedWriters ? ", and an access list lets others write it" : "");
}

// Adds the news to the file's among files, or makes it a file of its own: a file whose news the
// journal holds in pieces is one file.
void addNews(std::vector<FileNews>& files, FileNews news) {
  const auto known = std::find_if(files.begin(), files.end(),
                                  [&](const FileNews& file) { return file.shown == news.shown; });
  if (known == files.end()) {
    files.push_back(std::move(news));
    return;
  }
  known->units += news.units;
  known->bytes += news.bytes;
}

// The night's news as a whole, for a journal the start erases.
std::string heldText(const NightJournal& night,
                     std::vector<std::pair<std::string, long long>>& figures) {
  std::vector<FileNews> files;
  for (const JournalEntry& entry : night.entries) addNews(files, wholeNews(entry));
  figures = {{"journalFiles", static_cast<long long>(files.size())},
             {"journalBytes", totalBytes(files)}};
  return "the news it holds for " + count(static_cast<long long>(files.size()), "file", "files") +
         " (" + count(totalBytes(files), "byte", "bytes") + ")";
}

// The landing as the view holds it: every file the start writes in, with what it writes there,
// and every file that cannot take its news, as the landing planned it on a view of its own.
void reportLanding(FileSystem& files, HostProbe& probe, OverlayFileSystem& view,
                   const StoredJournal& stored, CheckReport& report) {
  const NightEntries names(files);
  OverlayFileSystem untouched(files, probe);
  std::vector<FileNews> landed, dropped;
  std::vector<std::string> looked;  // the files the view's bytes were compared for
  for (std::size_t i = 0; i < stored.night.entries.size(); ++i) {
    const JournalEntry& entry = stored.night.entries[i];
    const std::string path = names.pathOf(entry);
    FileNews news = wholeNews(entry);
    const OverlayFileSystem::Kept* kept = view.keptAt(path);
    const bool lookedAt = std::find(looked.begin(), looked.end(), path) != looked.end();
    if (kept != nullptr && kept->exists) {
      if (lookedAt) continue;  // a later piece of a file counted whole
      looked.push_back(path);
      // A file the landing made was not there: all of it is new.
      const FileChange change = changeOf(files, view, path, *kept);
      if (change.newSize > change.same) {
        news.bytes = static_cast<long long>(change.newSize - change.same);
        news.units = news.records ? news.bytes / entry.recordSize : change.writtenLineEnds;
        landed.push_back(std::move(news));
        continue;
      }
    }
    if (stored.log.landedEntry(i)) continue;
    // Not written: landed already by a start that stopped later, or dropped (a failure of the disk
    // on a checked file stops the start, which the rehearsal tells).
    std::unique_ptr<File> file;
    const LandingLog::Noted* noted = stored.log.noted(i);
    const EntryLanding plan = planLanding(untouched, path, entry, noted ? &noted->step : nullptr,
                                          noted != nullptr && noted->written, file);
    if (file) (void)file->close();  // only planned
    if (plan.kind == EntryLanding::Kind::kDrop ||
        (plan.kind == EntryLanding::Kind::kStop && !entry.checked)) {
      news.code = plan.code;
      addNews(dropped, std::move(news));  // a file's later pieces keep its first code
    }
  }

  long long lines = 0;
  for (const FileNews& news : landed) lines += news.records ? 0 : news.units;
  report.add(CheckPart::kNight, Severity::kFine, "journal-lands",
             std::string(kJournalFileName) +
                 " holds the news of a night that replaced the player file but stopped before its "
                 "news landed: the next start " +
                 (landed.empty() ? "finds nothing of it left to write and erases the journal"
                                 : "lands it first, in " + filesText(landed, amountText) +
                                       "; the news counted below includes it"),
             {},
             {{"journalFiles", static_cast<long long>(landed.size())},
              {"journalLines", lines},
              {"journalBytes", totalBytes(landed)}});
  if (dropped.empty()) return;
  report.add(CheckPart::kNight, Severity::kWarning, "journal-drops",
             "the next start drops last night's news for " +
                 count(static_cast<long long>(dropped.size()), "file that cannot take it",
                       "files that cannot take it") +
                 ": " +
                 filesText(dropped,
                           [](const FileNews& news) {
                             return "error " + std::to_string(news.code) + "; " + amountText(news);
                           }),
             "before the next start, make each a plain file the game's user may write (bionews.dat "
             "and wall.dat must be there), or that news is lost",
             {{"droppedFiles", static_cast<long long>(dropped.size())},
              {"droppedBytes", totalBytes(dropped)}});
}

}  // namespace

void finishLastNightOnView(FileSystem& files, HostProbe& probe, OverlayFileSystem& view,
                           CheckReport& report) {
  const std::string journalPath = nightJournalPath(view);
  std::ostringstream told;  // the lines the start has for the board's log
  const LastNight last = finishLastNight(view, told, /*keepEntries=*/true);

  const std::string name = kJournalFileName;
  const auto size = static_cast<long long>(last.size);
  switch (last.outcome) {
    case JournalOutcome::kNone:
      return;
    case JournalOutcome::kLanded:
      reportLanding(files, probe, view, *last.stored, report);
      return;
    case JournalOutcome::kUnreadable: {
      const bool plain = probe.entry(journalPath).type == EntryType::kRegular;
      report.add(
          CheckPart::kNight, Severity::kWarning, "journal-unreadable",
          name + (plain ? " cannot be opened by the user running this check (error " +
                              std::to_string(last.code) +
                              "): a start as this user erases it unread, and the news it holds "
                              "is lost"
                        : " is no plain file (error " + std::to_string(last.code) +
                              "): the next start removes it unread"),
          plain ? "run the check as the game's user"
                : "find out what put it there: a night only ever leaves a plain file under "
                  "that name",
          {{"openCode", last.code}});
      return;
    }
    case JournalOutcome::kStrangers:
    case JournalOutcome::kStrangersLeft: {
      const bool left = last.outcome == JournalOutcome::kStrangersLeft;
      report.add(CheckPart::kNight, Severity::kWarning, "journal-not-trusted",
                 name + " is no night's of this game (" + originTextOf(last.origin) +
                     (left ? "): a start as this user may not erase it (error " +
                                 std::to_string(last.code) +
                                 "), leaves it as it is with a line for the board's log, and uses "
                                 "nothing in it"
                           : "): the next start erases it unread"),
                 "find out who wrote it: anyone who may write the game directory can leave a file "
                 "under that name; a night's own is owned by the game directory's owner or the "
                 "user the night runs as, and nobody else may write it",
                 {{"journalBytes", size},
                  {"journalOwner", static_cast<long long>(last.origin.owner)},
                  {"journalMode", static_cast<long long>(last.origin.permissions)}});
      return;
    }
    case JournalOutcome::kTooLarge:
      report.add(CheckPart::kNight, Severity::kWarning, "journal-too-large",
                 name + " says it holds more than any night of this player file writes (at most " +
                     count(static_cast<long long>(last.largest), "byte", "bytes") +
                     "): the next start erases it unread",
                 "find out what wrote it: a night never leaves a journal that large",
                 {{"journalBytes", size}, {"largestNight", static_cast<long long>(last.largest)}});
      return;
    case JournalOutcome::kNotWhole:
      report.add(CheckPart::kNight, Severity::kFine, "journal-not-whole",
                 name +
                     " is cut short: a night stopped while writing it, before it replaced the "
                     "player file; the next start erases it, and the player file and the news "
                     "stay as that night found them",
                 {}, {{"journalBytes", size}});
      return;
    default:
      break;
  }
  std::vector<std::pair<std::string, long long>> figures;
  const std::string held = heldText(last.stored->night, figures);
  if (last.outcome == JournalOutcome::kNotTheNights) {
    report.add(CheckPart::kNight, Severity::kWarning, "journal-not-trusted",
               name +
                   " names files, or changes them in ways, that no night does: the next start "
                   "erases it without landing any of " +
                   held,
               "find out who wrote it: anyone who may write the game directory can leave a file "
               "under that name",
               figures);
    return;
  }
  if (last.outcome == JournalOutcome::kCannotTell) {
    report.add(CheckPart::kNight, Severity::kWarning, "journal-cannot-tell",
               name +
                   ": the player file in place cannot be told to be the one its night left (copied "
                   "or restored, and changed since in the records the journal samples): the next "
                   "start erases the journal and drops " +
                   held + ", with a line for the board's log",
               "if that news matters, keep a copy of " + name + " before the next start", figures);
    return;
  }
  report.add(CheckPart::kNight, Severity::kFine, "journal-not-the-nights",
             name +
                 " is from a night that never replaced the player file in place (it stopped "
                 "before the replace, or the player file was restored since): the next start "
                 "erases it with " +
                 held + ", news of a night the players never had",
             {}, figures);
}

}  // namespace ghetto
