#include <array>
#include <cstdint>
#include <string>

#include "data/extended_text.hpp"
#include "data/wide_number.hpp"

namespace ghetto {

namespace {

constexpr std::uint64_t kTenTo17 = 100'000'000'000'000'000ull;
constexpr std::uint64_t kTenTo18 = 1'000'000'000'000'000'000ull;

template <std::uint64_t kBase, std::size_t kCount>
constexpr std::array<std::uint64_t, kCount> powersOf() {
  std::array<std::uint64_t, kCount> powers{};
  std::uint64_t power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= kBase;
  }
  return powers;
}

constexpr std::array<std::uint64_t, 28> kPowersOfFive = powersOf<5, 28>();
constexpr std::array<std::uint64_t, 19> kPowersOfTen = powersOf<10, 19>();

// floor(power × log10 2), exact for every power the extended format has.
int floorLog10OfPowerOfTwo(int power) {
  return static_cast<int>((static_cast<long long>(power) * 1292913986LL) >> 32);
}

// significand × 2^exponent × 10^decimalShift rounded to a whole number, halves up, when the value
// is below 2^128 and the result has about 18 digits: 128-bit arithmetic is exact there.
std::uint64_t scaleRoundSmall(std::uint64_t significand, int exponent, int decimalShift) {
  UInt128 scaled = 0;
  UInt128 divisor = 1;
  if (decimalShift >= 0) {
    scaled = UInt128{significand} * kPowersOfFive[static_cast<std::size_t>(decimalShift)];
    const int shift = exponent + decimalShift;
    if (shift >= 0) return static_cast<std::uint64_t>(scaled << shift);
    divisor = UInt128{1} << -shift;
  } else {
    const int fives = -decimalShift;
    const int shift = exponent - fives;
    divisor = kPowersOfFive[static_cast<std::size_t>(fives)];
    if (shift >= 0) {
      scaled = UInt128{significand} << shift;
    } else {
      scaled = significand;
      divisor <<= -shift;
    }
  }
  const UInt128 quotient = scaled / divisor;
  const UInt128 remainder = scaled % divisor;
  return static_cast<std::uint64_t>(quotient + (remainder >= divisor - remainder ? 1 : 0));
}

// The same for any larger extended value, with multi-word integers: value / 10^-decimalShift.
std::uint64_t scaleRoundLarge(std::uint64_t significand, int exponent, int decimalShift) {
  WideNumber numerator = WideNumber::fromUInt64(significand);
  numerator.shiftLeft(exponent);
  WideNumber denominator(1);
  denominator.multiplyByPowerOfFive(-decimalShift);
  denominator.shiftLeft(-decimalShift);
  const UInt128 quotient = divideToFewBits(numerator, denominator, 70);
  numerator.shiftLeft(1);
  return static_cast<std::uint64_t>(quotient + (lessThan(numerator, denominator) ? 0 : 1));
}

// A positive finite value to 18 significant digits: value ≈ digits × 10^exponent with
// 10^17 <= digits < 10^18.
struct Decimal18 {
  std::uint64_t digits;
  int exponent;
};

Decimal18 toDecimal18(std::uint64_t significand, int exponent) {
  const int topBit = exponent + 63;
  const bool small = topBit < 128;
  int leading = floorLog10OfPowerOfTwo(topBit);  // the leading digit's place, or one below it
  for (;;) {
    const int shift = 17 - leading;
    const std::uint64_t digits = small ? scaleRoundSmall(significand, exponent, shift)
                                       : scaleRoundLarge(significand, exponent, shift);
    if (digits < kTenTo18) return {digits, leading - 17};
    ++leading;
  }
}

// The whole number of a finite magnitude with its top significand bit set.
std::string wholeDigits(std::uint64_t significand, int exponent) {
  // Below 0.1 (top bit below 2^-4, or 2^-4 times less than 1.6): 18 digits never reach the half.
  if (exponent + 63 < -4 || (exponent + 63 == -4 && significand < 0xCCCCCCCCCCCCCCCDull)) {
    return "0";
  }
  const Decimal18 decimal = toDecimal18(significand, exponent);
  if (decimal.exponent >= 0) {
    return std::to_string(decimal.digits) +
           std::string(static_cast<std::size_t>(decimal.exponent), '0');
  }
  const std::size_t fractionDigits = static_cast<std::size_t>(-decimal.exponent);  // 1 to 18
  std::uint64_t whole = 0;
  std::uint64_t firstFractionDigit = 0;
  if (fractionDigits < 18) {
    whole = decimal.digits / kPowersOfTen[fractionDigits];
    firstFractionDigit = decimal.digits / kPowersOfTen[fractionDigits - 1] % 10;
  } else {
    firstFractionDigit = decimal.digits / kTenTo17;
  }
  if (firstFractionDigit >= 5) ++whole;
  return std::to_string(whole);
}

}  // namespace

std::string wholeNumberText(const ExtendedParts& value) {
  switch (value.kind) {
    case ExtendedParts::Kind::kNotANumber:
      return "nan";
    case ExtendedParts::Kind::kInfinity:
      return value.negative ? "-inf" : "inf";
    case ExtendedParts::Kind::kZero:
      return "0";
    case ExtendedParts::Kind::kFinite:
      break;
  }
  if (value.significand == 0) return "0";
  int topBit = 63;
  while (!((value.significand >> topBit) & 1u)) --topBit;
  std::string digits =
      wholeDigits(value.significand << (63 - topBit), value.exponent - (63 - topBit));
  if (value.negative && digits != "0") digits.insert(digits.begin(), '-');
  return digits;
}

std::string wholeNumberText(Extended value) {
  return wholeNumberText(partsOf(value));
}

std::string wholeNumberText(const Real6& value) {
  return wholeNumberText(partsOf(value));
}

}  // namespace ghetto
