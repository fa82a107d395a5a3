#include "rules/boss_reign.hpp"

#include <cstdint>
#include <optional>

#include "data/extended_text.hpp"
#include "data/wrapping.hpp"
#include "platform/checked.hpp"
#include "platform/text_file.hpp"
#include "text/colour_writer.hpp"
#include "text/number_text.hpp"

namespace ghetto {

namespace {

constexpr const char* kBossFileName = "boss.dat";
constexpr std::size_t kLineCapacity = 255;

// The mark on the second line of boss.dat. A missing file, or one that will not open, is no
// error and gives no mark at all; once it is open, a failed read or close stops the program.
std::optional<Real6> readBossThreshold(FileSystem& files, const std::string& path) {
  if (!files.fileExists(path)) return std::nullopt;
  TextReader reader;
  if (reader.open(files, path) != 0) return std::nullopt;
  std::string first;
  std::string second;
  check(reader.readLine(kLineCapacity, first), "read", files, path);
  check(reader.readLine(kLineCapacity, second), "read", files, path);
  check(reader.close(), "close", files, path);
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
  if (threshold && record.isBoss() != 0 &&
      widen(*threshold) > static_cast<Extended>(record.standing())) {
    writeColorLine(services.console, "`%" + record.name() + " `0being dethroned as `#Boss.");
    record.setIsBoss(0);
    record.setBossDays(0);
  }

  if (record.isBoss() != 0) {
    record.setBossDays(addWrapping(record.bossDays(), 1));
    writeBlankLine(services.console);
    writeColorLine(services.console, "`9Paying Roveda Boss [`$" + record.name() + "`9] `2[`#" +
                                         groupedIntText(record.bossDays()) + "`2] `9days on top.");
    services.console.pause(1000);
    writeBlankLine(services.console);
    services.console.pause(1000);
  }
}

}  // namespace ghetto
