#include "rules/thief.hpp"

namespace ghetto {

void applyThief(PlayerRecord& record, const std::string& dataDir, Services& services) {
  (void)record;
  (void)dataDir;
  (void)services;
}

}  // namespace ghetto
