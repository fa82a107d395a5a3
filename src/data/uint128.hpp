/*
 * Holds a 128-bit unsigned number as two 64-bit halves and builds its arithmetic from 64-bit
 * operations, passing carries and borrows between the halves by hand. Multiplication rests on a
 * 32-bit-halves product, while division and remainder share one shift-and-subtract routine. The
 * compound assignments go through the plain operators, so a change to one of those reaches both
 * forms. The alias at the end picks the type by a compiler macro, so code written against it has
 * to compile with either.
 */
#pragma once

#include <cstdint>
#include <type_traits>

namespace ghetto {

// An unsigned 128-bit integer for targets whose compiler has none (32-bit ARM): the same values
// and the same wrapping arithmetic as the compiler's own type, with the operations the software
// extended type and the decimal conversions use. UInt128, below, is the compiler's type where
// there is one and this class elsewhere.
class PortableUInt128 {
 public:
  constexpr PortableUInt128() = default;
  // Left implicit so that plain integers mix with 128-bit values, as in quotient | 1 below; the
  // high half starts at zero.
  constexpr PortableUInt128(std::uint64_t value)
      : low_(value) {}  // NOLINT: converts like the built-in

  // Keeps just the low bits that fit the target type, so the high half is dropped; being explicit,
  // it makes that loss visible at the call.
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  constexpr explicit operator T() const {
    return static_cast<T>(low_);
  }
  // A separate overload, preferred over the template for bool, because both halves count: 2^64 is
  // true although its low half is zero.
  constexpr explicit operator bool() const { return (high_ | low_) != 0; }

