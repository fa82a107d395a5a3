#pragma once

#include <cstdint>
#include <string>

#include "data/real6.hpp"

namespace ghetto {

// Values the pass sets once and hands to the rule steps.
struct PassValues {
  std::string dataDir;           // the current directory's full path joined with "data"
  Real6 goldCap;                 // 50,000,000,000: a balance at or above it earns nothing
  std::uint8_t interestPercent;  // paid on the safe each night
};

}  // namespace ghetto
