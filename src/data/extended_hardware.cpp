/*
 * Splits a long double into kind, sign, 64-bit integer significand and power of two, and builds
 * one back; the special kinds are sorted out first, so only finite nonzero values are scaled.
 */
#include "data/extended_hardware.hpp"

#include <cmath>
#include <limits>

namespace ghetto {

// Taken apart and put together with exact library scaling, so no bit layout is assumed.
ExtendedParts partsOf(long double value) {
  // signbit also sees the sign of -0, which value < 0 would miss.
  const bool negative = std::signbit(value);
  if (std::isnan(value)) return {ExtendedParts::Kind::kNotANumber, negative, 0, 0};
  if (std::isinf(value)) return {ExtendedParts::Kind::kInfinity, negative, 0, 0};
  if (value == 0) return {ExtendedParts::Kind::kZero, negative, 0, 0};
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  // For 1.0 the fraction is 0.5 and the exponent 1, giving 2^63 and -63.
  return ExtendedParts::finite(negative, static_cast<std::uint64_t>(std::ldexp(fraction, 64)),
                               exponent - 64);
}

long double longDoubleFromParts(const ExtendedParts& parts) {
  long double magnitude = 0;
  switch (parts.kind) {
    case ExtendedParts::Kind::kZero:
      break;
    case ExtendedParts::Kind::kFinite:
      magnitude = std::ldexp(static_cast<long double>(parts.significand), parts.exponent);
      break;
    case ExtendedParts::Kind::kInfinity:
      magnitude = std::numeric_limits<long double>::infinity();
      break;
    case ExtendedParts::Kind::kNotANumber:
      magnitude = std::numeric_limits<long double>::quiet_NaN();
      break;
  }
  // Negating a zero magnitude gives back -0.
  return parts.negative ? -magnitude : magnitude;
}

}  // namespace ghetto
