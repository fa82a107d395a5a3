#include "wall/wall_graffiti.hpp"

namespace ghetto {

void writeWallGraffiti(Services& services) {
  (void)services;
}

}  // namespace ghetto
