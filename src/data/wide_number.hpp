#pragma once

#include <cstdint>
#include <vector>

#include "data/uint128.hpp"

namespace ghetto {

// An unsigned integer of any size in little-endian 32-bit words, with only what the exact decimal
// conversions of money values need.
class WideNumber {
 public:
  explicit WideNumber(std::uint32_t value = 0);
  static WideNumber fromUInt64(std::uint64_t value);

  bool isZero() const { return words_.empty(); }
  int bitLength() const;

  // *this = *this × factor + addend.
  void multiplyAdd(std::uint32_t factor, std::uint32_t addend);
  void multiplyByPowerOfFive(long long count);
  void shiftLeft(int bits);
  void shiftRightOne();
  // *this -= smaller; smaller must not exceed *this.
  void subtract(const WideNumber& smaller);

  friend bool lessThan(const WideNumber& a, const WideNumber& b);

 private:
  void trim();

  std::vector<std::uint32_t> words_;
};

// Divides numerator by denominator when the quotient is known to have at most quotientBits bits
// (below 128); the numerator is left holding the remainder.
UInt128 divideToFewBits(WideNumber& numerator, const WideNumber& denominator, int quotientBits);

}  // namespace ghetto
