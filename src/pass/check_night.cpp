/*
 * Rehearses the next night against a copy-on-write view and turns the outcome into findings of the
 * night part of the report. The player records are read from the real files before the run; the
 * lock, last night's journal, the gate and the pass then work on the view, which collects their
 * writes. A thrown RuntimeError or a refused open becomes a stop finding and ends the rehearsal.
 * Only a night that ran through is compared, record by record for the players and by added line
 * ends for the news files. The view has to outlive that comparison, since the new bytes are held
 * nowhere else.
 */
#include "pass/check_night.hpp"

#include <cstdint>
#include <sstream>
#include <string_view>
#include <vector>

#include "data/extended_text.hpp"
#include "data/game_files.hpp"
#include "data/player_record.hpp"
#include "pass/check_journal.hpp"
#include "pass/daily_gate.hpp"
#include "pass/maintenance_pass.hpp"
#include "pass/night_lock.hpp"
#include "pass/program.hpp"
#include "platform/checked_file.hpp"
#include "platform/cp437.hpp"
#include "platform/overlay_file_system.hpp"
#include "platform/runtime_error.hpp"
#include "text/number_text.hpp"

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
  // Returning at once also ends the gate's wait for another program without delay: InUseWait adds
  // up the milliseconds it asked for, not the time that passed, so its limit is reached after a
  // fixed number of tries.
  void pause(int) override {}
};

// Reads in pieces of up to 64 KiB until a read fails or gives nothing. found tells only whether
// the open succeeded; a file that cannot be opened gives empty bytes, which lets a file the night
// created count as having had no lines before.
std::vector<std::uint8_t> readWhole(FileSystem& files, const std::string& path, bool& found) {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<File> file;
  found = files.open(path, OpenMode::kRead, file) == 0;
  if (!found) return bytes;
  std::uint8_t buffer[1 << 16];
  for (std::size_t got = 0; file->read(buffer, sizeof buffer, got) == 0 && got > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  file->close();
  return bytes;
}

// The division drops a partial record at the end: bytes for two and a half records give two.
// Copying into the record's own byte array keeps the layout of the file, so two records can be
// compared byte for byte.
std::vector<PlayerRecord> recordsOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<PlayerRecord> records(bytes.size() / PlayerRecord::kSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * PlayerRecord::kSize),
                PlayerRecord::kSize, records[i].bytes.begin());
  }
  return records;
}

// Counts CR LF pairs, so a lone CR or LF and a last line without its end add nothing: "a\r\nb"
// gives 1. The bound is written as i + 1 < size because size - 1 would wrap around on an empty
// file.
long long lineEnds(const std::vector<std::uint8_t>& bytes) {
  long long n = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) n += bytes[i] == '\r' && bytes[i + 1] == '\n';
  return n;
}

// The record holds the name in code page 437, while the report's messages are UTF-8, so the name
// is converted before it is quoted.
std::string nameOf(const PlayerRecord& record) {
  return "\"" + cp437ToUtf8(record.name()) + "\"";
}

// Only exactly 1 takes the singular; 0 gives "0 lines".
std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string moneyText(Extended value) {
  return groupThousands(wholeNumberText(value));
}

// Kept once for personal news and once for raids, whose files share a name prefix and are told
// apart by their directory.
struct NewsChanges {
  long long files = 0;
  long long lines = 0;
};

