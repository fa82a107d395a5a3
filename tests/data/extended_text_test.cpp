#include "data/extended_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "data/exact_real_model.hpp"
#include "data/money_samples.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

using model::Ext;
using model::U128;
using money_samples::ext;
using money_samples::hex;
using money_samples::RandomMoney;
using money_samples::stored;

// ---- Text to Real6 ------------------------------------------------------------------------

struct ParseCase {
  const char* text;
  long double value;
};

TEST(Real6FromText, GrammarAndValues) {
  const ParseCase cases[] = {
      {"   12.5", 12.5L},
      {"12.5", 12.5L},
      {"1e3", 1000.0L},
      {"1E+3", 1000.0L},
      {"-2.5e-1", -0.25L},
      {"+7", 7.0L},
      {"5.", 5.0L},
      {".5", 0.5L},
      {"0007.2500", 7.25L},
      {"50000000000", 50000000000.0L},
      {"1e-50", 0.0L},  // valid, but below a Real6's range
      {"0.000", 0.0L},
      // Not wholly a number: 0.
      {"12.5 ", 0.0L},
      {"1,000", 0.0L},
      {"", 0.0L},
      {"   ", 0.0L},
      {"\t12", 0.0L},
      {".", 0.0L},
      {"-", 0.0L},
      {"e3", 0.0L},
      {"1e", 0.0L},
      {"1e+", 0.0L},
      {"1.2.3", 0.0L},
      {"--1", 0.0L},
      {"1 000", 0.0L},
      {"12abc", 0.0L},
      {"0x10", 0.0L},
      // Beyond the extended format: 0.
      {"1e5000", 0.0L},
      {"-1.19e4932", 0.0L},
      {"1e99999999999999999999", 0.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(hex(real6FromText(c.text)), hex(narrow(ext(c.value))));
  }
  EXPECT_EQ(hex(real6FromText("50000000000")), "A4 00 40 B7 43 3A");
}

TEST(Real6FromText, ValidButTooLargeForReal6StopsWith205) {
  // 2^127, and the largest extended value: valid texts, but a Real6 cannot hold them.
  for (const char* text : {"170141183460469231731687303715884105728", "1.1897e4932", "-2e38"}) {
    SCOPED_TRACE(text);
    try {
      real6FromText(text, "boss mark");
      ADD_FAILURE() << "stored";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), 205);
      EXPECT_NE(error.location().find("boss mark"), std::string::npos);
    }
  }
  EXPECT_EQ(hex(real6FromText("1.7e38")), hex(narrow(ext(1.7e38L))));
}

TEST(Real6FromText, RoundsOnceToExtendedTiesToEven) {
  if (!model::kLongDoubleHoldsExtended) GTEST_SKIP() << model::kNoExtendedLiterals;
  // The nearest extended values, written out bit by bit.
  EXPECT_EQ(extendedFromText("0.1"), ext(0xCCCCCCCCCCCCCCCDp-67L));
  EXPECT_EQ(extendedFromText("0.05"), ext(0xCCCCCCCCCCCCCCCDp-68L));
  EXPECT_EQ(extendedFromText("3.14159265358979323846264338327950288"),
            ext(0xC90FDAA22168C235p-62L));
  // The largest and the smallest normal value.
  EXPECT_EQ(extendedFromText("1.18973149535723176502e4932"), ext(0xFFFFFFFFFFFFFFFFp16320L));
  EXPECT_EQ(extendedFromText("3.36210314311209350626e-4932"), ext(0x1p-16382L));
  // 2^64 + 1 is a tie between 2^64 and 2^64 + 2: even gives 2^64; a trace more gives 2^64 + 2.
  EXPECT_EQ(extendedFromText("18446744073709551617"), ext(0x1p64L));
  EXPECT_EQ(extendedFromText("18446744073709551617.000000000000000000000001"), ext(0x1p64L + 2));
  EXPECT_EQ(extendedFromText("18446744073709551619"), ext(0x1p64L + 4));  // tie, odd below: up
}

// Exact decimal texts of random binary values, ties and near-ties among them.
TEST(Real6FromText, RandomExactTextsRoundLikeTheModel) {
  RandomMoney random(0x5EED0005);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t raw = random.next();
    U128 significand = (U128{random.next()} << 64) | random.next();
    const int kind = static_cast<int>(raw % 4);
    if (kind == 0) {
      significand >>= 64 + raw % 64;  // short: exact in extended
    } else if (kind == 1) {
      significand = (significand >> 63) | 1;  // 65 bits, odd: a tie
    } else if (kind == 2) {
      const U128 tie = ((significand >> 63) | 1) << 20;
      significand = (raw >> 9) & 1 ? tie + 1 : tie - 1;  // a hair off the tie
    } else {
      significand >>= raw % 40;
    }
    if (significand == 0) significand = 1;
    const int exponent = static_cast<int>((raw >> 16) % 401) - 250;
    const model::ExactDecimal exact = model::exactDecimal(significand, exponent);
    std::string text = exact.whole + (exact.fraction.empty() ? "" : "." + exact.fraction);
    if ((raw >> 30) % 3 == 0) {
      // The same value written with an exponent: all digits, point moved to the end.
      text = exact.whole + exact.fraction + "e-" + std::to_string(exact.fraction.size());
    }
    const bool negative = (raw >> 40) & 1;
    if (negative) text = "-" + text;
    SCOPED_TRACE(text);
    const Ext expected = model::roundTo64(negative, significand, exponent);
    ASSERT_EQ(extendedFromText(text), model::toExtended(expected));
  }
}

