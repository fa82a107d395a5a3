#include "rules/prostitute.hpp"

namespace ghetto {

void applyProstitute(PlayerRecord& record, const std::string& dataDir, Services& services) {
  (void)record;
  (void)dataDir;
  (void)services;
}

}  // namespace ghetto
