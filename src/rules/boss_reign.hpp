#pragma once

#include <string>

#include "data/player_record.hpp"
#include "platform/services.hpp"

namespace ghetto {

// A boss whose standing has fallen below the mark in boss.dat loses the title; a boss who keeps it
// has one more day on top counted and shown.
void applyBossReign(PlayerRecord& record, const std::string& dataDir, Services& services);

}  // namespace ghetto
