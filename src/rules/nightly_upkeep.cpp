#include "rules/nightly_upkeep.hpp"

namespace ghetto {

void applyUpkeepA(PlayerRecord& record, int nightRoll) {
  (void)record;
  (void)nightRoll;
}

void applyLevelCode(PlayerRecord& record) {
  (void)record;
}

void applyUpkeepB(PlayerRecord& record) {
  (void)record;
}

}  // namespace ghetto
