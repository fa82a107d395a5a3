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
}  // namespace

BossMarkFile::BossMarkFile(FileSystem& files, const std::string& dataDir)
    : files_(files), file_(files, joinPath(files, dataDir, kBossFileName)) {
  markName_ = "mark of " + fullPath(files_, file_.path());
}

std::optional<Real6> BossMarkFile::read() {
  if (!files_.fileExists(file_.path())) return std::nullopt;
  if (file_.tryOpen() != 0) return std::nullopt;
  file_.readLine(kLineCapacity);  // the first line is not used
  const std::string second = file_.readLine(kLineCapacity);
  file_.close();
  // The same text always gives the same mark, so only a changed line is converted again.
  if (!converted_ || second != lastLine_) {
    // A valid mark too large for a money value stops the program like any other store.
    lastMark_ = real6FromText(second, markName_);
    lastLine_ = second;
    converted_ = true;
  }
  return lastMark_;
}

void applyBossReign(PlayerRecord& record, BossMarkFile& bossFile, Console& console) {
  // The mark is read afresh for every record, boss or not.
  const std::optional<Real6> threshold = bossFile.read();

  // Without a mark nobody is dethroned. Compared as reals: the 32-bit standing widens exactly,
  // and a tie keeps the title.
  if (threshold && record.isBoss() &&
      widen(*threshold) > static_cast<Extended>(record.standing())) {
    writeColorLine(console, "`%" + record.name() + " `0being dethroned as `#Boss.");
    record.setIsBoss(false);
    record.setBossDays(0);
  }

  if (record.isBoss()) {
    record.setBossDays(addWrapping(record.bossDays(), 1));
    console.endLine();
    writeColorLine(console, "`9Paying Roveda Boss [`$" + record.name() + "`9] `2[`#" +
                                groupedIntText(record.bossDays()) + "`2] `9days on top.");
    console.pause(1000);
    console.endLine();
    console.pause(1000);
  }
}

}  // namespace ghetto
