#include "rules/nightly_rules.hpp"

#include <algorithm>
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
// A rule that writes one of the night's files says which and when, beside it.
constexpr auto kNightlyRules = std::to_array<NightlyRuleRow>({
    {"lounge raid", applyLoungeRaid, {NightFile::kRaidLines, nullptr, mayBeRaided}},
    {"upkeep A", applyUpkeepA},
    {"boss reign", applyBossReign},
    {"safe interest", applySafeInterest, {NightFile::kPersonalNews, paysInterest}},
    {"level code", applyLevelCode},
    {"thief", applyThief, {NightFile::kPersonalNews, thiefAtWork}},
    {"prostitute", applyProstitute, {NightFile::kPersonalNews, prostituteAtWork}},
    {"upkeep B", applyUpkeepB},
    {"NPC upkeep", applyNpcUpkeep, {NightFile::kTownNews, promotedWhateverTheDraws, mayBePromoted}},
});

}  // namespace

WriteChance RuleWrites::chanceFor(const PlayerRecord& record) const {
  if (certainFor != nullptr && certainFor(record)) return WriteChance::kCertain;
  if (possibleFor != nullptr && possibleFor(record)) return WriteChance::kByTheDraws;
  return WriteChance::kNever;
}

std::span<const NightlyRuleRow> nightlyRules() {
  return kNightlyRules;
}

void applyNightlyRules(Night& night) {
  for (const NightlyRuleRow& rule : kNightlyRules) rule.apply(night);
}

WriteChance nightWrites(NightFile file, const PlayerRecord& record) {
  WriteChance surest = WriteChance::kNever;
  for (const NightlyRuleRow& rule : kNightlyRules) {
    if (rule.writes.file != file || surest == WriteChance::kCertain) continue;
    surest = std::max(surest, rule.writes.chanceFor(record));
  }
  return surest;
}

}  // namespace ghetto
