#pragma once

#include <cstdint>

namespace ghetto {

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

}  // namespace ghetto
