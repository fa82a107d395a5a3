#include "pass/maintenance_pass.hpp"

#include <cstdint>

#include "data/extended_text.hpp"
#include "data/game_files.hpp"
#include "pass/pass_screen.hpp"
#include "platform/checked_file.hpp"
#include "platform/runtime_error.hpp"
#include "rules/boss_reign.hpp"
#include "rules/lounge_raid.hpp"
#include "rules/nightly_upkeep.hpp"
#include "rules/npc_upkeep.hpp"
#include "rules/prostitute.hpp"
#include "rules/safe_interest.hpp"
#include "rules/thief.hpp"
#include "wall/wall_graffiti.hpp"

namespace ghetto {

void applyNightlyRules(PlayerRecord& record, int nightRoll, const PassValues& values,
                       BossMarkFile& bossFile, Services& services) {
  if (nightRoll > 3 && record.isBoss()) applyLoungeRaid(record, nightRoll, services);
  applyUpkeepA(record, nightRoll);
  applyBossReign(record, bossFile, services.console);
  applySafeInterest(record, values, services);
  applyLevelCode(record);
  applyThief(record, values.dataDir, services);
  applyProstitute(record, values.dataDir, services);
  applyUpkeepB(record);
  if (record.isNpc()) applyNpcUpkeep(record, values, services);
}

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

}  // namespace

std::optional<OpenRefusal> runMaintenancePass(Services& services) {
  FileSystem& files = services.files;
  services.random.reseed(services.clock.timeOfDay());
  if (services.random.random(5) + 1 > 3) writeWallGraffiti(services);

  PassValues values{dataDirectory(files), {}, 5};
  showStartScreen(services.console, services.clock);

  const std::string playerPath = joinPath(files, values.dataDir, kPlayerFileName);
  CheckedRecordFile player(files, playerPath, PlayerRecord::kSize);
  if (const IoCode refused = player.tryOpen(OpenMode::kReadWrite)) {
    showOpenError(services.console);
    return OpenRefusal{playerPath, refused};
  }
  values.goldCap = real6FromText("50000000000");

  // The night's records go to the temporary file; the player file stays whole until the rename.
  // The new file is the game's as the old one was: same permission bits, owner and group.
  CheckedRecordFile temporary(files, joinPath(files, values.dataDir, kTemporaryFileName),
                              PlayerRecord::kSize);
  createFreshTemporaryFile(services, temporary);
  temporary.setAccess(player.access());
  services.random.reseed(services.clock.timeOfDay());

  BossMarkFile bossFile(files, values.dataDir);
  const std::uint64_t count = player.recordCount();
  PlayerRecord record;
  for (std::uint64_t i = 0; i < count; ++i) {
    player.readNext(record.bytes.data());
    const int nightRoll = services.random.random(5) + 1;
    applyNightlyRules(record, nightRoll, values, bossFile, services);
    temporary.writeNext(record.bytes.data());
  }

  player.close();
  // The last records reach the file before it is synced, so a full disk reports as a write.
  temporary.flush();
  temporary.sync();
  temporary.close();
  // From the rename on, the night is done: a stop request no longer cuts it short.
  services.stops.holdUntilEnd();
  temporary.renameTo(playerPath);
  check(files.syncDirectory(values.dataDir), "sync", files, values.dataDir);

  showClosingLines(services.console);
  return std::nullopt;
}

}  // namespace ghetto
