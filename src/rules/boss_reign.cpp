#include "rules/boss_reign.hpp"

#include <cstdint>
#include <optional>

#include "data/extended_text.hpp"
#include "data/game_files.hpp"
#include "data/real6.hpp"
#include "data/wrapping.hpp"
#include "platform/checked_file.hpp"
#include "text/color_writer.hpp"
#include "text/number_text.hpp"

namespace ghetto {

namespace {

constexpr std::size_t kLineCapacity = 255;

// The mark on the second line of boss.dat. A missing file, or one that will not open, is no
// error and gives no mark at all; once it is open, a failed read or close stops the program.
std::optional<Real6> readBossThreshold(FileSystem& files, const std::string& path) {
  if (!files.fileExists(path)) return std::nullopt;
  CheckedTextReader boss(files, path);
  if (!boss.tryOpen()) return std::nullopt;
  boss.readLine(kLineCapacity);  // the first line is not used
  const std::string second = boss.readLine(kLineCapacity);
  boss.close();
  // A valid mark too large for a money value stops the program like any other store.
  return real6FromText(second, "mark of " + fullPath(files, path));
}

}  // namespace

void applyBossReign(PlayerRecord& record, const std::string& dataDir, Services& services) {
  // The mark is read afresh for every record, boss or not.
  const std::optional<Real6> threshold =
      readBossThreshold(services.files, joinPath(services.files, dataDir, kBossFileName));

  // Without a mark nobody is dethroned. Compared as reals: the 32-bit standing widens exactly,
  // and a tie keeps the title.
  if (threshold && record.isBoss() &&
      widen(*threshold) > static_cast<Extended>(record.standing())) {
    writeColorLine(services.console, "`%" + record.name() + " `0being dethroned as `#Boss.");
    record.setIsBoss(false);
    record.setBossDays(0);
  }

  if (record.isBoss()) {
    record.setBossDays(addWrapping(record.bossDays(), 1));
    services.console.endLine();
    writeColorLine(services.console, "`9Paying Roveda Boss [`$" + record.name() + "`9] `2[`#" +
                                         groupedIntText(record.bossDays()) + "`2] `9days on top.");
    services.console.pause(1000);
    services.console.endLine();
    services.console.pause(1000);
  }
}

}  // namespace ghetto
