#include "data/real6.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "data/exact_real_model.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {
namespace {

// The test program computes money too: set the unit up as the program's entry does.
const bool kPrecisionReady = [] {
  ensureExtendedPrecision();
  return true;
}();

using model::Ext;
using model::U128;

Real6 stored(int b0, int b1, int b2, int b3, int b4, int b5) {
  Real6 value;
  value.bytes = {static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1),
                 static_cast<std::uint8_t>(b2), static_cast<std::uint8_t>(b3),
                 static_cast<std::uint8_t>(b4), static_cast<std::uint8_t>(b5)};
  return value;
}

std::string hex(const Real6& value) {
  std::string text;
  for (auto b : value.bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::optional<Real6> tryNarrow(Extended value) {
  try {
    return narrow(value);
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kValueTooLarge);
    return std::nullopt;
  }
}

Extended interestOn(const Real6& gold) {
  return widen(gold) * 5 / 100;
}

// ---- The stored format --------------------------------------------------------------------

struct ByteCase {
  Extended value;
  Real6 bytes;
};

TEST(Real6Format, StoredExamplesWidenAndNarrowBothWays) {
  const ByteCase cases[] = {
      {0.0L, stored(0x00, 0, 0, 0, 0, 0)},
      {1.0L, stored(0x81, 0, 0, 0, 0, 0)},
      {-1.0L, stored(0x81, 0, 0, 0, 0, 0x80)},
      {100.0L, stored(0x87, 0, 0, 0, 0, 0x48)},
      {100000.0L, stored(0x91, 0, 0, 0, 0x50, 0x43)},
      {1000000.0L, stored(0x94, 0, 0, 0, 0x24, 0x74)},
      {50000000000.0L, stored(0xA4, 0x00, 0x40, 0xB7, 0x43, 0x3A)},
      {0x1p-128L, stored(0x01, 0, 0, 0, 0, 0)},                          // smallest magnitude
      {0x1p127L - 0x1p87L, stored(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},  // largest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.bytes));
    EXPECT_EQ(widen(c.bytes), c.value);
    EXPECT_EQ(hex(narrow(c.value)), hex(c.bytes));
  }
}

TEST(Real6Format, ZeroExponentReadsAsZeroAndZeroIsStoredClean) {
  const Real6 dirtyZero = stored(0x00, 0x12, 0x34, 0x56, 0x78, 0x9A);
  EXPECT_EQ(widen(dirtyZero), 0.0L);
  EXPECT_FALSE(std::signbit(widen(dirtyZero)));
  EXPECT_EQ(narrow(widen(dirtyZero)), Real6{});
  EXPECT_EQ(narrow(-0.0L), Real6{});
}

// ---- Narrowing ----------------------------------------------------------------------------

struct NarrowCase {
  const char* name;
  Extended value;
  Real6 bytes;
};

TEST(Real6Narrow, CutsTo40BitsRoundingOnTheFirstCutBitOnly) {
  const NarrowCase cases[] = {
      // 1 + 2^-40 is exactly half the last kept bit: away from zero.
      {"half rounds up", 1.0L + 0x1p-40L, stored(0x81, 0x01, 0, 0, 0, 0)},
      {"half rounds up negative", -(1.0L + 0x1p-40L), stored(0x81, 0x01, 0, 0, 0, 0x80)},
      // Just under the half: every other cut bit is ignored.
      {"below half cut", 1.0L + 0x1p-40L - 0x1p-63L, stored(0x81, 0, 0, 0, 0, 0)},
      {"odd kept bit not evened", 1.0L + 0x1p-39L + 0x1p-40L, stored(0x81, 0x02, 0, 0, 0, 0)},
      // All 40 bits set plus the half: the carry makes it 2 with the next exponent.
      {"carry into exponent", 2.0L - 0x1p-40L, stored(0x82, 0, 0, 0, 0, 0)},
      {"below range", 0x1p-129L, stored(0, 0, 0, 0, 0, 0)},
      // Rounds up to 2^-128 only after the range test: still below the range, so zero.
      {"below range despite carry", 0x1p-128L - 0x1p-170L, stored(0, 0, 0, 0, 0, 0)},
      {"negative below range", -0x1p-130L, stored(0, 0, 0, 0, 0, 0)},
      {"extended subnormal", std::numeric_limits<Extended>::denorm_min(), stored(0, 0, 0, 0, 0, 0)},
      {"largest after rounding", 0x1p127L - 0x1p86L - 0x1p70L,
       stored(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(narrow(c.value)), hex(c.bytes));
  }
}

TEST(Real6Narrow, TooLargeStopsWithError205NamingTheValue) {
  const Extended tooLarge[] = {0x1p127L,
                               -0x1p127L,
                               0x1p127L - 0x1p86L,  // rounds up to 2^127
                               0x1p200L,
                               std::numeric_limits<Extended>::infinity(),
                               -std::numeric_limits<Extended>::infinity(),
                               std::numeric_limits<Extended>::quiet_NaN()};
  for (const Extended value : tooLarge) {
    SCOPED_TRACE(static_cast<double>(value));
    try {
      narrow(value, "safeGold of player 7");
      ADD_FAILURE() << "stored";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), 205);
      EXPECT_NE(error.location().find("safeGold of player 7"), std::string::npos);
    }
  }
}

// ---- The arithmetic rule ------------------------------------------------------------------

TEST(Real6Arithmetic, InterestExamples) {
  const Real6 gold = narrow(12345);
  const Real6 interest = narrow(interestOn(gold));
  EXPECT_EQ(hex(interest), "8A 00 00 00 50 1A");                               // 617.25
  EXPECT_EQ(hex(narrow(widen(gold) + widen(interest))), "8E 00 00 00 89 4A");  // 12,962.25

  const Real6 one = narrow(1);
  const Real6 fiveHundredths = narrow(interestOn(one));
  EXPECT_EQ(hex(fiveHundredths), "7C CD CC CC CC 4C");
  EXPECT_EQ(hex(narrow(widen(one) + widen(fiveHundredths))), "81 66 66 66 66 06");

  const Real6 belowCap = narrow(49999999999);
  const Real6 credit = narrow(interestOn(belowCap));
  EXPECT_EQ(widen(credit), widen(narrow(2499999999.95L)));
  EXPECT_EQ(wholeNumberText(narrow(widen(belowCap) + widen(credit))), "52499999999");
}

TEST(Real6Arithmetic, ExtendedPrecisionIsInForce) {
  // Each of these differs under 53-bit precision or another rounding direction.
  volatile Extended one = 1;
  EXPECT_EQ(one + 0x1p-63L - one, 0x1p-63L);
  EXPECT_EQ(one + 0x1p-64L, 1.0L);
  EXPECT_EQ(one + 0x3p-64L, 1.0L + 0x1p-62L);
  volatile Extended hundred = 100;
  EXPECT_EQ(one / hundred, 0.01L);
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

TEST(Real6Model, WidenIsExactAndNarrowGivesTheBytesBack) {
  RandomMoney random(0x5EED0001);
  for (int i = 0; i < 5000; ++i) {
    const Real6 value = random.real6(1, 255, true);
    SCOPED_TRACE(hex(value));
    const Extended wide = widen(value);
    ASSERT_EQ(wide, model::toExtended(model::fromBytes(value)));
    ASSERT_EQ(hex(narrow(wide)), hex(value));
  }
}

TEST(Real6Model, NarrowOfRandomSignificandsHalvesAndCarries) {
  RandomMoney random(0x5EED0002);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t raw = random.next();
    std::uint64_t significand = random.next() | (std::uint64_t{1} << 63);
    switch (raw % 5) {
      case 0:  // exactly half of the last kept bit
        significand = (significand & ~((std::uint64_t{1} << 24) - 1)) | (std::uint64_t{1} << 23);
        break;
      case 1:  // just below the half
        significand =
            (significand & ~((std::uint64_t{1} << 24) - 1)) | ((std::uint64_t{1} << 23) - 1);
        break;
      case 2:  // all 40 kept bits set, so rounding up carries
        significand |= ~((std::uint64_t{1} << 24) - 1);
        break;
      default:
        break;
    }
    // Exponents around the whole range, its edges included.
    const int exponent = static_cast<int>((raw >> 8) % 280) - 140 - 63;
    const Ext value{((raw >> 20) & 1) != 0, significand, exponent};
    SCOPED_TRACE(testing::Message() << std::hex << significand << " * 2^" << std::dec << exponent);
    const std::optional<Real6> expected = model::narrowModel(value);
    const std::optional<Real6> actual = tryNarrow(model::toExtended(value));
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
      ASSERT_EQ(hex(*actual), hex(*expected));
    }
  }
}

