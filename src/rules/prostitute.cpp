/*
 * Runs one night of a hired prostitute's contract on a player record. The night is used up first,
 * and the count that remains decides whether the contract flag is cleared, how wide the recruit
 * draw is and how the notice ends. The record is fully updated before the notice is opened.
 */
#include "rules/prostitute.hpp"

#include <cstdint>
#include <string>

#include "data/game_files.hpp"
#include "data/news_files.hpp"
#include "data/wrapping.hpp"
#include "text/date_time_text.hpp"
#include "text/number_text.hpp"

namespace ghetto {

namespace {

// The last four nights of a contract, those that leave 3 or fewer to go, bring in fewer.
int recruitRange(std::uint8_t nightsLeftAfterTonight) {
  // The caller adds 1 to the draw: 5 nights before tonight leave 4 and give 1 to 6 recruits, 4
  // leave 3 and give 1 to 3.
  return nightsLeftAfterTonight > 3 ? 6 : 3;
}

}  // namespace

bool prostituteAtWork(const PlayerRecord& record) {
  return record.hasProstitute() && record.prostituteNightsLeft() > 0;
}

void applyProstitute(Night& night) {
  PlayerRecord& record = night.record;
  Services& services = night.services;
  if (!prostituteAtWork(record)) return;

  // The check above guarantees at least 1, so the byte cannot wrap below 0.
  const auto nightsLeft = static_cast<std::uint8_t>(record.prostituteNightsLeft() - 1);
  record.setProstituteNightsLeft(nightsLeft);
  if (nightsLeft == 0) record.setHasProstitute(false);

  services.random.reseed(services.clock.timeOfDay());
  const std::string path = newsFilePath(services.files, night.values.dataDir, record.playerNo());
  ensureNewsFile(services.files, path, /*withHeader=*/true);

  // The range is chosen from the nights left after tonight's night is used up.
  const auto recruits =
      static_cast<std::int16_t>(services.random.random(recruitRange(nightsLeft)) + 1);
  // One draw sets both number and kind: 1 or 2 are male, 3 to 6 female. In the short range only a
  // 3 is female.
  const bool female = recruits >= 3;
  if (female) {
    record.setFemaleHookers(addWrapping(record.femaleHookers(), recruits));
  } else {
    record.setMaleHookers(addWrapping(record.maleHookers(), recruits));
  }
  const bool earnedLay = recruits == 1;
  if (earnedLay) record.setLays(addWrapping(record.lays(), static_cast<std::int32_t>(recruits)));

  CheckedTextWriter notice = openNotice(services.files, path);
  notice.writeLine("`3" + slashDateText(services.clock) + "`!:`2");
  notice.writeLine("`2Your prostitute recruited [`f" + groupedIntText(recruits) + "`2] " +
                   (female ? "`@female hooker(s)`2" : "`9Male hooker(s)`2") +
                   " `2for your stable. ");
  // The game's own text closes the bracket twice.
  if (earnedLay) {
    notice.writeLine("`2You also got credited with [`%" + decimalText(recruits) + "]`2] lays. ");
  }
  if (nightsLeft == 0) {
    notice.writeLine("`2Your \"`0temp`2\" prostitute has quit. ");
  } else {
    notice.writeLine("`2Your prostitute will work for [`e" + decimalText(nightsLeft) +
                     "`2] more night(s). ");
  }
  notice.close();
}

}  // namespace ghetto
