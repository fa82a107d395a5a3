#pragma once

#include <optional>
#include <string>

#include "data/player_record.hpp"
#include "platform/services.hpp"
#include "rules/boss_reign.hpp"
#include "rules/pass_values.hpp"

namespace ghetto {

// A player file that could not be opened: its path and the code the open was refused with.
struct OpenRefusal {
  std::string path;
  IoCode code = 0;
};

// The night's work: maybe a wall entry, the start screen, every record of the player file through
// the rule steps into a fresh ghetto.$$$, which then takes the player file's access rights and
// replaces it in one rename, and the closing lines. A player file that cannot be opened shows the
// error screen and ends the pass; the refusal is returned for the board's log.
std::optional<OpenRefusal> runMaintenancePass(Services& services);

// The rule steps for one record, in their fixed order.
void applyNightlyRules(PlayerRecord& record, int nightRoll, const PassValues& values,
                       BossMarkFile& bossFile, Services& services);

}  // namespace ghetto
