#pragma once

#include <string>

#include "rules/boss_reign.hpp"
#include "rules/night.hpp"
#include "rules/nightly_rules.hpp"
#include "support/game_fixture.hpp"

namespace ghetto::testing {

// The night around one record as the pass sets it up, for tests that run a rule by itself: the
// data directory, the boss mark file of that directory on the services' file system, the roll.
class RuleNight {
 public:
  explicit RuleNight(Services& services, std::string dataDir = kDataDir)
      : services_(services),
        values_{std::move(dataDir)},
        bossFile_(services.files, values_.dataDir) {}

  void run(NightlyRule rule, PlayerRecord& record, int roll = 1) {
    Night night{record, roll, values_, bossFile_, services_};
    rule(night);
  }

 private:
  Services& services_;
  PassValues values_;
  BossMarkFile bossFile_;
};

// Runs one rule on the record with a night of its own.
inline void applyRule(NightlyRule rule, PlayerRecord& record, Services& services, int roll = 1,
                      std::string dataDir = kDataDir) {
  RuleNight(services, std::move(dataDir)).run(rule, record, roll);
}

}  // namespace ghetto::testing
