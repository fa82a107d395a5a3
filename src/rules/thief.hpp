#pragma once

#include "rules/night.hpp"

namespace ghetto {

// A hired thief with days left credits the night's kills, uses up a day and reports in the
// player's news.
void applyThief(Night& night);

}  // namespace ghetto
