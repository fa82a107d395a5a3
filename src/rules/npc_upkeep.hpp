#pragma once

#include <cstdint>
#include <string_view>

#include "data/player_record.hpp"
#include "platform/file_system.hpp"
#include "rules/night.hpp"

namespace ghetto {

// An NPC's nightly treatment: announced, interest reported, score and kills grown, promotions with
// their town news, statC refilled and the two nightly values set. Only a record whose kind is
// exactly "NPC" gets it; every other record is left alone. The interest is shown next to the safe
// but not credited; a human's interest is the safe step's.
void applyNpcUpkeep(Night& night);

// An NPC's score and kills each grow by 1 to kNpcGainDraw a night, so its standing (their sum)
// grows by kNpcLeastGrowth to kNpcMostGrowth before its promotions are looked at.
inline constexpr std::int32_t kNpcGainDraw = 10;
inline constexpr std::int32_t kNpcLeastGrowth = 2;
inline constexpr std::int32_t kNpcMostGrowth = 2 * kNpcGainDraw;

// Whether an NPC of this level moves up at least one level tonight with this standing, taken after
// the night's gains.
bool earnsPromotion(std::int32_t standing, std::uint8_t level);

// Whether an NPC of that standing and level is promoted with a night's growth of grow: the sum is
// taken in 32 bits, as the night takes it, and the level is a record's byte.
bool promotedWith(std::int32_t standing, int level, int grow);

// Whether the record is an NPC promoted tonight (and so writing town news) whatever the draws,
// with the least growth; and whether it may be, with the most.
bool promotedWhateverTheDraws(const PlayerRecord& record);
bool mayBePromoted(const PlayerRecord& record);

// Appends one promotion block (heading, news line, separator) to the existing town news file,
// opening and closing it for this block alone. Every operation is checked: a missing file stops
// the program with error 2.
void appendTownNews(FileSystem& files, std::string_view name, std::string_view promotionText);

}  // namespace ghetto
