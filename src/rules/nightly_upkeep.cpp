#include "rules/nightly_upkeep.hpp"

#include <cstdint>

namespace ghetto {

namespace {
constexpr std::int32_t kHumanQuota = 100000000;
constexpr std::int16_t kDailyValue488 = -100;
}  // namespace

void applyUpkeepA(Night& night) {
  PlayerRecord& record = night.record;
  // Only the value 1 is a spent flag here; the game keeps other values in this byte.
  if (record.dailyFlag600() == 1) record.setDailyFlag600(0);
  record.setDailyFlag491(false);
  record.setDailyFlag436(false);
  record.setDailyFlag578(false);
  // The 16-bit counter wraps from FFFF to 0000.
  if (record.streakFlag()) {
    record.setStreakDays(static_cast<std::uint16_t>(record.streakDays() + 1u));
  } else {
    record.setStreakDays(0);
  }
  // Anything but an NPC gets the human values, a kind that is not exactly "HUMAN" too.
  if (!record.isNpc()) {
    record.setHumanRoll(static_cast<std::uint8_t>(night.roll));
    record.setHumanQuota(kHumanQuota);
  }
}

void applyLevelCode(Night& night) {
  PlayerRecord& record = night.record;
  const std::uint8_t level = record.level();
  std::int16_t code = 16;
  if (level <= 1) {
    code = 10;
  } else if (level == 2) {
    code = 13;
  } else if (level == 3) {
    code = 14;
  } else if (level == 4) {
    code = 15;
  }
  record.setLevelCode(code);
}

void applyUpkeepB(Night& night) {
  PlayerRecord& record = night.record;
  record.setDailyFlag487(false);
  record.setDailyFlag443(false);
  record.setDailyValue488(kDailyValue488);
  record.setDailyFlag166(false);
  record.setDailyFlag64(false);
  record.setDailyFlag500(false);
  record.setDailyFlag497(false);
  record.setDailyFlag498(false);
  record.setDailyFlag65(false);
}

}  // namespace ghetto
