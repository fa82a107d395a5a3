#pragma once

#include "rules/night.hpp"

namespace ghetto {

// A hired prostitute with nights left uses up a night, recruits for the stable, now and then earns
// a lay, and reports in the player's news.
void applyProstitute(Night& night);

// Whether a prostitute works for the record tonight (and so writes its notice).
bool prostituteAtWork(const PlayerRecord& record);

}  // namespace ghetto