// What one night did to the game, from the records before and after and the files it kept.
void reportChanges(FileSystem& files, OverlayFileSystem& view, const std::string& dataDir,
                   const std::vector<PlayerRecord>& before, CheckReport& report) {
  const std::string playerPath = joinPath(files, dataDir, kPlayerFileName);
  // No entry, or an entry for a file that no longer exists, leaves the list after the night empty;
  // the loop below then compares nothing and its counts stay zero.
  const OverlayFileSystem::Kept* kept = view.keptAt(playerPath);
  const std::vector<PlayerRecord> after =
      kept && kept->exists ? recordsOf(*kept->bytes) : std::vector<PlayerRecord>{};
  // Records are paired by their position in the file, so only positions present both before and
  // after can be compared.
  const std::size_t n = std::min(before.size(), after.size());

  long long changed = 0, interestPlayers = 0, thieves = 0, thievesQuit = 0, stolenKills = 0;
  long long prostitutes = 0, quit = 0, recruits = 0, lays = 0, promotions = 0, promotedNpcs = 0;
  long long bosses = 0;
  Extended interest = 0;
  std::vector<std::string> dethroned;
  for (std::size_t i = 0; i < n; ++i) {
    const PlayerRecord& was = before[i];
    const PlayerRecord& is = after[i];
    changed += was.bytes != is.bytes;
    // Interest is inferred from the records, not reported by the pass: a human player's safe gold
    // that grew counts, by the amount it grew. A balance that stayed or fell adds neither a player
    // nor gold.
    if (was.isHuman() && widen(is.safeGold()) > widen(was.safeGold())) {
      ++interestPlayers;
      interest = interest + (widen(is.safeGold()) - widen(was.safeGold()));
    }
    // Who was at work is decided by the record before the night. A thief going from 1 day left to
    // 0 therefore counts both as at work and as stopping. Kills are summed only for players who
    // are not NPCs, though NPC thieves are in the count.
    if (was.thiefDaysLeft() > 0) {
      ++thieves;
      thievesQuit += is.thiefDaysLeft() == 0;
      if (!was.isNpc()) stolenKills += static_cast<long long>(is.kills()) - was.kills();
    }
    if (was.hasProstitute() && was.prostituteNightsLeft() > 0) {
      ++prostitutes;
      quit += is.prostituteNightsLeft() == 0;
      // Narrowing the difference to 16 bits gives the true growth even when a counter wraps: from
      // 32767 to -32768 the difference is -65535, which becomes 1.
      recruits += (static_cast<std::int16_t>(is.femaleHookers() - was.femaleHookers())) +
                  (static_cast<std::int16_t>(is.maleHookers() - was.maleHookers()));
      lays += static_cast<long long>(is.lays()) - was.lays();
    }
    // The old level is raised to at least 1 before subtracting, so an NPC going from 0 to 3 adds 2
    // promotions, the same as one going from 1 to 3.
    if (was.isNpc() && is.level() > was.level()) {
      ++promotedNpcs;
      promotions += is.level() - std::max<int>(was.level(), 1);
    }
    // Only those who were boss before the night are looked at: each either still holds the title
    // and is counted, or is named as dethroned. Someone who became boss during the night appears
    // in neither.
    if (was.isBoss()) {
      if (is.isBoss()) {
        ++bosses;
      } else {
        dethroned.push_back(nameOf(was));
      }
    }
  }

  report.add(CheckPart::kNight, Severity::kFine, "night-records",
             plural(static_cast<long long>(after.size()), "record", "records") + " written back, " +
                 std::to_string(changed) + " of them changed",
             {}, {{"records", static_cast<long long>(after.size())}, {"changed", changed}});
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
  // Each lost title is added to the same message, so the finding stays one line however many there
  // are; with none it ends after "the title".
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
    bool found = false;
    // The old bytes come through files, not the view, and so show the disk as the night found it.
    // A file with 10 line ends there and 14 in the view adds 4 lines.
    const std::vector<std::uint8_t> old = readWhole(files, path, found);
    const long long added = lineEnds(*entry.bytes) - lineEnds(old);
    // Names as they are spelt on disk, found whatever their case.
    std::string name = path.substr(path.find_last_of(files.separator()) + 1);
    // Only the letters A to Z are lowered, without regard to the locale; other bytes stay as they
    // are. The comparisons below rely on the lower case.
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string dir = path.substr(0, path.find_last_of(files.separator()));
    // rfind with position 0 tests the start of the name only, so this is a prefix test that does
    // not search the rest.
    if (name.rfind("robv", 0) == 0) {
      NewsChanges& news = dir == gameDir ? raid : personal;
      ++news.files;
      news.lines += added;
    } else if (name == kTownNewsFileName && dir == gameDir) {
      townLines += added;
    } else if (name == kWallFileName && dir == gameDir) {
      // Judged by the file's growth in bytes, not by line ends as the news files are.
      wallEntry = entry.bytes->size() > old.size();
    }
  }
  report.add(CheckPart::kNight, Severity::kFine, "night-notices",
             plural(personal.lines, "line", "lines") + " of personal news in " +
                 plural(personal.files, "file", "files") + " of data/",
             {}, {{"noticeFiles", personal.files}, {"noticeLines", personal.lines}});
  // Two lines make one raid, and the division rounds down: 6 lines are 3 raids, 7 lines still 3.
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
  rehearseNight(files, probe, view, clock, report);
}