  friend constexpr bool operator==(const PortableUInt128& a, const PortableUInt128& b) {
    return a.high_ == b.high_ && a.low_ == b.low_;
  }
  friend constexpr bool operator!=(const PortableUInt128& a, const PortableUInt128& b) {
    return !(a == b);
  }
  // The low halves matter only when the high ones are equal. The other three orderings are derived
  // from this one.
  friend constexpr bool operator<(const PortableUInt128& a, const PortableUInt128& b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend constexpr bool operator>(const PortableUInt128& a, const PortableUInt128& b) {
    return b < a;
  }
  friend constexpr bool operator<=(const PortableUInt128& a, const PortableUInt128& b) {
    return !(b < a);
  }
  friend constexpr bool operator>=(const PortableUInt128& a, const PortableUInt128& b) {
    return !(a < b);
  }

  friend constexpr PortableUInt128 operator&(const PortableUInt128& a, const PortableUInt128& b) {
    return make(a.high_ & b.high_, a.low_ & b.low_);
  }
  friend constexpr PortableUInt128 operator|(const PortableUInt128& a, const PortableUInt128& b) {
    return make(a.high_ | b.high_, a.low_ | b.low_);
  }
  // Counts of 0 and of 64 or more are handled apart, since shifting a 64-bit half by 64 is
  // undefined in C++. For example, 1 << 70 takes the third branch and gives a high half of 1 << 6.
  // A negative count leaves the value as it is.
  friend constexpr PortableUInt128 operator<<(const PortableUInt128& a, int bits) {
    if (bits <= 0) return a;
    if (bits >= 128) return {};
    if (bits >= 64) return make(a.low_ << (bits - 64), 0);
    return make((a.high_ << bits) | (a.low_ >> (64 - bits)), a.low_ << bits);
  }
  // The mirror of the left shift, with the same split of counts; zeros come in from the top.
  friend constexpr PortableUInt128 operator>>(const PortableUInt128& a, int bits) {
    if (bits <= 0) return a;
    if (bits >= 128) return {};
    if (bits >= 64) return make(0, a.high_ >> (bits - 64));
    return make(a.high_ >> bits, (a.low_ >> bits) | (a.high_ << (64 - bits)));
  }
  friend constexpr PortableUInt128 operator+(const PortableUInt128& a, const PortableUInt128& b) {
    const std::uint64_t low = a.low_ + b.low_;
    // An unsigned sum that wrapped is smaller than either operand, which reveals the carry: 2^64 -
    // 1 plus 1 leaves low at 0 and adds 1 to the high half.
    return make(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr PortableUInt128 operator-(const PortableUInt128& a, const PortableUInt128& b) {
    // A low half smaller than the one taken from it borrows 1 from the high half; a result below
    // zero wraps modulo 2^128.
    return make(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
  }
  friend constexpr PortableUInt128 operator*(const PortableUInt128& a, const PortableUInt128& b) {
    PortableUInt128 product = wideProduct(a.low_, b.low_);
    // The cross products count in units of 2^64, so they go into the high half and wrap there. The
    // product of the two high halves would start at 2^128 and is left out.
    product.high_ += a.high_ * b.low_ + a.low_ * b.high_;
    return product;
  }
  friend constexpr PortableUInt128 operator/(const PortableUInt128& a, const PortableUInt128& b) {
    PortableUInt128 remainder;
    return divide(a, b, remainder);
  }
  friend constexpr PortableUInt128 operator%(const PortableUInt128& a, const PortableUInt128& b) {
    // Runs the whole division for the remainder alone; with a zero divisor the result is the
    // numerator.
    PortableUInt128 remainder;
    divide(a, b, remainder);
    return remainder;
  }

  constexpr PortableUInt128& operator&=(const PortableUInt128& b) { return *this = *this & b; }
  constexpr PortableUInt128& operator|=(const PortableUInt128& b) { return *this = *this | b; }
  constexpr PortableUInt128& operator<<=(int bits) { return *this = *this << bits; }
  constexpr PortableUInt128& operator>>=(int bits) { return *this = *this >> bits; }
  constexpr PortableUInt128& operator+=(const PortableUInt128& b) { return *this = *this + b; }
  constexpr PortableUInt128& operator-=(const PortableUInt128& b) { return *this = *this - b; }
  constexpr PortableUInt128& operator*=(const PortableUInt128& b) { return *this = *this * b; }
  constexpr PortableUInt128& operator/=(const PortableUInt128& b) { return *this = *this / b; }
  constexpr PortableUInt128& operator%=(const PortableUInt128& b) { return *this = *this % b; }
  constexpr PortableUInt128& operator++() { return *this = *this + 1; }

 private:
  static constexpr PortableUInt128 make(std::uint64_t high, std::uint64_t low) {
    PortableUInt128 value;
    value.high_ = high;
    value.low_ = low;
    return value;
  }
  // The whole 128-bit product of two 64-bit numbers, from their 32-bit halves.
  static constexpr PortableUInt128 wideProduct(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    // Adds up the column at 2^32. Three terms below 2^32 cannot overflow 64 bits, and what exceeds
    // 32 bits is carried into the high half. For 2^32 + 1 squared, middle is 2, giving a high half
    // of 1 and a low half of 2^33 + 1.
    const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + (lowHigh & 0xFFFFFFFFu);
    return make(aHigh * bHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
                (middle << 32) | (lowLow & 0xFFFFFFFFu));
  }
  // The position of the highest set bit counted from 1, and 0 for zero; it takes one shift per
  // bit, up to 128.
  static constexpr int bitLength(const PortableUInt128& value) {
    int length = 0;
    for (PortableUInt128 rest = value; rest != PortableUInt128{}; rest = rest >> 1) ++length;
    return length;
  }
  // The quotient; the remainder is left in the last argument.
  static constexpr PortableUInt128 divide(const PortableUInt128& numerator,
                                          const PortableUInt128& denominator,
                                          PortableUInt128& remainder);

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

// Long division, one quotient bit at a time from the top bit the quotient can have; a divisor of
// zero gives zero, where the built-in type's behaviour is undefined.
constexpr PortableUInt128 PortableUInt128::divide(const PortableUInt128& numerator,
                                                  const PortableUInt128& denominator,
                                                  PortableUInt128& remainder) {
  // Set before any return, so a zero divisor or one above the numerator already has its remainder.
  remainder = numerator;
  if (denominator == PortableUInt128{}) return {};
  // When both fit in 64 bits, one ordinary division does the work of the loop.
  if (numerator.high_ == 0 && denominator.high_ == 0) {
    remainder = numerator.low_ % denominator.low_;
    return numerator.low_ / denominator.low_;
  }
  // Past this line the numerator is at least the denominator, so the shift below cannot be
  // negative.
  if (numerator < denominator) return {};
  // Lines up the two top bits; nothing is lost from the divisor, as it grows no longer than the
  // numerator. For 5 × 2^64 by 2^65 the lengths are 67 and 66, so the shift is 1 and two quotient
  // bits follow, 1 then 0: quotient 2, remainder 2^64.
  const int shift = bitLength(numerator) - bitLength(denominator);
  PortableUInt128 shifted = denominator << shift;
  PortableUInt128 quotient;
  for (int bit = shift; bit >= 0; --bit) {
    quotient = quotient << 1;
    // The remainder is below twice the shifted divisor at each turn, so a single subtraction is
    // enough and the quotient digit is 0 or 1.
    if (remainder >= shifted) {
      remainder = remainder - shifted;
      quotient = quotient | 1;
    }
    shifted = shifted >> 1;
  }
  return quotient;
}

#if defined(__SIZEOF_INT128__)
// The __extension__ keyword keeps pedantic builds from warning about a type outside standard C++.
__extension__ typedef unsigned __int128 UInt128;
#else
using UInt128 = PortableUInt128;
#endif

}  // namespace ghetto
