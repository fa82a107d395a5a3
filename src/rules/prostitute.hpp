#pragma once

#include <string>

#include "data/player_record.hpp"
#include "platform/services.hpp"

namespace ghetto {

// A hired prostitute with nights left uses up a night, recruits for the stable, now and then earns
// a lay, and reports in the player's news.
void applyProstitute(PlayerRecord& record, const std::string& dataDir, Services& services);

}  // namespace ghetto