// ---- Whole-number text --------------------------------------------------------------------

struct TextCase {
  long double value;
  const char* text;
};

TEST(Real6WholeNumberText, RoundsHalvesAwayFromZero) {
  const TextCase cases[] = {
      {0.0L, "0"},
      {2.5L, "3"},
      {0xCCCCCCCCCCCCCCCDp-65L, "0"},
      {0.5L, "1"},
      {617.25L, "617"},
      {1000000.5L, "1000001"},
      {999.5L, "1000"},
      {-2.5L, "-3"},
      {-0xCCCCCCCCCCCCCCCDp-65L, "0"},
      {-1234567.5L, "-1234568"},
      {50000000000.0L, "50000000000"},
      {0x1p-128L, "0"},
      {1099511627776.0L, "1099511627776"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wholeNumberText(narrow(ext(c.value))), c.text);
  }
}

TEST(Real6WholeNumberText, LargeValuesKeep18SignificantDigits) {
  // 2^70 = 1,180,591,620,717,411,303,424; the largest Real6 is (2 - 2^-39) × 2^126.
  EXPECT_EQ(wholeNumberText(narrow(ext(0x1p70L))), "1180591620717411300000");
  EXPECT_EQ(wholeNumberText(narrow(ext(0x1p127L - 0x1p87L))),
            "170141183460314489000000000000000000000");
  EXPECT_EQ(wholeNumberText(narrow(ext(-0x1p120L))), "-1329227995784915870000000000000000000");
}

TEST(Real6WholeNumberText, ExtendedValuesRoundFirstTo18Digits) {
  if (!model::kLongDoubleHoldsExtended) GTEST_SKIP() << model::kNoExtendedLiterals;
  const TextCase cases[] = {
      // 0.49999999999999999997 has 18 significant digits 0.500000000000000000: whole 1.
      {0.5L - 0x1p-65L, "1"},
      {0.5L - 0x1p-50L, "0"},
      {0xCCCCCCCCCCCCCCBEp-67L, "0"},  // 0.0999999999999999999,
      // 999999999999999999.5 and 18 nines and a half below: the carry adds a digit.
      {999999999999999999.5L, "1000000000000000000"},
      // A 19th digit of exactly 5 goes up.
      {1000000000000000005.0L, "1000000000000000010"},
      {123456789012345678.5L, "123456789012345679"},
      {-123456789012345678.5L, "-123456789012345679"},
      {0x1p64L, "18446744073709551600"},
      {std::numeric_limits<long double>::infinity(), "inf"},
      {-std::numeric_limits<long double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wholeNumberText(ext(c.value)), c.text);
  }
  EXPECT_EQ(wholeNumberText(ext(std::numeric_limits<long double>::quiet_NaN())), "nan");
}

TEST(Real6Model, WholeNumberTextOfStoredValuesMatchesTheDecimalModel) {
  RandomMoney random(0x5EED0006);
  for (int i = 0; i < 20000; ++i) {
    // From below 0.1 to the top of the range.
    const Real6 value = random.real6(118, 255, true);
    SCOPED_TRACE(hex(value));
    ASSERT_EQ(wholeNumberText(value), model::wholeText(model::fromBytes(value)));
  }
}

TEST(Real6Model, WholeNumberTextOfExtendedValuesMatchesTheDecimalModel) {
  RandomMoney random(0x5EED0007);
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t raw = random.next();
    std::uint64_t significand = random.next() | (std::uint64_t{1} << 63);
    int exponent = static_cast<int>(raw % 200) - 130;                   // about 10^-21 to 10^40
    if (raw % 97 == 0) exponent = static_cast<int>((raw >> 8) % 1200);  // far beyond
    if ((raw >> 20) % 5 == 0) {
      // A 19-digit whole number ending in 5, or an 18-digit one and a half: the halves of the
      // 18-digit step.
      const std::uint64_t digits18 = 100000000000000000ull + (raw >> 8) % 900000000000000000ull;
      significand = digits18 * 10 + 5;
      exponent = 0;
      if ((raw >> 30) & 1) {
        significand = digits18 * 2 + 1;
        exponent = -1;
      }
    }
    const Ext value = model::roundTo64((raw >> 40) & 1, significand, exponent);
    SCOPED_TRACE(testing::Message()
                 << std::hex << value.significand << " * 2^" << std::dec << value.exponent);
    ASSERT_EQ(wholeNumberText(model::toExtended(value)), model::wholeText(value));
  }
  const Ext largest{false, ~std::uint64_t{0}, 16383 - 63};
  if (model::kLongDoubleHoldsExtended) {
    EXPECT_EQ(wholeNumberText(ext(0xFFFFFFFFFFFFFFFFp16320L)), model::wholeText(largest));
  }
}

}  // namespace
}  // namespace ghetto