TEST(Real6Model, InterestAndNewBalanceMatchTheExactModel) {
  RandomMoney random(0x5EED0003);
  for (int i = 0; i < 20000; ++i) {
    // Up to about 10^36, where five times the balance still fits in extended and in a Real6.
    const Real6 gold = random.real6(1, 248, true);
    SCOPED_TRACE(hex(gold));
    const Ext exactGold = model::fromBytes(gold);
    const Ext exactInterest = model::divide(model::multiply(exactGold, 5), 100);
    ASSERT_EQ(interestOn(gold), model::toExtended(exactInterest));
    const Real6 interest = narrow(interestOn(gold));
    ASSERT_EQ(hex(interest), hex(*model::narrowModel(exactInterest)));
    const Ext exactBalance = model::add(exactGold, model::fromBytes(interest));
    ASSERT_EQ(hex(narrow(widen(gold) + widen(interest))), hex(*model::narrowModel(exactBalance)));
  }
}

TEST(Real6Model, SumsOfStoredValuesMatchTheExactModel) {
  RandomMoney random(0x5EED0004);
  for (int i = 0; i < 20000; ++i) {
    const Real6 a = random.real6(1, 250, true);
    // Often close in size, so that cancellation, carries and the 64-bit rounding all come up.
    const int low = std::max(1, a.bytes[0] - ((i % 2) ? 30 : 100));
    const Real6 b = random.real6(low, std::min(250, a.bytes[0] + 30), true);
    SCOPED_TRACE(hex(a) + " + " + hex(b));
    const Ext exact = model::add(model::fromBytes(a), model::fromBytes(b));
    ASSERT_EQ(widen(a) + widen(b), model::toExtended(exact));
    const std::optional<Real6> expected = model::narrowModel(exact);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(hex(narrow(widen(a) + widen(b))), hex(*expected));
  }
}

