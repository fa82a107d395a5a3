#pragma once

#include "rules/night.hpp"

namespace ghetto {

// The first nightly resets, the streak counter, and humanRoll (the night's roll) and humanQuota
// for every record that is not an NPC.
void applyUpkeepA(Night& night);
// levelCode from level.
void applyLevelCode(Night& night);
// The second nightly resets.
void applyUpkeepB(Night& night);

}  // namespace ghetto
