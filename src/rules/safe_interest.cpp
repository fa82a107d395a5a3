#include "rules/safe_interest.hpp"

namespace ghetto {

void applySafeInterest(PlayerRecord& record, const PassValues& values, Services& services) {
  (void)record;
  (void)values;
  (void)services;
}

}  // namespace ghetto
