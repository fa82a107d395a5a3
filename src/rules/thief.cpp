#include "rules/thief.hpp"

#include <cstdint>
#include <string>

#include "data/game_files.hpp"
#include "data/news_files.hpp"
#include "data/wrapping.hpp"
#include "text/date_time_text.hpp"
#include "text/number_text.hpp"

namespace ghetto {

namespace {

// The last nights of a contract bring in less.
int thiefHaulRange(std::uint8_t daysLeftBeforeTonight) {
  return daysLeftBeforeTonight > 3 ? 50 : 20;
}

}  // namespace

bool thiefAtWork(const PlayerRecord& record) {
  return record.thiefDaysLeft() > 0;
}

void applyThief(Night& night) {
  PlayerRecord& record = night.record;
  Services& services = night.services;
  if (!thiefAtWork(record)) return;

  services.random.reseed(services.clock.timeOfDay());
  // The range is chosen from the days left before tonight's day is used up.
  const auto haul =
      static_cast<std::int16_t>(services.random.random(thiefHaulRange(record.thiefDaysLeft())) + 1);
  const auto daysLeft = static_cast<std::uint8_t>(record.thiefDaysLeft() - 1);
  record.setThiefDaysLeft(daysLeft);
  record.setKills(addWrapping(record.kills(), static_cast<std::int32_t>(haul)));
  // The contract flag is only ever cleared here; whether a thief works is decided by the days.
  if (daysLeft == 0) record.setHasThief(false);

  const std::string path = newsFilePath(services.files, night.values.dataDir, record.playerNo());
  ensureNewsFile(services.files, path, /*withHeader=*/false);
  const std::string heading = "`9" + slashDateText(services.clock) + "`5:`2";
  const std::string haulLine =
      "`2Your thief transferred [`f" + decimalText(haul) + "`2] kill(s) to your account. ";
  const std::string outlookLine =
      daysLeft == 0
          ? std::string("`2Your thief has decided to stop working. ")
          : "`2Your thief will work for [`e" + decimalText(daysLeft) + "`2] more day(s)/night(s).";
  appendNotice(services.files, path, {heading, haulLine, outlookLine});
}

}  // namespace ghetto
