#include "rules/nightly_upkeep.hpp"

#include <cstdint>

namespace ghetto {

namespace {
constexpr std::int32_t kHumanQuota = 100000000;
constexpr std::int16_t kDailyValue488 = -100;
}  // namespace

void applyUpkeepA(PlayerRecord& record, int nightRoll) {
  // Only the value 1 is a spent flag here; the game keeps other values in this byte.
  if (record.dailyFlag600() == 1) record.setDailyFlag600(0);
  record.setDailyFlag491(0);
  record.setDailyFlag436(0);
  record.setDailyFlag578(0);
  // The 16-bit counter wraps from FFFF to 0000.
  if (record.streakFlag() != 0) {
    record.setStreakDays(static_cast<std::uint16_t>(record.streakDays() + 1u));
  } else {
    record.setStreakDays(0);
  }
  // Anything but exactly "NPC" is treated as a human player.
  if (!record.isNpc()) {
    record.setHumanRoll(static_cast<std::uint8_t>(nightRoll));
    record.setHumanQuota(kHumanQuota);
  }
}

void applyLevelCode(PlayerRecord& record) {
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

void applyUpkeepB(PlayerRecord& record) {
  record.setDailyFlag487(0);
  record.setDailyFlag443(0);
  record.setDailyValue488(kDailyValue488);
  record.setDailyFlag166(0);
  record.setDailyFlag64(0);
  record.setDailyFlag500(0);
  record.setDailyFlag497(0);
  record.setDailyFlag498(0);
  record.setDailyFlag65(0);
}

}  // namespace ghetto
