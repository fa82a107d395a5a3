#include "rules/lounge_raid.hpp"

#include <string>

#include "data/game_files.hpp"
#include "data/news_files.hpp"
#include "text/color_writer.hpp"
#include "text/date_time_text.hpp"

namespace ghetto {

namespace {
// The rolls of 1 to this one leave the lounge alone.
constexpr int kHighestQuietRoll = 3;
}  // namespace

bool mayBeRaided(const PlayerRecord& record) {
  return record.isBoss() != 0;
}

void applyLoungeRaid(Night& night) {
  if (night.roll <= kHighestQuietRoll || !mayBeRaided(night.record)) return;
  PlayerRecord& record = night.record;
  Services& services = night.services;
  record.setInLounge(false);

  // The raid notice goes to the file of that name in the current directory, not to the data
  // directory, and each line opens and closes it by itself. Lost lines are no failure.
  const std::string name = newsFileName(record.playerNo());
  appendLine(
      services.files,
      "`2Bummer pal the cops raided the lounge at [`!" + clockDateText(services.clock) + "`^]",
      name);
  appendLine(services.files, "`2You were `%evicted `2much to the delight of the local bums.", name);

  writeColorLine(services.console,
                 "`0The Cops raided the lounge and evicted boss [`%" + record.name() + "`0].");
}

}  // namespace ghetto
