#pragma once

#include "data/player_record.hpp"
#include "platform/services.hpp"
#include "rules/boss_reign.hpp"
#include "rules/pass_values.hpp"

namespace ghetto {

// The night's work: maybe a wall entry, the start screen, every record of the player file through
// the rule steps into ghetto.$$$, which then replaces the player file in one rename, and the
// closing lines. A player file that cannot be opened shows the error screen and ends the pass.
void runMaintenancePass(Services& services);

// The rule steps for one record, in their fixed order.
void applyNightlyRules(PlayerRecord& record, int nightRoll, const PassValues& values,
                       BossMarkFile& bossFile, Services& services);

}  // namespace ghetto
