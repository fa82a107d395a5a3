#include "rules/lounge_raid.hpp"

namespace ghetto {

void applyLoungeRaid(PlayerRecord& record, int nightRoll, Services& services) {
  (void)record;
  (void)nightRoll;
  (void)services;
}

}  // namespace ghetto
