#pragma once

#include <string_view>

#include "data/player_record.hpp"
#include "pass/pass_values.hpp"
#include "platform/file_system.hpp"
#include "platform/services.hpp"

namespace ghetto {

// The town news file, in the current directory. It belongs to the game: this program only appends
// to it and never creates it.
inline constexpr const char* kTownNewsFileName = "bionews.dat";

// An NPC's nightly treatment: announced, interest reported, score and kills grown, promotions with
// their town news, statC refilled and the two nightly values set. Called for NPC records only.
// The interest is shown next to the safe but not credited; a human's interest is the safe step's.
void applyNpcUpkeep(PlayerRecord& record, const PassValues& values, Services& services);

// Appends one promotion block (heading, news line, separator) to the existing town news file,
// opening and closing it for this block alone. Every operation is checked: a missing file stops
// the program with error 2.
void appendTownNews(FileSystem& files, std::string_view name, std::string_view promotionText);

}  // namespace ghetto
