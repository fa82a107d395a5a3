/*
 * Checks the decimal and thousands-separated texts of integers and of six-byte money values. Fixed
 * tables pin the edges, and random values are compared with a second way of getting the same
 * answer: division into groups for integers, a decimal model for money. The random generators have
 * fixed seeds, so a failure comes back on the next run.
 */
#include "text/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "data/exact_real_model.hpp"
#include "data/extended_text.hpp"
#include "data/money_samples.hpp"

namespace ghetto {
namespace {

struct IntCase {
  std::int32_t value;
  const char* grouped;
  const char* plain;
};

TEST(NumberText, IntegersPlainAndGrouped) {
  const IntCase cases[] = {
      {0, "0", "0"},
      {7, "7", "7"},
      {-7, "-7", "-7"},
      {999, "999", "999"},
      {-999, "-999", "-999"},
      {1000, "1,000", "1000"},
      {-1000, "-1,000", "-1000"},
      {123456, "123,456", "123456"},
      {1234567, "1,234,567", "1234567"},
      {-1234, "-1,234", "-1234"},
      {-123456, "-123,456", "-123456"},
      {100000000, "100,000,000", "100000000"},
      {2147483647, "2,147,483,647", "2147483647"},
      {-2147483647 - 1, "-2,147,483,648", "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(groupedIntText(c.value), c.grouped);
    EXPECT_EQ(decimalText(c.value), c.plain);
  }
}

// Builds the grouped text from groups of three taken off by division, not by string insertion.
std::string groupedByDivision(std::int32_t value) {
  const bool negative = value < 0;
  // The subtraction is done unsigned because the smallest value has no positive counterpart in 32
  // bits; -2147483648 gives the magnitude 2147483648.
  std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::string text;
  // Groups come off from the right with their leading zeros: 1234567 gives ",567", then
  // ",234,567", and the 1 left over goes in front. Zero skips the loop and becomes "0".
  while (magnitude >= 1000) {
    const unsigned group = magnitude % 1000;
    text = std::string(",") + static_cast<char>('0' + group / 100) +
           static_cast<char>('0' + group / 10 % 10) + static_cast<char>('0' + group % 10) + text;
    magnitude /= 1000;
  }
  text = std::to_string(magnitude) + text;
  return negative ? "-" + text : text;
}

TEST(NumberText, GroupsEveryWidthOfInteger) {
  // Each power of ten and its neighbours, both signs, then random values.
  std::int64_t power = 1;
  // The arithmetic is in 64 bits because the last round, with power at 1,000,000,000, also forms
  // 9,000,000,001.
  for (int digits = 1; digits <= 10; ++digits, power *= 10) {
    for (std::int64_t near : {power - 1, power, power + 1, 2 * power, 9 * power + 1}) {
      // Checking the upper end is enough: the negative of a value that fits also fits.
      if (near > std::numeric_limits<std::int32_t>::max()) continue;
      for (std::int64_t value : {near, -near}) {
        const auto v = static_cast<std::int32_t>(value);
        ASSERT_EQ(groupedIntText(v), groupedByDivision(v)) << v;
        ASSERT_EQ(decimalText(v), std::to_string(value)) << v;
      }
    }
  }
  std::mt19937 random(0x5EED0101);
  for (int i = 0; i < 20000; ++i) {
    // A shift by 0 to 31 bits spreads the values over short and long numbers; an unshifted draw
    // with its top bit set gives a negative one.
    const auto v = static_cast<std::int32_t>(random() >> (random() % 32));
    ASSERT_EQ(groupedIntText(v), groupedByDivision(v)) << v;
  }
}

// The grouping works on text, so its length is not bound to an integer type. The sign is not
// counted as a digit: "-123" stays whole.
TEST(NumberText, SeparatorNeverFirstLastOrAfterTheSign) {
  EXPECT_EQ(groupThousands("-123"), "-123");
  EXPECT_EQ(groupThousands("-1234"), "-1,234");
  EXPECT_EQ(groupThousands("123456"), "123,456");
  EXPECT_EQ(groupThousands("-123456789012345678900000"), "-123,456,789,012,345,678,900,000");
}

struct MoneyCase {
  long double value;
  const char* text;
};

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, and -0.4 gives 0 without a sign.
// Very large values end in zeros: 2 to the power 70 ends in 303,424 but is shown with 300,000.
TEST(NumberText, MoneyRoundedWholeWithSeparators) {
  const MoneyCase cases[] = {
      {0.0L, "0"},
      {2.5L, "3"},
      {999.4L, "999"},
      {999.5L, "1,000"},
      {1234567.5L, "1,234,568"},
      {50000000000.0L, "50,000,000,000"},
      {-2.5L, "-3"},
      {-999.5L, "-1,000"},
      {-0.4L, "0"},
      {0.05L, "0"},
      {1050.0L, "1,050"},
      {617.25L, "617"},
      {12962.25L, "12,962"},
      {0x1p70L, "1,180,591,620,717,411,300,000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(groupedMoneyText(narrow(money_samples::ext(c.value))), c.text);
  }
}

TEST(NumberText, MoneyTextOfRandomStoredValuesMatchesTheDecimalModel) {
  std::mt19937_64 random(0x5EED0102);
  for (int i = 0; i < 20000; ++i) {
    Real6 value;
    const std::uint64_t raw = random();
    // 118 plus 0 to 137 covers 118 to 255, so the first byte is never zero.
    value.bytes[0] = static_cast<std::uint8_t>(118 + raw % 138);  // about 0.04 up to the top
    for (int b = 1; b <= 5; ++b) value.bytes[b] = static_cast<std::uint8_t>(raw >> (8 * b));
    if ((raw >> 50) & 1) value.bytes[1] = value.bytes[2] = 0;  // halves and whole numbers
    const model::Ext exact = model::fromBytes(value);
    const std::string whole = model::wholeText(exact);
    // The model takes the sign apart from the digits, so a leading minus is cut off before
    // grouping.
    const bool negative = whole[0] == '-';
    const std::string expected = model::groupedModel(negative, negative ? whole.substr(1) : whole);
    ASSERT_EQ(groupedMoneyText(value), expected) << whole;
    // This ties the money text to its two parts: the whole number first, then the separators.
    ASSERT_EQ(groupedMoneyText(value), groupThousands(wholeNumberText(value)));
  }
}

}  // namespace
}  // namespace ghetto
