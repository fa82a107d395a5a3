#pragma once

#include <string>

#include "data/player_record.hpp"
#include "platform/services.hpp"

namespace ghetto {

// A hired thief with days left credits the night's kills, uses up a day and reports in the
// player's news.
void applyThief(PlayerRecord& record, const std::string& dataDir, Services& services);

}  // namespace ghetto
