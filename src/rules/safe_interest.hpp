#pragma once

#include "data/real6.hpp"
#include "rules/night.hpp"

namespace ghetto {

// The ceiling of the safe, 50,000,000,000 as the game's text "50000000000" stores it: a balance at
// or above it earns no interest.
inline constexpr Real6 kGoldCap{{0xA4, 0x00, 0x40, 0xB7, 0x43, 0x3A}};

// Whether a balance in the safe earns the night's interest: above 0 and below the gold cap.
bool earnsInterest(const Real6& safeGold);

// The night's interest on a balance that earns it: five percent, multiplied first and divided
// second in extended precision, kept as a stored value.
Real6 nightInterest(const Real6& safeGold);

// A human's gold in the safe below the ceiling earns the night's interest, with a treasury notice
// and two console lines. Only the kind "HUMAN" is paid; an NPC's interest is only shown, by the
// NPC step.
void applySafeInterest(Night& night);

// Whether the record is paid the night's interest (and so gets its notice): a human whose
// balance earns it, also when the interest rounds to 0.
bool paysInterest(const PlayerRecord& record);

}  // namespace ghetto
