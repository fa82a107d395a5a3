#include "check/check_night.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "check/check_changes.hpp"
#include "check/check_journal.hpp"
#include "data/extended_text.hpp"
#include "data/game_files.hpp"
#include "data/night_files.hpp"
#include "data/player_record.hpp"
#include "pass/daily_gate.hpp"
#include "pass/maintenance_pass.hpp"
#include "pass/night_lock.hpp"
#include "pass/start_sequence.hpp"
#include "platform/checked_file.hpp"
#include "platform/cp437.hpp"
#include "platform/overlay_file_system.hpp"
#include "platform/record_file.hpp"
#include "platform/runtime_error.hpp"
#include "rules/prostitute.hpp"
#include "rules/safe_interest.hpp"
#include "rules/thief.hpp"
#include "text/number_text.hpp"
#include "text/printable_text.hpp"

namespace ghetto {

namespace {

// The night's console: nothing is shown and no wait is waited.
class SilentConsole final : public Console {
 public:
  void clearScreen() override {}
  void setColor(int) override {}
  void write(std::string_view) override {}
  void endLine() override {}
  void bell() override {}
  void pause(int) override {}
};

// The whole records of the player file on the disk; none when it cannot be opened.
std::uint64_t recordCountOf(FileSystem& files, const std::string& path) {
  RecordFile player(PlayerRecord::kSize);
  std::uint64_t count = 0;
  if (player.open(files, path, OpenMode::kRead) != 0) return 0;
  if (player.recordCount(count) != 0) count = 0;
  (void)player.close();  // only read
  return count;
}

// Record index of the player file on the disk, if it can be read.
std::optional<PlayerRecord> recordAt(FileSystem& files, const std::string& path,
                                     std::uint64_t index) {
  RecordFile player(PlayerRecord::kSize);
  if (player.open(files, path, OpenMode::kRead) != 0) return std::nullopt;
  PlayerRecord record;
  const bool read = player.seekRecord(index) == 0 && player.readNext(record.bytes.data()) == 0;
  (void)player.close();  // only read
  return read ? std::optional(record) : std::nullopt;
}

std::string nameOf(const PlayerRecord& record) {
  return "\"" + cp437ToUtf8(record.name()) + "\"";
}

std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string moneyText(Extended value) {
  return groupThousands(wholeNumberText(value));
}

struct NewsChanges {
  long long files = 0;
  long long lines = 0;
};

// What a night added to a 32-bit count that it only ever raises, wrapping past the largest: the
// rules add with wrap-around, so the difference is taken the same way.
long long raisedBy(std::int32_t was, std::int32_t is) {
  return static_cast<long long>(static_cast<std::uint32_t>(is) - static_cast<std::uint32_t>(was));
}

// What the night did to the records, counted as its new records come, each against the old one at
// its place.
struct RecordTally {
  long long records = 0;  // written
  long long changed = 0, interestPlayers = 0, thieves = 0, thievesQuit = 0, stolenKills = 0;
  long long prostitutes = 0, quit = 0, recruits = 0, lays = 0, promotions = 0, promotedNpcs = 0;
  long long bosses = 0;
  Extended interest = 0;
  std::vector<std::string> dethroned;

  void add(const PlayerRecord& was, const PlayerRecord& is) {
    changed += was.bytes != is.bytes;
    // Every player the interest step pays gets its notice, also when the interest rounds to 0.
    if (paysInterest(was)) {
      ++interestPlayers;
      interest = interest + (widen(is.safeGold()) - widen(was.safeGold()));
    }
    if (thiefAtWork(was)) {
      ++thieves;
      thievesQuit += is.thiefDaysLeft() == 0;
      if (!was.isNpc()) stolenKills += raisedBy(was.kills(), is.kills());
    }
    if (prostituteAtWork(was)) {
      ++prostitutes;
      quit += is.prostituteNightsLeft() == 0;
      recruits += (static_cast<std::int16_t>(is.femaleHookers() - was.femaleHookers())) +
                  (static_cast<std::int16_t>(is.maleHookers() - was.maleHookers()));
      lays += raisedBy(was.lays(), is.lays());
    }
    if (was.isNpc() && is.level() > was.level()) {
      ++promotedNpcs;
      promotions += is.level() - std::max<int>(was.level(), 1);
    }
    if (was.isBoss()) {
      if (is.isBoss()) {
        ++bosses;
      } else {
        dethroned.push_back(nameOf(was));
      }
    }
  }
};

// Takes the night's new player file as it is written and tallies its records against those of the
// player file on the disk, read alongside: the new file is never held, whatever its size.
class NewRecords final : public WriteFollower {
 public:
  NewRecords(FileSystem& files, std::string playerPath, std::uint64_t oldCount)
      : files_(files), playerPath_(std::move(playerPath)), oldCount_(oldCount) {}

