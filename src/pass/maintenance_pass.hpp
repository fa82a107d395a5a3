#pragma once

#include "data/player_record.hpp"
#include "pass/pass_values.hpp"
#include "platform/services.hpp"

namespace ghetto {

inline constexpr const char* kPlayerFileName = "ghetto.dat";
inline constexpr const char* kTemporaryFileName = "ghetto.$$$";

// The night's work: maybe a wall entry, the start screen, every record of the player file through
// the rule steps into ghetto.$$$, which then replaces the player file in one rename, and the
// closing lines. A player file that cannot be opened shows the error screen and ends the pass.
void runMaintenancePass(Services& services);

// The rule steps for one record, in their fixed order.
void applyNightlyRules(PlayerRecord& record, int nightRoll, const PassValues& values,
                       Services& services);

}  // namespace ghetto
