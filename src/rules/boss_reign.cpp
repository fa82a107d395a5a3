#include "rules/boss_reign.hpp"

namespace ghetto {

void applyBossReign(PlayerRecord& record, const std::string& dataDir, Services& services) {
  (void)record;
  (void)dataDir;
  (void)services;
}

}  // namespace ghetto
