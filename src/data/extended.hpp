#pragma once

#include <cstdint>
#include <limits>

namespace ghetto {

// Money is computed in the 80-bit extended format: 64-bit significand, 15-bit exponent, round to
// nearest, ties to even. Results must be the same on every host, so a compiler whose long double
// is anything else does not build this program.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::radix == 2 &&
                  std::numeric_limits<Extended>::digits == 64,
              "money needs long double to be the 80-bit extended format with a 64-bit "
              "significand; this compiler's long double is not (use an x86 GCC or Clang build)");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384 &&
                  std::numeric_limits<Extended>::min_exponent == -16381,
              "money needs long double to have the exponent range of the 80-bit extended format");

// Flags that let the compiler reorder, contract or replace floating-point operations change the
// money results; refuse them wherever money is computed.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) || \
    defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__)
#error "money arithmetic must be built without -ffast-math or any of the unsafe-math options"
#endif

// An extended value taken apart, so that the conversions to and from the stored format and text
// work on plain integers: a finite value is ±significand × 2^exponent.
struct ExtendedParts {
  enum class Kind : std::uint8_t { kZero, kFinite, kInfinity, kNotANumber };
  Kind kind = Kind::kZero;
  bool negative = false;
  std::uint64_t significand = 0;  // the top bit is set for every value of the normal range
  int exponent = 0;

  static ExtendedParts finite(bool negative, std::uint64_t significand, int exponent) {
    return {Kind::kFinite, negative, significand, exponent};
  }
};

// The smallest and largest exponents of a normal value's top significand bit.
constexpr int kExtendedMinTopBit = -16382;
constexpr int kExtendedMaxTopBit = 16383;

// Exact in both directions; a finite value handed to extendedFromParts is normal and in range.
ExtendedParts partsOf(Extended value);
Extended extendedFromParts(const ExtendedParts& parts);

}  // namespace ghetto
