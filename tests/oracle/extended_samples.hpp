#pragma once

// Operands for the oracle checks: random values of every kind of the extended format, weighted to
// where rounding is hard (ties, carries, cancellation, the range's ends) and to money's range.

#include <cstdint>
#include <random>
#include <vector>

#include "oracle/extended_oracles.hpp"

namespace ghetto::oracle {

constexpr std::uint16_t kBiasExponent = 16383;

inline Bits bitsFor(bool negative, int biased, std::uint64_t significand) {
  return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased), significand};
}

// Named values from the edges of the format, of the six-byte real and of the game's money.
inline std::vector<Bits> edgeValues() {
  const std::uint64_t kTop = std::uint64_t{1} << 63;
  std::vector<Bits> values;
  const auto both = [&](int biased, std::uint64_t significand) {
    values.push_back(bitsFor(false, biased, significand));
    values.push_back(bitsFor(true, biased, significand));
  };
  both(0, 0);                                   // zeros
  both(0, 1);                                   // the smallest subnormal
  both(0, kTop - 1);                            // the largest subnormal
  both(1, kTop);                                // the smallest normal
  both(0x7FFE, ~std::uint64_t{0});              // the largest value
  both(0x7FFF, kTop);                           // infinities
  both(kBiasExponent, kTop);                    // 1
  both(kBiasExponent, kTop | 1);                // 1 and its last bit
  both(kBiasExponent, ~std::uint64_t{0});       // just below 2
  both(kBiasExponent - 1, ~std::uint64_t{0});   // just below 1
  both(kBiasExponent + 2, 0xA000000000000000);  // 5
  both(kBiasExponent + 6, 0xC800000000000000);  // 100
  both(kBiasExponent - 64, kTop);               // half the last bit of 1: a tie
  both(kBiasExponent - 64, kTop | 1);           // just above that tie
  both(kBiasExponent - 65, ~std::uint64_t{0});  // just below it
  // The gold cap, 50,000,000,000, and its neighbours.
  for (std::uint64_t delta : {0ull, 1ull, 2ull}) {
    both(kBiasExponent + 35, 0xBA43B74000000000ull + delta);
    both(kBiasExponent + 35, 0xBA43B74000000000ull - delta - 1);
  }
  // Near 2^127, where a six-byte real overflows, and the largest six-byte real.
  both(kBiasExponent + 126, ~std::uint64_t{0});
  both(kBiasExponent + 126, 0xFFFFFFFFFF000000ull);
  both(kBiasExponent + 126, 0xFFFFFFFFFF800000ull);  // rounds up to 2^127 when stored
  both(kBiasExponent + 127, kTop);
  // 2^-128, the smallest six-byte real, and just below it.
  both(kBiasExponent - 128, kTop);
  both(kBiasExponent - 129, ~std::uint64_t{0});
  values.push_back({0xFFFF, 0xC000000000000000ull});  // the default not-a-number
  return values;
}

class RandomExtended {
 public:
  explicit RandomExtended(std::uint64_t seed) : bits_(seed) {}
  std::uint64_t next() { return bits_(); }

  Bits value() {
    const std::uint64_t raw = bits_();
    const bool negative = (raw >> 63) != 0;
    std::uint64_t significand = bits_() | (std::uint64_t{1} << 63);
    // Often only a few leading bits, so that sums, products and quotients land on ties.
    if ((raw >> 8) % 3 == 0) significand &= ~((std::uint64_t{1} << ((raw >> 12) % 64)) - 1);
    if ((raw >> 18) % 16 == 0) significand = ~std::uint64_t{0} << ((raw >> 22) % 8);  // carries
    switch (raw % 16) {
      case 0:
        return bitsFor(negative, 0, significand >> (1 + (raw >> 28) % 63));  // subnormal
      case 1:
        return bitsFor(negative, 1 + static_cast<int>((raw >> 28) % 80), significand);
      case 2:
        return bitsFor(negative, 0x7FFE - static_cast<int>((raw >> 28) % 80), significand);
      case 3:
        return bitsFor(negative, 1 + static_cast<int>((raw >> 28) % 0x7FFE), significand);
      case 4: {  // a widened six-byte real: 40 significant bits
        return bitsFor(negative, kBiasExponent - 128 + static_cast<int>((raw >> 28) % 255),
                       significand & ~((std::uint64_t{1} << 24) - 1));
      }
      default:  // money's range, about 10^-42 to 10^42
        return bitsFor(negative, kBiasExponent - 140 + static_cast<int>((raw >> 28) % 281),
                       significand);
    }
  }

  // A second operand, often of nearly the same size so that the alignment, cancellation and
  // the rounding place all matter.
  Bits partner(const Bits& first) {
    const std::uint64_t raw = bits_();
    Bits second = value();
    const int biased = first.signExponent & 0x7FFF;
    if (raw % 2 == 0 && biased > 0 && biased < 0x7FFF) {
      const int gap = static_cast<int>((raw >> 8) % 140) - 70;
      const int target = biased + gap;
      if (target >= 1 && target <= 0x7FFE) {
        second.signExponent = static_cast<std::uint16_t>((second.signExponent & 0x8000) | target);
        if ((second.significand >> 63) == 0) second.significand |= std::uint64_t{1} << 63;
      }
    }
    return second;
  }

 private:
  std::mt19937_64 bits_;
};

}  // namespace ghetto::oracle
