#pragma once

#include "platform/services.hpp"

namespace ghetto {

// Now and then a random one-liner, signed with the name of a player whose number is negative, is
// appended to wall.dat. Quiet: it shows nothing, stops nothing and leaves nothing behind for the
// pass but the new entry.
void writeWallGraffiti(Services& services);

}  // namespace ghetto
