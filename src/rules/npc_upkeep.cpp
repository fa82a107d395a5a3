#include "rules/npc_upkeep.hpp"

namespace ghetto {

void applyNpcUpkeep(PlayerRecord& record, const PassValues& values, Services& services) {
  (void)record;
  (void)values;
  (void)services;
}

}  // namespace ghetto