  void restart() override {
    tally_ = RecordTally{};
    partial_ = 0;
    if (old_.isOpen()) (void)old_.close();  // only read
    oldOpened_ = false;
  }
  void take(const std::uint8_t* bytes, std::size_t size) override {
    while (size > 0) {
      const std::size_t part = std::min(size, PlayerRecord::kSize - partial_);
      std::copy_n(bytes, part, record_.bytes.begin() + static_cast<std::ptrdiff_t>(partial_));
      partial_ += part;
      bytes += part;
      size -= part;
      if (partial_ == PlayerRecord::kSize) {
        partial_ = 0;
        compare();
      }
    }
  }
  const RecordTally& tally() const { return tally_; }

 private:
  void compare() {
    const auto index = static_cast<std::uint64_t>(tally_.records++);
    if (index >= oldCount_) return;
    if (!oldOpened_) {
      oldOpened_ = true;
      if (old_.open(files_, playerPath_, OpenMode::kRead) != 0) oldCount_ = 0;
    }
    PlayerRecord was;
    // An old file that ends early (cut since the check began) has no more records to compare.
    if (oldCount_ == 0 || old_.readNext(was.bytes.data()) != 0) {
      oldCount_ = index;
      return;
    }
    tally_.add(was, record_);
  }

  FileSystem& files_;
  std::string playerPath_;
  std::uint64_t oldCount_;
  RecordFile old_{PlayerRecord::kSize};
  bool oldOpened_ = false;
  PlayerRecord record_;
  std::size_t partial_ = 0;
  RecordTally tally_;
};

// What one night did to the game, from the tally of its records and the files the view kept.
void reportChanges(FileSystem& files, OverlayFileSystem& view, const RecordTally& tally,
                   CheckReport& report) {
  const long long changed = tally.changed, interestPlayers = tally.interestPlayers;
  const long long thieves = tally.thieves, thievesQuit = tally.thievesQuit;
  const long long stolenKills = tally.stolenKills, prostitutes = tally.prostitutes;
  const long long quit = tally.quit, recruits = tally.recruits, lays = tally.lays;
  const long long promotions = tally.promotions, promotedNpcs = tally.promotedNpcs;
  const long long bosses = tally.bosses;
  const Extended interest = tally.interest;
  const std::vector<std::string>& dethroned = tally.dethroned;

  report.add(CheckPart::kNight, Severity::kFine, "night-records",
             plural(tally.records, "record", "records") + " written back, " +
                 std::to_string(changed) + " of them changed",
             {}, {{"records", tally.records}, {"changed", changed}});
  report.add(CheckPart::kNight, Severity::kFine, "night-interest",
             plural(interestPlayers, "player", "players") + " credited interest, " +
                 moneyText(interest) + " gold in all",
             {}, {{"interestPlayers", interestPlayers}});
  report.add(CheckPart::kNight, Severity::kFine, "night-thieves",
             plural(thieves, "thief", "thieves") + " at work (" + std::to_string(thievesQuit) +
                 " stopping), " + std::to_string(stolenKills) + " kills for human players",
             {}, {{"thieves", thieves}, {"thievesStopping", thievesQuit}});
  report.add(CheckPart::kNight, Severity::kFine, "night-prostitutes",
             plural(prostitutes, "prostitute", "prostitutes") + " at work (" +
                 std::to_string(quit) + " quitting), " + plural(recruits, "hooker", "hookers") +
                 " recruited, " + plural(lays, "lay", "lays"),
             {}, {{"prostitutes", prostitutes}, {"prostitutesQuitting", quit}});
  std::string bossText = plural(bosses, "boss keeps", "bosses keep") + " the title";
  for (const std::string& name : dethroned) bossText += "; " + name + " is dethroned";
  report.add(CheckPart::kNight, Severity::kFine, "night-boss", bossText, {},
             {{"bossesKept", bosses}, {"dethroned", static_cast<long long>(dethroned.size())}});
  report.add(
      CheckPart::kNight, Severity::kFine, "night-promotions",
      plural(promotions, "promotion", "promotions") + " of " + plural(promotedNpcs, "NPC", "NPCs"),
      {}, {{"promotions", promotions}});

  // The files the night appended to, as the view kept them.
  NewsChanges personal, raid;
  long long townLines = 0;
  bool wallEntry = false;
  const std::string gameDir = files.currentDirectory();
  for (const auto& [path, entry] : view.kept()) {
    if (!entry.exists) continue;
    // Names as they are spelt on disk, found whatever their case.
    std::string name = path.substr(path.find_last_of(files.separator()) + 1);
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string dir = path.substr(0, path.find_last_of(files.separator()));
    // The night writes in two directories: the game's, and its data directory (whatever its case).
    const NightFile kind =
        nightFileOf(dir == gameDir ? NightPlace::kGameDirectory : NightPlace::kDataDirectory, name);
    switch (kind) {
      case NightFile::kPersonalNews:
      case NightFile::kRaidLines: {
        NewsChanges& news = kind == NightFile::kRaidLines ? raid : personal;
        ++news.files;
        news.lines += changeOf(files, view, path, entry).writtenLineEnds;
        break;
      }
      case NightFile::kTownNews:
        townLines += changeOf(files, view, path, entry).writtenLineEnds;
        break;
      case NightFile::kWall: {
        const FileChange change = changeOf(files, view, path, entry);
        wallEntry = change.newSize > change.oldSize;
        break;
      }
      case NightFile::kNone:
        break;
    }
  }
  report.add(CheckPart::kNight, Severity::kFine, "night-notices",
             plural(personal.lines, "line", "lines") + " of personal news in " +
                 plural(personal.files, "file", "files") + " of data/",
             {}, {{"noticeFiles", personal.files}, {"noticeLines", personal.lines}});
  report.add(CheckPart::kNight, Severity::kFine, "night-raids",
             plural(raid.lines / 2, "police raid", "police raids") + " (" +
                 plural(raid.lines, "line", "lines") + " in the game directory)",
             {}, {{"raids", raid.lines / 2}});
  report.add(CheckPart::kNight, Severity::kFine, "night-town-news",
             plural(townLines, "line", "lines") + " of town news in bionews.dat", {},
             {{"townNewsLines", townLines}});
  report.add(CheckPart::kNight, Severity::kFine, "night-wall",
             wallEntry ? "a graffiti entry on the wall" : "no graffiti on the wall tonight", {},
             {{"wallEntries", wallEntry ? 1 : 0}});
}

}  // namespace

void rehearseNight(FileSystem& files, HostProbe& probe, Clock& clock, CheckReport& report) {
  OverlayFileSystem view(files, probe, kRehearsalReadPiece);
  rehearseNight(files, probe, view, clock, report, true);
}

void rehearseNight(FileSystem& files, HostProbe& probe, OverlayFileSystem& view, Clock& clock,
                   CheckReport& report, bool followNewPlayerFile) {
  SilentConsole console;
  SeededRandom random;
  Services services{console, clock, view, random};
  // What the night would tell the board's log; the outcome is read from the night itself.
  std::ostringstream unheard;

  const std::string dataDir = dataDirectory(files);
  const std::string playerPath = playerFilePath(files, dataDir);
  // As a start does first: the files the program reads back are judged by the bits it gives its
  // own, which follow the player file. Nothing is ever made on the disk below (the start below
  // does the same on the view).
  files.followAccessOf(playerPath);
  const std::uint64_t oldCount = recordCountOf(files, playerPath);
  const auto newRecords = std::make_shared<NewRecords>(files, playerPath, oldCount);
  if (followNewPlayerFile) view.follow(temporaryFilePath(files, dataDir), newRecords);

  const bool stampExisted = files.fileExists(kDayStampFileName);
  std::string which = "the next start's night";
  std::optional<OpenRefusal> refusal;
  bool finishing = false;
  try {
    // The start as a real one makes it: on the view the lock is never busy, but a lock file the
    // night cannot use stops a due night here as it would stop a real start; under the lock,
    // before the gate, last night is finished.
    const StartOutcome start = runStart(services, unheard, [&] {
      finishing = true;
      finishLastNightOnView(files, probe, view, report);
      finishing = false;
    });
    refusal = start.gate.refusal;
    if (start.end == StartEnd::kNothingDue) {
      // A start ends here, whatever is waiting: the check goes on to the next due night.
      which = "the next due night (not tonight: the stamp is today's)";
      refusal = runMaintenancePass(services).refusal;
    } else if (!stampExisted) {
      // A first start only writes the stamp; the start after it runs the night.
      which = "the night of the start after the first";
      refusal = runDailyGate(services, unheard).refusal;
    } else if (view.keptAt(kDayStampFileName) == nullptr) {
      // Not due today: the night that runs when it is due, on the files as they are.
      which = "the next due night (not tonight: the stamp is today's)";
      refusal = runMaintenancePass(services).refusal;
    }
  } catch (const RuntimeError& error) {
    if (finishing) {
      report.add(CheckPart::kNight, Severity::kStop, "night-stops",
                 "the next start stops as it finishes last night's journal " +
                     std::string(kJournalFileName) + " with \"Runtime error " +
                     std::to_string(error.code()) + " at " + printableText(error.location()) +
                     ".\", before its gate; the journal stays, and every start stops the same way",
                 "mend what the hazards below name for that file, then run --check again",
                 {{"stopCode", error.code()}, {"stopRecord", 0}});
      return;
    }
    std::string where;
    const OverlayFileSystem::Kept* player = view.keptAt(playerPath);
    const bool inLoop =
        view.keptAt(temporaryFilePath(files, dataDir)) != nullptr && player != nullptr;
    const std::uint64_t reached = inLoop ? player->readUpTo / PlayerRecord::kSize : 0;
    long long record = 0;
    const std::optional<PlayerRecord> stopped =
        inLoop && reached > 0 && reached <= oldCount &&
                error.location().find(kTemporaryFileName) == std::string::npos
            ? recordAt(files, playerPath, reached - 1)
            : std::nullopt;
    if (stopped) {
      record = static_cast<long long>(reached);
      where = " while working on record " + std::to_string(reached) + " of " +
              std::to_string(oldCount) + " (" + nameOf(*stopped) + ", player " +
              std::to_string(stopped->playerNo()) + ")";
    }
    // Once today's stamp is stored the night is lost for the day; before it, every start stops
    // the same way until the fault is mended.
    const OverlayFileSystem::Kept* stamp = view.keptAt(kDayStampFileName);
    const std::string storedToday = dayStamp(clock.today()) + "\r\n";
    std::string stampBytes(storedToday.size(), '\0');
    std::size_t got = 0;
    const bool stamped =
        stamp != nullptr && stamp->exists && stamp->contents->size() == storedToday.size() &&
        view.readKept(*stamp, 0, reinterpret_cast<std::uint8_t*>(stampBytes.data()),
                      stampBytes.size(), got) == 0 &&
        stampBytes.substr(0, got) == storedToday;
    report.add(CheckPart::kNight, Severity::kStop, "night-stops",
               which + " stops with \"Runtime error " + std::to_string(error.code()) + " at " +
                   printableText(error.location()) + ".\"" + where +
                   (stamped ? "; the player file stays as it was, the lines written before the "
                              "stop stay, and the stamp is already today's, so the night is lost "
                              "for the day"
                            : "; nothing is changed, and every start stops the same way"),
               "mend what the hazards below name for that file, then run --check again",
               {{"stopCode", error.code()}, {"stopRecord", record}});
    return;
  }
  if (refusal) {
    report.add(CheckPart::kNight, Severity::kStop, "night-no-player-file",
               which + " cannot open the player file " +
                   printableText(fullPath(files, refusal->path)) + " (error " +
                   std::to_string(refusal->code) +
                   "): the error screen and exit code 0, and no night; the stamp is written all "
                   "the same",
               "restore data/ghetto.dat (and the data directory) and make it readable and "
               "writable",
               {{"openCode", refusal->code}});
    return;
  }
  report.add(CheckPart::kNight, Severity::kFine, "night-completes",
             which +
                 " completes; its draws (raids, hauls, recruits, NPC growth, the wall) "
                 "follow the clock at the moment it runs, so the real night's details "
                 "differ, while its outcome and the hazards below do not",
             {}, {{"records", static_cast<long long>(oldCount)}});
  // The new player file's records: tallied as they were written, or read from the view that kept
  // them.
  const OverlayFileSystem::Kept* kept = view.keptAt(playerPath);
  if (kept != nullptr && kept->exists && !kept->contents->followed()) {
    NewRecords read(files, playerPath, oldCount);
    std::vector<std::uint8_t> piece(1 << 16);
    std::size_t got = 0;
    for (std::uint64_t at = 0;
         view.readKept(*kept, at, piece.data(), piece.size(), got) == 0 && got > 0; at += got) {
      read.take(piece.data(), got);
    }
    reportChanges(files, view, read.tally(), report);
  } else {
    reportChanges(files, view,
                  kept != nullptr && kept->exists ? newRecords->tally() : RecordTally{}, report);
  }
}

}  // namespace ghetto
