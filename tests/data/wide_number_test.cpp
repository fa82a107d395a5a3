/*
 * Checks WideNumber's arithmetic against results known in 128 bits: carries and borrows between
 * words, shifts, powers of five, division with remainder, and ordering. Two helpers convert
 * between UInt128 and WideNumber. They use the division, shifting and multiplyAdd under test
 * themselves, so an error in one of these can show up in several tests. The random tests have
 * fixed seeds and repeat the same inputs on each run.
 */
#include "data/wide_number.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace ghetto {
namespace {

// The value of a number below 2^127, read back by dividing it by one.
UInt128 valueOf(WideNumber number) {
  // The division leaves its remainder in its first argument, which is why the number is taken by
  // value.
  return divideToFewBits(number, WideNumber(1), 127);
}

// Built word by word from the top, as the decimal reader builds its numbers.
WideNumber numberOf(UInt128 value) {
  WideNumber number;
  for (int word = 3; word >= 0; --word) {
    number.shiftLeft(32);
    // A factor of 1 keeps what the shift has already moved up, so this only adds the next 32 bits.
    number.multiplyAdd(1, static_cast<std::uint32_t>(value >> (32 * word)));
  }
  return number;
}

TEST(WideNumber, CarriesAndBorrowsCrossWords) {
  WideNumber number = WideNumber::fromUInt64(0xFFFFFFFFFFFFFFFFull);
  number.multiplyAdd(1, 1);  // carries through both words into a third
  EXPECT_EQ(number.bitLength(), 65);
  EXPECT_EQ(valueOf(number), UInt128{1} << 64);
  number.subtract(WideNumber(1));  // borrows through both words
  EXPECT_EQ(number.bitLength(), 64);
  EXPECT_EQ(valueOf(number), UInt128{0xFFFFFFFFFFFFFFFFull});
  number.subtract(WideNumber::fromUInt64(0xFFFFFFFFFFFFFFFFull));
  EXPECT_TRUE(number.isZero());
  EXPECT_EQ(number.bitLength(), 0);
}

TEST(WideNumber, ShiftsAndPowersOfFiveMatch128BitArithmetic) {
  std::mt19937_64 random(0x31DE);
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t start = random() >> (random() % 64);
    // At most 62, so a 64-bit start stays below 2^126, within the range valueOf can read.
    const int shift = static_cast<int>(random() % 63);
    WideNumber number = WideNumber::fromUInt64(start);
    number.shiftLeft(shift);
    ASSERT_EQ(valueOf(number), UInt128{start} << shift);
    number.shiftRightOne();
    ASSERT_EQ(valueOf(number), (UInt128{start} << shift) >> 1);

    const int fives = static_cast<int>(random() % 28);  // 5^27 × 2^63 stays below 2^127
    WideNumber powered = WideNumber::fromUInt64(start >> 1);
    powered.multiplyByPowerOfFive(fives);
    UInt128 expected = start >> 1;
    for (int f = 0; f < fives; ++f) expected *= 5;
    ASSERT_EQ(valueOf(powered), expected) << "5^" << fives;
  }
}

TEST(WideNumber, DivisionLeavesTheRemainder) {
  std::mt19937_64 random(0xD1F);
  for (int i = 0; i < 2000; ++i) {
    // The low bit is set so that the denominator is not zero.
    const UInt128 denominatorValue = (random() >> (random() % 63)) | 1;
    const std::uint64_t quotientValue = random() >> (random() % 64);
    const UInt128 remainderValue = (UInt128{random()} << 32 | random() >> 32) % denominatorValue;
    // The remainder is below the denominator d, so the sum is below d × 2^64 and fits in 128 bits,
    // and the quotient is unique.
    const UInt128 numeratorValue = denominatorValue * quotientValue + remainderValue;
    WideNumber numerator = numberOf(numeratorValue);
    const WideNumber denominator = numberOf(denominatorValue);
    ASSERT_EQ(divideToFewBits(numerator, denominator, 64), quotientValue);
    ASSERT_EQ(valueOf(numerator), remainderValue);
  }
}

TEST(WideNumber, ComparesByValue) {
  const WideNumber small = WideNumber::fromUInt64(0xFFFFFFFFull);
  WideNumber large(1);
  large.shiftLeft(32);
  EXPECT_TRUE(lessThan(small, large));
  EXPECT_FALSE(lessThan(large, small));
  EXPECT_FALSE(lessThan(large, large));
  EXPECT_TRUE(lessThan(WideNumber(), small));
}

}  // namespace
}  // namespace ghetto
