#pragma once

#include "data/player_record.hpp"
#include "platform/services.hpp"
#include "rules/pass_values.hpp"

namespace ghetto {

// A human's gold in the safe below the ceiling earns the night's interest, with a treasury notice
// and two console lines.
void applySafeInterest(PlayerRecord& record, const PassValues& values, Services& services);

}  // namespace ghetto
