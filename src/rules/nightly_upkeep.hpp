#pragma once

#include "data/player_record.hpp"

namespace ghetto {

// The first nightly resets, the streak counter, and humanRoll and humanQuota for records that are
// not NPCs.
void applyUpkeepA(PlayerRecord& record, int nightRoll);
// levelCode from level.
void applyLevelCode(PlayerRecord& record);
// The second nightly resets.
void applyUpkeepB(PlayerRecord& record);

}  // namespace ghetto
