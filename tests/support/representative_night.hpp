#pragma once

#include <deque>
#include <vector>

#include "data/player_record.hpp"
#include "doubles/memory_file_system.hpp"

namespace ghetto::testing {

// A game in /game where one night runs every rule: a treasury notice into a new news file, a boss
// raided and kept, a thief and a prostitute at work, an NPC that writes on the wall and climbs
// four levels, a bystander; then a second notice to the news file made, and more town news.
std::vector<PlayerRecord> representativePlayers();
// The game directory with a stale stamp, so the night is due.
void writeRepresentativeNight(MemoryFileSystem& files);

// Every draw is 3. The wall step may drop out before its draws, and then the later draws must
// not shift: a constant script keeps each rule's draw the same whatever came before. A 3 takes
// the wall step (start roll 4), raids the boss (night roll 4), picks record 4 for the wall and
// suits every other range the night asks for.
inline std::deque<int> representativeDraws() {
  return std::deque<int>(10000, 3);
}

}  // namespace ghetto::testing
