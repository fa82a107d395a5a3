#pragma once

// Stored money values for the money tests: literal bytes, their hex text, and random values with
// a spread of exponents from a fixed seed.

#include <cstdint>
#include <random>
#include <string>

#include "data/real6.hpp"
#include "platform/extended_precision.hpp"

namespace ghetto::money_samples {

inline const bool kPrecisionReady = [] {
  ensureExtendedPrecision();
  return true;
}();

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
