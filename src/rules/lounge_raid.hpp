#pragma once

#include "data/player_record.hpp"
#include "platform/services.hpp"

namespace ghetto {

// The police raid the boss's lounge: inLounge is cleared, two lines go to the news file of that
// name in the current directory and one line to the console. The pass calls it for a boss whose
// roll is 4 or 5.
void applyLoungeRaid(PlayerRecord& record, int nightRoll, Services& services);

}  // namespace ghetto
