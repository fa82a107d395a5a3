#pragma once

#include "data/player_record.hpp"
#include "pass/pass_values.hpp"
#include "platform/services.hpp"

namespace ghetto {

// An NPC's nightly treatment: announced, interest reported, score and kills grown, promotions with
// their town news, statC refilled and the two nightly values set. Called for NPC records only.
void applyNpcUpkeep(PlayerRecord& record, const PassValues& values, Services& services);

}  // namespace ghetto
