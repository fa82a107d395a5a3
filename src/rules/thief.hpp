#pragma once

#include "rules/night.hpp"

namespace ghetto {

// A hired thief with days left credits the night's kills, uses up a day and reports in the
// player's news.
void applyThief(Night& night);

// Whether a thief works for the record tonight (and so writes its notice).
bool thiefAtWork(const PlayerRecord& record);

}  // namespace ghetto