// ---- Text to Real6 ------------------------------------------------------------------------

struct ParseCase {
  const char* text;
  Extended value;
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
    EXPECT_EQ(hex(real6FromText(c.text)), hex(narrow(c.value)));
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
  EXPECT_EQ(hex(real6FromText("1.7e38")), hex(narrow(1.7e38L)));
}

TEST(Real6FromText, RoundsOnceToExtendedTiesToEven) {
  // Constants the compiler rounded to the extended format.
  EXPECT_EQ(extendedFromText("0.1"), 0.1L);
  EXPECT_EQ(extendedFromText("0.05"), 0.05L);
  EXPECT_EQ(extendedFromText("3.14159265358979323846264338327950288"),
            3.14159265358979323846264338327950288L);
  EXPECT_EQ(extendedFromText("1.18973149535723176502e4932"), std::numeric_limits<Extended>::max());
  EXPECT_EQ(extendedFromText("3.36210314311209350626e-4932"), std::numeric_limits<Extended>::min());
  // 2^64 + 1 is a tie between 2^64 and 2^64 + 2: even gives 2^64; a trace more gives 2^64 + 2.
  EXPECT_EQ(extendedFromText("18446744073709551617"), 0x1p64L);
  EXPECT_EQ(extendedFromText("18446744073709551617.000000000000000000000001"), 0x1p64L + 2);
  EXPECT_EQ(extendedFromText("18446744073709551619"), 0x1p64L + 4);  // tie, odd below: up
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
  Extended value;
  const char* text;
};

TEST(Real6WholeNumberText, RoundsHalvesAwayFromZero) {
  const TextCase cases[] = {
      {0.0L, "0"},
      {2.5L, "3"},
      {0.4L, "0"},
      {0.5L, "1"},
      {617.25L, "617"},
      {1000000.5L, "1000001"},
      {999.5L, "1000"},
      {-2.5L, "-3"},
      {-0.4L, "0"},
      {-1234567.5L, "-1234568"},
      {50000000000.0L, "50000000000"},
      {0x1p-128L, "0"},
      {1099511627776.0L, "1099511627776"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wholeNumberText(narrow(c.value)), c.text);
  }
}

TEST(Real6WholeNumberText, LargeValuesKeep18SignificantDigits) {
  // 2^70 = 1,180,591,620,717,411,303,424; the largest Real6 is (2 - 2^-39) × 2^126.
  EXPECT_EQ(wholeNumberText(narrow(0x1p70L)), "1180591620717411300000");
  EXPECT_EQ(wholeNumberText(narrow(0x1p127L - 0x1p87L)), "170141183460314489000000000000000000000");
  EXPECT_EQ(wholeNumberText(narrow(-0x1p120L)), "-1329227995784915870000000000000000000");
}

TEST(Real6WholeNumberText, ExtendedValuesRoundFirstTo18Digits) {
  const TextCase cases[] = {
      // 0.49999999999999999997 has 18 significant digits 0.500000000000000000: whole 1.
      {0.5L - 0x1p-65L, "1"},
      {0.5L - 0x1p-50L, "0"},
      {0.0999999999999999999L, "0"},
      // 999999999999999999.5 and 18 nines and a half below: the carry adds a digit.
      {999999999999999999.5L, "1000000000000000000"},
      // A 19th digit of exactly 5 goes up.
      {1000000000000000005.0L, "1000000000000000010"},
      {123456789012345678.5L, "123456789012345679"},
      {-123456789012345678.5L, "-123456789012345679"},
      {0x1p64L, "18446744073709551600"},
      {std::numeric_limits<Extended>::infinity(), "inf"},
      {-std::numeric_limits<Extended>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wholeNumberText(c.value), c.text);
  }
  EXPECT_EQ(wholeNumberText(std::numeric_limits<Extended>::quiet_NaN()), "nan");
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
  EXPECT_EQ(wholeNumberText(std::numeric_limits<Extended>::max()), model::wholeText(largest));
}

}  // namespace
}  // namespace ghetto
