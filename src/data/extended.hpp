#pragma once

#include <limits>

#include "data/extended_parts.hpp"

// Flags that let the compiler reorder, contract or replace floating-point operations change the
// money results; refuse them wherever money is computed.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) || \
    defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__)
#error "money arithmetic must be built without -ffast-math or any of the unsafe-math options"
#endif

#if GHETTO_SOFTWARE_EXTENDED
#include "data/soft_extended.hpp"
#else
#include "data/extended_hardware.hpp"
#endif

namespace ghetto {

// Money is computed in the 80-bit extended format: 64-bit significand, 15-bit exponent, round to
// nearest, ties to even. The build picks how: in software, which gives the same bits on every
// host, or on an x86 unit through long double.
#if GHETTO_SOFTWARE_EXTENDED

using Extended = SoftExtended;

inline ExtendedParts partsOf(Extended value) {
  return value.parts();
}
inline Extended extendedFromParts(const ExtendedParts& parts) {
  return SoftExtended::fromParts(parts);
}

#else

using Extended = long double;

static_assert(std::numeric_limits<Extended>::radix == 2 &&
                  std::numeric_limits<Extended>::digits == 64 &&
                  std::numeric_limits<Extended>::max_exponent == 16384 &&
                  std::numeric_limits<Extended>::min_exponent == -16381,
              "money in hardware needs long double to be the 80-bit extended format; build with "
              "-DGHETTO_SOFTWARE_EXTENDED=ON on this target");

// partsOf(Extended) is the one of data/extended_hardware.hpp.
inline Extended extendedFromParts(const ExtendedParts& parts) {
  return longDoubleFromParts(parts);
}

#endif

}  // namespace ghetto
