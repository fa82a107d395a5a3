#pragma once

#include <concepts>
#include <cstdint>

#include "data/extended_parts.hpp"

namespace ghetto {

// A number in the 80-bit extended format (sign, 15-bit biased exponent, 64-bit significand with
// its leading bit stored), computed with integers alone. Every operation gives the bits of the
// x87 unit set to 64-bit precision and round to nearest, ties to even: results are rounded once
// from the exact value, below the normal range to a subnormal, above it to an infinity; an
// invalid operation gives the unit's default not-a-number.
class SoftExtended {
 public:
  constexpr SoftExtended() = default;
  // Whole numbers of up to 32 bits are exact, as the unit loads them.
  template <std::integral T>
  requires(sizeof(T) <= 4) constexpr SoftExtended(T value)
      : SoftExtended(fromInteger(value < 0, magnitudeOf(value))) {}

  static constexpr SoftExtended fromBits(std::uint16_t signExponent, std::uint64_t significand) {
    SoftExtended value;
    value.signExponent_ = signExponent;
    value.significand_ = significand;
    return value;
  }
  // Rounded once to the format, as every result is.
  static SoftExtended fromParts(const ExtendedParts& parts);

  constexpr std::uint16_t signExponent() const { return signExponent_; }
  constexpr std::uint64_t significand() const { return significand_; }
  ExtendedParts parts() const;

  friend SoftExtended operator+(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator-(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator*(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator/(const SoftExtended& a, const SoftExtended& b);

  // Ordered as numbers: -0 equals +0, and a not-a-number is unordered (only != holds).
  friend bool operator==(const SoftExtended& a, const SoftExtended& b);
  friend bool operator<(const SoftExtended& a, const SoftExtended& b);
  friend bool operator>(const SoftExtended& a, const SoftExtended& b) { return b < a; }
  friend bool operator<=(const SoftExtended& a, const SoftExtended& b) { return a < b || a == b; }
  friend bool operator>=(const SoftExtended& a, const SoftExtended& b) { return b <= a; }

 private:
  template <std::integral T>
  static constexpr std::uint32_t magnitudeOf(T value) {
    if constexpr (std::is_signed_v<T>) {
      return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    } else {
      return static_cast<std::uint32_t>(value);
    }
  }
  static constexpr SoftExtended fromInteger(bool negative, std::uint32_t magnitude) {
    if (magnitude == 0) return {};
    int top = 31;
    while (!((magnitude >> top) & 1u)) --top;
    const std::uint16_t sign = negative ? 0x8000u : 0u;
    return fromBits(static_cast<std::uint16_t>(sign | (16383 + top)),
                    std::uint64_t{magnitude} << (63 - top));
  }

  std::uint16_t signExponent_ = 0;
  std::uint64_t significand_ = 0;
};

}  // namespace ghetto
