#pragma once

#include "rules/night.hpp"

namespace ghetto {

// On a roll of 4 or 5, two nights in five, the police raid a boss's lounge: inLounge is cleared,
// two lines go to the news file of that name in the current directory and one line to the console.
// A boss is raided whether in the lounge or not, and a computer-run boss as much as a human one.
void applyLoungeRaid(Night& night);

// Whether the police may raid the record's lounge tonight, by the roll (and so write its lines):
// a boss, as the player file holds it.
bool mayBeRaided(const PlayerRecord& record);

}  // namespace ghetto
