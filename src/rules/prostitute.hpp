#pragma once

#include "rules/night.hpp"

namespace ghetto {

// A hired prostitute with nights left uses up a night, recruits for the stable, now and then earns
// a lay, and reports in the player's news.
void applyProstitute(Night& night);

}  // namespace ghetto
