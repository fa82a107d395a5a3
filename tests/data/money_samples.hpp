#pragma once

// Stored money values for the money tests: literal bytes, their hex text, and random values with
// a spread of exponents from a fixed seed.

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <random>
#include <string>

#include "data/extended.hpp"
#include "data/real6.hpp"
#include "platform/extended_precision.hpp"

namespace ghetto::money_samples {

inline const bool kPrecisionReady = [] {
  ensureExtendedPrecision();
  return true;
}();

// A value the tests write as a long double literal, taken to the money type: exact for the values
// they write (at most 64 significant bits, within the extended format's range) on hosts whose
// long double is the extended format or wider.
inline Extended ext(long double value) {
  using Kind = ExtendedParts::Kind;
  const bool negative = std::signbit(value);
  if (std::isnan(value)) return extendedFromParts({Kind::kNotANumber, negative, 0, 0});
  if (std::isinf(value)) return extendedFromParts({Kind::kInfinity, negative, 0, 0});
  if (value == 0) return extendedFromParts({Kind::kZero, negative, 0, 0});
  int exponent = 0;
  const long double top64 = std::nearbyint(std::ldexp(std::frexp(std::fabs(value), &exponent), 64));
  if (top64 == 0x1p64L) {
    return extendedFromParts(
        ExtendedParts::finite(negative, std::uint64_t{1} << 63, exponent - 63));
  }
  return extendedFromParts(
      ExtendedParts::finite(negative, static_cast<std::uint64_t>(top64), exponent - 64));
}

inline Real6 stored(int b0, int b1, int b2, int b3, int b4, int b5) {
  Real6 value;
  value.bytes = {static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1),
                 static_cast<std::uint8_t>(b2), static_cast<std::uint8_t>(b3),
                 static_cast<std::uint8_t>(b4), static_cast<std::uint8_t>(b5)};
  return value;
}

inline std::string hex(const Real6& value) {
  std::string text;
  for (auto b : value.bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Random stored values with a spread of exponents, from a fixed seed.
class RandomMoney {
 public:
  explicit RandomMoney(std::uint64_t seed) : bits_(seed) {}
  std::uint64_t next() { return bits_(); }
  Real6 real6(int lowExponent, int highExponent, bool allowNegative) {
    const std::uint64_t raw = bits_();
    Real6 value;
    value.bytes[0] = static_cast<std::uint8_t>(
        lowExponent +
        static_cast<int>(raw % static_cast<std::uint64_t>(highExponent - lowExponent + 1)));
    std::uint64_t fraction = bits_();
    // Now and then a short fraction, so whole numbers and halves come up.
    if ((raw >> 20) % 4 == 0) fraction &= ~((std::uint64_t{1} << ((raw >> 24) % 39)) - 1);
    for (int i = 1; i <= 5; ++i)
      value.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
    value.bytes[5] &= 0x7F;
    if (allowNegative && ((raw >> 40) & 1)) value.bytes[5] |= 0x80;
    return value;
  }

 private:
  std::mt19937_64 bits_;
};

}  // namespace ghetto::money_samples

#if GHETTO_SOFTWARE_EXTENDED
namespace ghetto {
// Failed checks show the value's bits.
inline void PrintTo(const SoftExtended& value, std::ostream* out) {
  *out << "extended " << std::hex << std::setw(4) << std::setfill('0') << value.signExponent()
       << ':' << std::setw(16) << value.significand() << std::dec;
}
}  // namespace ghetto
#endif
