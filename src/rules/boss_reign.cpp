#include "rules/boss_reign.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "data/extended_text.hpp"
#include "data/game_files.hpp"
#include "data/real6.hpp"
#include "data/wrapping.hpp"
#include "platform/checked_file.hpp"
#include "text/color_writer.hpp"
#include "text/number_text.hpp"

namespace ghetto {

BossMarkFile::BossMarkFile(FileSystem& files, const std::string& dataDir)
    : files_(files), path_(bossFilePath(files, dataDir)), file_(files.openRereadable(path_)) {
  markName_ = "mark of " + fullPath(files_, path_);
}

std::optional<Real6> BossMarkFile::read() {
  File* file = nullptr;
  if (file_->start(file) != 0) return std::nullopt;
  reader_.borrow(*file, kBossReadLimit);
  // The file is read once a record and seldom changes: when its first read gives the bytes that
  // held both lines last time, the lines and the mark are those of last time.
  std::span<const std::uint8_t> bytes;
  check(reader_.peek(bytes), "read", files_, path_);
  if (converted_ && linesInFirstRead_ && std::ranges::equal(bytes, lastBytes_)) {
    (void)reader_.close();
    check(file_->finish(), "close", files_, path_);
    return lastMark_;
  }
  lastBytes_.assign(bytes.begin(), bytes.end());
  std::string second;
  check(reader_.readLine(kBossLineCapacity, second), "read", files_, path_);  // not used
  check(reader_.readLine(kBossLineCapacity, second), "read", files_, path_);
  linesInFirstRead_ = reader_.reads() == 1;
  (void)reader_.close();  // the file stays with file_
  check(file_->finish(), "close", files_, path_);
  // The same text always gives the same mark, so only a changed line is converted again.
  if (!converted_ || second != lastLine_) {
    // A valid mark too large for a money value stops the program like any other store.
    lastMark_ = real6FromText(second, markName_);
    lastLine_ = second;
    converted_ = true;
  }
  return lastMark_;
}

void applyBossReign(Night& night) {
  PlayerRecord& record = night.record;
  Console& console = night.services.console;
  // The mark is read afresh for every record, boss or not.
  const std::optional<Real6> threshold = night.bossFile.read();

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
