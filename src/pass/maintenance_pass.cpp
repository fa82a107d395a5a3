#include "pass/maintenance_pass.hpp"

#include <cstdint>

#include "data/game_files.hpp"
#include "data/player_record.hpp"
#include "data/staged_news.hpp"
#include "pass/night_commit.hpp"
#include "pass/pass_screen.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"
#include "rules/boss_reign.hpp"
#include "rules/nightly_rules.hpp"
#include "rules/pass_values.hpp"
#include "wall/wall_graffiti.hpp"

namespace ghetto {

namespace {

// The temporary file is always made afresh: a leftover of a stopped night, or anything planted
// under that name, is removed first, and the new file is created exclusively. Every entry of the
// name goes, whatever its case (a stopped night of this program may leave ghetto.$$$ beside the
// GHETTO.$$$ of a DOS-era one): each erase takes away the one the name finds, until none is left.
// A stop from the moment the old entries are gone removes the new file.
void createFreshTemporaryFile(Services& services, CheckedRecordFile& temporary) {
  FileSystem& files = services.files;
  // Six letters make at most 64 spellings of the name.
  constexpr int kSpellings = 64;
  IoCode removed = 0;
  for (int erased = 0; erased <= kSpellings && removed == 0; ++erased) {
    removed = files.erase(temporary.path());
  }
  if (removed != error_code::kFileNotFound) check(removed, "create", files, temporary.path());
  services.stops.removeOnStop(temporary.path());
  temporary.createNew();
}

// The night gives way to a program that writes the player file: everything it made for the replace
// goes, and a stop request is no longer held off. The player file was never touched. Every give-way
// of the pass comes here, whatever it had made by then.
PassOutcome giveWay(Services& services, const std::string& temporaryPath) {
  FileSystem& files = services.files;
  const IoCode removed = files.erase(temporaryPath);
  if (removed != error_code::kFileNotFound) check(removed, "erase", files, temporaryPath);
  // The journal of the night's news, when it was written: its night never replaced the file.
  const std::string journalPath = joinPath(files, files.currentDirectory(), kJournalFileName);
  if (files.fileExists(journalPath)) check(files.erase(journalPath), "erase", files, journalPath);
  services.stops.releaseHold();
  return PassOutcome{std::nullopt, true};
}

bool writerCame(const std::unique_ptr<WriterWatch>& watch) {
  return watch && watch->writerCame();
}

}  // namespace

PassOutcome runMaintenancePass(Services& services) {
  FileSystem& files = services.files;
  // Every step writes its news, raid lines and wall entry through the stage; they land with the
  // new player file.
  StagedNews news(files);
  Services night{services.console, services.clock, news, services.random, services.stops};
  services.random.reseed(services.clock.timeOfDay());
  if (wallEntryDrawn(services.random)) writeWallGraffiti(night);

  PassValues values{dataDirectory(files)};
  showStartScreen(services.console, services.clock);

  const std::string playerPath = joinPath(files, values.dataDir, kPlayerFileName);
  const std::string temporaryPath = joinPath(files, values.dataDir, kTemporaryFileName);
  CheckedRecordFile player(files, playerPath, PlayerRecord::kSize);
  if (const IoCode refused = player.tryOpen(OpenMode::kReadWrite)) {
    // A host whose files exclude each other (Windows) refuses the open while the game writes it.
    if (refused == error_code::kSharingViolation) return giveWay(services, temporaryPath);
    showOpenError(services.console);
    return PassOutcome{OpenRefusal{playerPath, refused}, false};
  }
  // Held against writers from here to the replace; a host that cannot tell goes on without.
  std::unique_ptr<WriterWatch> writers;
  if (player.watchWriters(writers) == WriterCheck::kWriterHolds)
    return giveWay(services, temporaryPath);

  // The night's records go to the temporary file; the player file stays whole until the rename.
  // The new file is the game's as the old one was: same permission bits, owner and group.
  CheckedRecordFile temporary(files, temporaryPath, PlayerRecord::kSize);
  createFreshTemporaryFile(services, temporary);
  temporary.setAccess(player.access());
  services.random.reseed(services.clock.timeOfDay());

  BossMarkFile bossFile(files, values.dataDir);
  const std::uint64_t count = player.recordCount();
  PlayerRecord record;
  for (std::uint64_t i = 0; i < count; ++i) {
    player.readNext(record.bytes.data());
    const int nightRoll = services.random.random(5) + 1;
    Night recordNight{record, nightRoll, values, bossFile, night};
    applyNightlyRules(recordNight);
    temporary.writeNext(record.bytes.data());
    if (writerCame(writers)) return giveWay(services, temporary.path());
  }

  player.close();
  // The last records reach the file before it is synced, so a full disk reports as a write.
  temporary.flush();
  temporary.sync();
  // The journal names the new file, which the rename keeps, so a later start can tell whether
  // this night replaced the player file.
  const std::string journalPath = joinPath(files, files.currentDirectory(), kJournalFileName);
  const bool hasNews = news.hasChanges();
  const NightJournal journal = hasNews ? nightJournal(news, temporary.identity()) : NightJournal{};
  temporary.close();
  if (hasNews) writeNightJournal(services, journalPath, journal);
  // May we replace? Not while a writer came: its writes must stay in the live file.
  if (writerCame(writers)) return giveWay(services, temporary.path());
  // From the rename on, the night is done: a stop request no longer cuts it short.
  services.stops.holdUntilEnd();
  if (!temporary.renameUnlessInUse(playerPath)) return giveWay(services, temporary.path());
  check(files.syncDirectory(values.dataDir), "sync", files, values.dataDir);
  // Writers waiting for the watch get the new player file.
  writers.reset();
  if (hasNews) landNightJournal(files, journalPath, journal);

  showClosingLines(services.console);
  return PassOutcome{};
}

}  // namespace ghetto
