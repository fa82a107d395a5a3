#include "rules/nightly_rules.hpp"

#include <array>

#include "rules/boss_reign.hpp"
#include "rules/lounge_raid.hpp"
#include "rules/nightly_upkeep.hpp"
#include "rules/npc_upkeep.hpp"
#include "rules/prostitute.hpp"
#include "rules/safe_interest.hpp"
#include "rules/thief.hpp"

namespace ghetto {

namespace {

// The only place that states the order. What depends on it: the raid and the human roll use the
// same roll; the boss is judged after the raid and the safe pays after the boss step; the level
// code is taken before the NPC step, which can raise the level and add gold, so it runs last.
constexpr auto kNightlyRules = std::to_array<NightlyRuleRow>({
    {"lounge raid", applyLoungeRaid},
    {"upkeep A", applyUpkeepA},
    {"boss reign", applyBossReign},
    {"safe interest", applySafeInterest},
    {"level code", applyLevelCode},
    {"thief", applyThief},
    {"prostitute", applyProstitute},
    {"upkeep B", applyUpkeepB},
    {"NPC upkeep", applyNpcUpkeep},
});

}  // namespace

std::span<const NightlyRuleRow> nightlyRules() {
  return kNightlyRules;
}

void applyNightlyRules(Night& night) {
  for (const NightlyRuleRow& rule : kNightlyRules) rule.apply(night);
}

}  // namespace ghetto
