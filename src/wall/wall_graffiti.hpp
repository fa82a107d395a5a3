#pragma once

#include "platform/random_source.hpp"
#include "platform/services.hpp"

namespace ghetto {

// Whether the wall gets an entry tonight: the night's start roll of 1 to 5 comes up 4 or 5, two
// nights in five. Makes that one draw.
bool wallEntryDrawn(RandomSource& random);

// Now and then a random one-liner, signed with the name of a player whose number is negative, is
// appended to wall.dat. Quiet: it shows nothing, stops nothing and leaves nothing behind for the
// pass but the new entry.
void writeWallGraffiti(Services& services);

}  // namespace ghetto
