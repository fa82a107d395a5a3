#include "pass/maintenance_pass.hpp"

#include <cstdint>

#include "data/extended_text.hpp"
#include "pass/pass_screen.hpp"
#include "platform/checked.hpp"
#include "platform/record_file.hpp"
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
                       Services& services) {
  if (nightRoll > 3 && record.isBoss() != 0) applyLoungeRaid(record, nightRoll, services);
  applyUpkeepA(record, nightRoll);
  applyBossReign(record, values.dataDir, services);
  applySafeInterest(record, values, services);
  applyLevelCode(record);
  applyThief(record, values.dataDir, services);
  applyProstitute(record, values.dataDir, services);
  applyUpkeepB(record);
  if (record.isNpc()) applyNpcUpkeep(record, values, services);
}

namespace {

// The temporary file is always made afresh: a leftover of a stopped night, or anything planted
// under that name, is removed first, and the new file is created exclusively.
// A stop from the moment the old entry is gone removes the new file.
void createFreshTemporaryFile(Services& services, RecordFile& temporary, const std::string& path) {
  FileSystem& files = services.files;
  const IoCode removed = files.erase(path);
  if (removed != error_code::kFileNotFound) check(removed, "create", files, path);
  services.stops.removeOnStop(path);
  check(temporary.open(files, path, OpenMode::kCreateNew), "create", files, path);
}

}  // namespace

std::optional<OpenRefusal> runMaintenancePass(Services& services) {
  FileSystem& files = services.files;
  services.random.reseed(services.clock.timeOfDay());
  if (services.random.random(5) + 1 > 3) writeWallGraffiti(services);

  PassValues values{joinPath(files, files.currentDirectory(), "data"), {}, 5};
  showStartScreen(services.console, services.clock);

  const std::string playerPath = joinPath(files, values.dataDir, kPlayerFileName);
  RecordFile player(PlayerRecord::kSize);
  if (const IoCode refused = player.open(files, playerPath, OpenMode::kReadWrite)) {
    showOpenError(services.console);
    return OpenRefusal{playerPath, refused};
  }
  values.goldCap = real6FromText("50000000000");

  // The night's records go to the temporary file; the player file stays whole until the rename.
  // The new file is the game's as the old one was: same permission bits, owner and group.
  const std::string temporaryPath = joinPath(files, values.dataDir, kTemporaryFileName);
  RecordFile temporary(PlayerRecord::kSize);
  createFreshTemporaryFile(services, temporary, temporaryPath);
  FileAccess access;
  check(player.access(access), "access", files, playerPath);
  check(temporary.setAccess(access), "access", files, temporaryPath);
  services.random.reseed(services.clock.timeOfDay());

  std::uint64_t count = 0;
  check(player.recordCount(count), "size", files, playerPath);
  PlayerRecord record;
  for (std::uint64_t i = 0; i < count; ++i) {
    check(player.readNext(record.bytes.data()), "read", files, playerPath);
    const int nightRoll = services.random.random(5) + 1;
    applyNightlyRules(record, nightRoll, values, services);
    check(temporary.writeNext(record.bytes.data()), "write", files, temporaryPath);
  }

  check(player.close(), "close", files, playerPath);
  // The last records reach the file before it is synced, so a full disk reports as a write.
  check(temporary.flush(), "write", files, temporaryPath);
  check(temporary.sync(), "sync", files, temporaryPath);
  check(temporary.close(), "close", files, temporaryPath);
  // From the rename on, the night is done: a stop request no longer cuts it short.
  services.stops.holdUntilEnd();
  check(files.rename(temporaryPath, playerPath), "rename", files, temporaryPath);
  check(files.syncDirectory(values.dataDir), "sync", files, values.dataDir);

  showClosingLines(services.console);
  return std::nullopt;
}

}  // namespace ghetto