// One of three endings follows the run: an error thrown on the way, a player file that could not
// be opened, or completion. The first two return early, so reportChanges sees only a night that
// went through.
void rehearseNight(FileSystem& files, HostProbe& probe, OverlayFileSystem& view, Clock& clock,
                   CheckReport& report) {
  SilentConsole console;
  SeededRandom random;
  // The view stands where the real file system would, so what the gate and the pass write through
  // these services lands in it. Reads meant to show the state before the night go through files
  // instead.
  Services services{console, clock, view, random};
  // What the night would tell the board's log; the outcome is read from the night itself.
  std::ostringstream unheard;

  const std::string dataDir = dataDirectory(files);
  const std::string playerPath = joinPath(files, dataDir, kPlayerFileName);
  // As a start does first: the files the program reads back are judged by the bits it gives its
  // own, which follow the player file. Nothing is ever made on the disk below.
  files.followAccessOf(playerPath);
  bool playerFound = false;
  const std::vector<PlayerRecord> before = recordsOf(readWhole(files, playerPath, playerFound));

  // Asked of the disk, because the gate's first run below puts a stamp into the view and the view
  // could no longer tell a first start.
  const bool stampExisted = files.fileExists(kDayStampFileName);
  std::string which = "the next start's night";
  std::optional<OpenRefusal> refusal;
  // True only while last night's journal is being finished, so that the handler below can tell an
  // error there from one in the lock, the gate or the pass.
  bool finishing = false;
  try {
    // The lock as a start takes it: on the view it is never busy, but a lock file the night
    // cannot use stops a due night here as it would stop a real start.
    const NightLock lock = takeNightLock(services);
    if (lock.refused && !stampIsToday(services)) check(lock.refused, "lock", view, kLockFileName);
    // Under the lock, before the gate, a start finishes last night.
    finishing = true;
    finishLastNightOnView(files, probe, view, report);
    finishing = false;
    refusal = runDailyGate(services, unheard).refusal;
    if (!stampExisted) {
      // A first start only writes the stamp; the start after it runs the night.
      which = "the night of the start after the first";
      // The first call stored a stamp one below today's sum, say 2031 where today gives 2032, so
      // this second call finds a stamp that differs and goes on to the pass.
      refusal = runDailyGate(services, unheard).refusal;
    } else if (view.keptAt(kDayStampFileName) == nullptr) {
      // Not due today: the night that runs when it is due, on the files as they are.
      which = "the next due night (not tonight: the stamp is today's)";
      // The gate returned without storing a stamp, so calling it again would end the same way; the
      // pass is called directly instead.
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
    // The temporary file kept in the view, together with an entry for the player file, is taken as
    // the sign that the pass had begun working through the records.
    const bool inLoop =
        view.keptAt(joinPath(files, dataDir, kTemporaryFileName)) != nullptr && player != nullptr;
    // Counts the whole records read so far, the last of which is the one being worked on. Seven
    // records and part of an eighth give 7, a number counted from 1, so its record is before[6].
    const std::uint64_t reached = inLoop ? player->readUpTo / PlayerRecord::kSize : 0;
    long long record = 0;
    // The bounds keep before[reached - 1] inside the list. An error located at the temporary file
    // is reported without a record.
    if (inLoop && reached > 0 && reached <= before.size() &&
        error.location().find(kTemporaryFileName) == std::string::npos) {
      record = static_cast<long long>(reached);
      where = " while working on record " + std::to_string(reached) + " of " +
              std::to_string(before.size()) + " (" + nameOf(before[reached - 1]) + ", player " +
              std::to_string(before[reached - 1].playerNo()) + ")";
    }
    // Once today's stamp is stored the night is lost for the day; before it, every start stops
    // the same way until the fault is mended.
    const OverlayFileSystem::Kept* stamp = view.keptAt(kDayStampFileName);
    // The whole content the gate stores for today, line end included, as in "2032\r\n". A kept
    // stamp equal to it means the stop came after the day was marked as done, which decides what
    // the message says is lost.
    const std::string storedToday = dayStamp(clock.today()) + "\r\n";
    const bool stamped = stamp != nullptr && stamp->exists &&
                         std::string(stamp->bytes->begin(), stamp->bytes->end()) == storedToday;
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
  // A player file that cannot be opened comes back as a value, not as an exception, so it passes
  // the handler above and needs its own test.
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
             {}, {{"records", static_cast<long long>(before.size())}});
  // Called after the completion finding is added, so that the report names the outcome before the
  // changes in detail.
  reportChanges(files, view, dataDir, before, report);
}

}  // namespace ghetto
