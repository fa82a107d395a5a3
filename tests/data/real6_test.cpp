/*
 * Tests the six-byte Real6 money format and the rule for computing with it: widen the stored
 * values to Extended, calculate there, and narrow the result back to six bytes. Hand-picked byte
 * patterns fix the format, its rounding and its limits. The Real6Model tests then run thousands of
 * random values through the same steps and through the exact integer model, and compare bit for
 * bit. The random generators have fixed seeds, so a failure repeats on the next run.
 */
#include "data/real6.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "data/exact_real_model.hpp"
#include "data/extended_text.hpp"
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

// Turns the refusal of a value that is too large into an empty result, so that it can be compared
// with the model's optional. A RuntimeError with another code still fails the test.
std::optional<Real6> tryNarrow(Extended value) {
  try {
    return narrow(value);
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), error_code::kValueTooLarge);
    return std::nullopt;
  }
}

// Multiplies before it divides, both in Extended, so rounding to six bytes happens only when the
// caller narrows. The model test repeats the same two steps in the same order; dividing first
// could round differently.
Extended interestOn(const Real6& gold) {
  return widen(gold) * 5 / 100;
}

// ---- The stored format --------------------------------------------------------------------

struct ByteCase {
  long double value;
  Real6 bytes;
};

// The first byte is the exponent plus 129, zero meaning the value 0; the other five hold the
// fraction, lowest byte first, with the sign in the top bit of the last. For 100 = 1.5625 * 2^6
// the exponent byte is 6 + 129 = 0x87, and 0.5625 * 128 = 72 gives the 0x48. These values fit a
// 53-bit double too, so no skip is needed here.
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
    EXPECT_EQ(widen(c.bytes), ext(c.value));
    EXPECT_EQ(hex(narrow(ext(c.value))), hex(c.bytes));
  }
}

TEST(Real6Format, ZeroExponentReadsAsZeroAndZeroIsStoredClean) {
  // The last byte, 0x9A, has the sign bit set, yet the value must read as plain zero and not as a
  // negative one.
  const Real6 dirtyZero = stored(0x00, 0x12, 0x34, 0x56, 0x78, 0x9A);
  EXPECT_EQ(widen(dirtyZero), Extended(0));
  EXPECT_FALSE(partsOf(widen(dirtyZero)).negative);
  EXPECT_EQ(narrow(widen(dirtyZero)), Real6{});
  // Negative zero loses its sign, since the format stores zero as six zero bytes.
  EXPECT_EQ(narrow(ext(-0.0L)), Real6{});
}

// ---- Narrowing ----------------------------------------------------------------------------

struct NarrowCase {
  const char* name;
  long double value;
  Real6 bytes;
};

TEST(Real6Narrow, CutsTo40BitsRoundingOnTheFirstCutBitOnly) {
  // Literals such as 1 + 2^-40 - 2^-63 need a 64-bit significand; in a shorter long double they
  // would round before narrow sees them.
  if (!model::kLongDoubleHoldsExtended) GTEST_SKIP() << model::kNoExtendedLiterals;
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
      {"extended subnormal", 0x1p-16445L, stored(0, 0, 0, 0, 0, 0)},
      {"largest after rounding", 0x1p127L - 0x1p86L - 0x1p70L,
       stored(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(narrow(ext(c.value))), hex(c.bytes));
  }
}

// The largest stored value is 2^127 - 2^87, and its last kept bit is worth 2^87. Adding half of
// that, 2^86, rounds up to 2^127 and is refused, while anything less is cut back to the largest.
// Infinities and NaN end in the same error.
TEST(Real6Narrow, TooLargeStopsWithError205NamingTheValue) {
  const long double tooLarge[] = {0x1p127L,
                                  -0x1p127L,
                                  0x1p127L - 0x1p86L,  // rounds up to 2^127
                                  0x1p200L,
                                  std::numeric_limits<long double>::infinity(),
                                  -std::numeric_limits<long double>::infinity(),
                                  std::numeric_limits<long double>::quiet_NaN()};
  for (const long double value : tooLarge) {
    SCOPED_TRACE(static_cast<double>(value));
    try {
      narrow(ext(value), "safeGold of player 7");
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
  // 0.05 is 1.6 * 2^-5, so the exponent byte is 129 - 5 = 0x7C. The repeating CC pattern of 0.6 is
  // cut above its half, which turns the lowest byte into CD.
  EXPECT_EQ(hex(fiveHundredths), "7C CD CC CC CC 4C");
  EXPECT_EQ(hex(narrow(widen(one) + widen(fiveHundredths))), "81 66 66 66 66 06");

  const Real6 belowCap = real6FromText("49999999999");
  const Real6 credit = narrow(interestOn(belowCap));
  EXPECT_EQ(widen(credit), widen(real6FromText("2499999999.95")));
  // The sum is stored as 52499999998.9375, because at this size the last of the 40 bits is worth
  // 1/16; the text rounds it to a whole number.
  EXPECT_EQ(wholeNumberText(narrow(widen(belowCap) + widen(credit))), "52499999999");
}

TEST(Real6Model, WidenIsExactAndNarrowGivesTheBytesBack) {
  RandomMoney random(0x5EED0001);
  for (int i = 0; i < 5000; ++i) {
    // Exponent bytes start at 1: a zero exponent reads as 0 whatever the other bytes hold, so such
    // bytes would not come back.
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
    // Setting the top bit keeps the 64-bit significand normalized. Narrowing keeps its upper 40
    // bits and drops the lower 24, so bit 23 is the half that decides the rounding.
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
        // The low 24 bits stay random, so the carry happens when bit 23 is among those set.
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
    // Both must agree on refusing before the bytes are compared, as an empty optional has none.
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
    // Adds the interest as read back from its six bytes, not the longer quotient, because the
    // balance is built from the stored interest.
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
    // An exponent byte of 250 means less than 2^122, so two such values add up to less than 2^123
    // and always fit.
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(hex(narrow(widen(a) + widen(b))), hex(*expected));
  }
}

}  // namespace
}  // namespace ghetto
