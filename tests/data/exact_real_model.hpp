#pragma once

// An exact model of the money arithmetic for the tests, built only on integer arithmetic over
// the significand bits and on decimal digit strings, so that it shares nothing with the code it
// checks (the money type and its own scaling).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "data/real6.hpp"
#include "data/uint128.hpp"

namespace ghetto::model {

using U128 = UInt128;

// Whether a long double literal is the extended value it spells: on 32-bit ARM long double is a
// double, so tests that write extended values as literals skip there.
inline constexpr bool kLongDoubleHoldsExtended =
    std::numeric_limits<long double>::digits >= 64 &&
    std::numeric_limits<long double>::max_exponent >= 16384;
inline constexpr const char* kNoExtendedLiterals =
    "long double is narrower than the extended format here, so the literals are other values";

inline int bitLength(U128 value) {
  int length = 0;
  while (value != 0) {
    value >>= 1;
    ++length;
  }
  return length;
}

// A nonzero extended value: ±significand × 2^exponent with bit 63 of the significand set, or 0.
struct Ext {
  bool negative = false;
  std::uint64_t significand = 0;
  int exponent = 0;
  bool isZero() const { return significand == 0; }
};

// ±significand × 2^exponent (plus "a little more" when sticky) rounded to 64 bits, ties to even.
inline Ext roundTo64(bool negative, U128 significand, int exponent, bool sticky = false) {
  if (significand == 0) return {};
  const int length = bitLength(significand);
  if (length <= 64) {
    const int up = 64 - length;
    return {negative, static_cast<std::uint64_t>(significand << up), exponent - up};
  }
  const int cut = length - 64;
  U128 kept = significand >> cut;
  const bool half = ((significand >> (cut - 1)) & 1u) != 0;
  const bool rest = (significand & ((U128{1} << (cut - 1)) - 1)) != 0 || sticky;
  if (half && (rest || (kept & 1u))) ++kept;
  int newExponent = exponent + cut;
  if (bitLength(kept) > 64) {
    kept >>= 1;
    ++newExponent;
  }
  return {negative, static_cast<std::uint64_t>(kept), newExponent};
}

inline Extended toExtended(const Ext& value) {
  if (value.isZero()) return extendedFromParts({});
  return extendedFromParts(
      ExtendedParts::finite(value.negative, value.significand, value.exponent));
}

// The stored bytes read by the format table: e = 0 is zero, else (1 + f / 2^39) × 2^(e - 129).
inline Ext fromBytes(const Real6& stored) {
  const auto& b = stored.bytes;
  if (b[0] == 0) return {};
  U128 fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | (i == 5 ? (b[5] & 0x7Fu) : b[i]);
  const U128 significand = (U128{1} << 39) | fraction;
  return roundTo64((b[5] & 0x80u) != 0, significand, b[0] - 129 - 39);
}

// Narrowing by the stated steps; nullopt when the value cannot be stored (error 205).
inline std::optional<Real6> narrowModel(const Ext& value) {
  Real6 stored;
  if (value.isZero()) return stored;
  long long e = static_cast<long long>(value.exponent) + 63 + 129;
  if (e <= 0) return stored;
  std::uint64_t top40 = value.significand >> 24;
  const bool firstCutBit = (value.significand >> 23) & 1u;
  if (firstCutBit) top40 += 1;
  if (top40 == (std::uint64_t{1} << 40)) {
    top40 = std::uint64_t{1} << 39;
    e += 1;
  }
  if (e > 255) return std::nullopt;
  const std::uint64_t fraction = top40 - (std::uint64_t{1} << 39);
  stored.bytes[0] = static_cast<std::uint8_t>(e);
  stored.bytes[1] = static_cast<std::uint8_t>(fraction);
  stored.bytes[2] = static_cast<std::uint8_t>(fraction >> 8);
  stored.bytes[3] = static_cast<std::uint8_t>(fraction >> 16);
  stored.bytes[4] = static_cast<std::uint8_t>(fraction >> 24);
  stored.bytes[5] = static_cast<std::uint8_t>((fraction >> 32) | (value.negative ? 0x80u : 0u));
  return stored;
}

inline Ext multiply(const Ext& a, std::uint32_t factor) {
  return roundTo64(a.negative, U128{a.significand} * factor, a.exponent);
}

// Long division of the significand, with enough quotient bits that the rounding is decided.
inline Ext divide(const Ext& a, std::uint32_t divisor) {
  if (a.isZero()) return {};
  const int scale = 60;  // 64 + 60 bits of dividend leave at least 92 quotient bits
  const U128 dividend = U128{a.significand} << scale;
  const U128 quotient = dividend / divisor;
  const bool sticky = dividend % divisor != 0;
  return roundTo64(a.negative, quotient, a.exponent - scale, sticky);
}

inline Ext add(const Ext& a, const Ext& b) {
  if (a.isZero()) return b;
  if (b.isZero()) return a;
  // Line both up on a common exponent; a part far below the other only says "a little".
  const Ext& big = (a.exponent >= b.exponent) ? a : b;
  const Ext& little = (a.exponent >= b.exponent) ? b : a;
  const int gap = big.exponent - little.exponent;
  const int headroom = 62;  // 64 + 62 bits stay below 2^127
  const U128 bigAligned = U128{big.significand} << headroom;
  U128 littleAligned = 0;
  bool sticky = false;
  if (gap <= headroom) {
    littleAligned = U128{little.significand} << (headroom - gap);
  } else if (gap - headroom < 64) {
    const int drop = gap - headroom;
    littleAligned = U128{little.significand} >> drop;
    sticky = (little.significand & ((std::uint64_t{1} << drop) - 1)) != 0;
  } else {
    sticky = true;
  }
  const int exponent = big.exponent - headroom;
  if (big.negative == little.negative) {
    return roundTo64(big.negative, bigAligned + littleAligned, exponent, sticky);
  }
  if (!sticky) {
    if (bigAligned == littleAligned) return {};
    const bool bigWins = bigAligned > littleAligned;
    return roundTo64(bigWins ? big.negative : little.negative,
                     bigWins ? bigAligned - littleAligned : littleAligned - bigAligned, exponent);
  }
  // Opposite signs with a lost part far below: big - (little + a fraction of one unit).
  return roundTo64(big.negative, bigAligned - littleAligned - 1, exponent, true);
}

// ---- Decimal ---------------------------------------------------------------------------------

// Decimal digit strings, most significant digit first.
inline std::string digitsOf(U128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return digits;
}

// factor up to 2^20, so that a digit times it plus the carry stays within an int.
inline void multiplyDigits(std::string& digits, int factor) {
  int carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    const int product = (*it - '0') * factor + carry;
    *it = static_cast<char>('0' + product % 10);
    carry = product / 10;
  }
  while (carry != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
}

// significand × 2^exponent written out exactly: whole digits and fraction digits.
struct ExactDecimal {
  std::string whole;
  std::string fraction;
};

inline ExactDecimal exactDecimal(U128 significand, int exponent) {
  std::string digits = digitsOf(significand);
  if (exponent >= 0) {
    for (int left = exponent; left > 0; left -= 20) multiplyDigits(digits, 1 << std::min(left, 20));
    return {digits, ""};
  }
  // × 2^-n = × 5^n ÷ 10^n: multiply by five n times, then place the point n digits from the right.
  const std::size_t places = static_cast<std::size_t>(-exponent);
  for (std::size_t left = places; left > 0; left -= std::min<std::size_t>(left, 8)) {
    int factor = 1;
    for (std::size_t i = 0; i < std::min<std::size_t>(left, 8); ++i) factor *= 5;
    multiplyDigits(digits, factor);
  }
  if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
  std::string fraction = digits.substr(digits.size() - places);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return {digits.substr(0, digits.size() - places), fraction};
}

// Adds one at the last digit of a digit string, with carries (999 becomes 1000).
inline void incrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The money text: 18 significant digits (halves up), then whole on the first fraction digit.
inline std::string wholeText(bool negative, const ExactDecimal& exact) {
  std::string all = exact.whole + exact.fraction;  // point after exact.whole.size() digits
  std::size_t point = exact.whole.size();
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  if (all.size() > first + 18) {
    const bool roundUp = all[first + 18] >= '5';
    all.resize(first + 18);
    if (roundUp) {
      const std::size_t before = all.size();
      incrementDigits(all);
      if (all.size() > before) ++point;  // the carry grew a digit at the front
    }
    // The digits of a large value beyond the eighteenth are zeros.
    if (all.size() < point) all.resize(point, '0');
  }
  std::string whole = all.substr(0, point);
  const char firstFraction = point < all.size() ? all[point] : '0';
  if (whole.empty()) whole = "0";
  if (firstFraction >= '5') incrementDigits(whole);
  const std::size_t nonZero = whole.find_first_not_of('0');
  whole = nonZero == std::string::npos ? "0" : whole.substr(nonZero);
  if (negative && whole != "0") whole.insert(whole.begin(), '-');
  return whole;
}

inline std::string wholeText(bool negative, U128 significand, int exponent) {
  return wholeText(negative, exactDecimal(significand, exponent));
}

inline std::string wholeText(const Ext& value) {
  if (value.isZero()) return "0";
  return wholeText(value.negative, value.significand, value.exponent);
}

// Groups of three from the right, by division rather than by inserting into a string.
inline std::string groupedModel(bool negative, std::string digits) {
  std::string grouped;
  while (digits.size() > 3) {
    grouped = "," + digits.substr(digits.size() - 3) + grouped;
    digits.resize(digits.size() - 3);
  }
  grouped = digits + grouped;
  return negative ? "-" + grouped : grouped;
}

}  // namespace ghetto::model
