/*
 * Feeds the same operands to the software extended type, the x87 unit and MPFR, and fails when
 * their results differ. Cases are fixed edge values and literals plus draws from RandomExtended,
 * whose constant seeds make a run repeatable. The tests assert inside a helper or local lambda. A
 * fatal assertion there leaves just that function, so the random loops ask HasFatalFailure in
 * order to end at a mismatch. The suite setup must put the unit at extended precision before the
 * first hardware result is computed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "data/extended_hardware.hpp"
#include "oracle/extended_oracles.hpp"
#include "oracle/extended_samples.hpp"
#include "platform/extended_precision.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto::oracle {
namespace {

class ExtendedOracleTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once before a suite's first test. ExtendedOperationTest inherits it, so
  // the parameterized suite gets the precision setup too.
  static void SetUpTestSuite() { ensureExtendedPrecision(); }

  // Counts the cases on which all three agree, for the summary line.
  void agreed(const char* what, long cases) {
    std::printf("[ oracles  ] %s: %ld cases agree\n", what, cases);
  }
};

struct OperationCase {
  Operation operation;
  const char* name;
  // GoogleTest finds this function by argument-dependent lookup and prints the name for a
  // parameter instead of its raw bytes.
  friend void PrintTo(const OperationCase& c, std::ostream* out) { *out << c.name; }
};

class ExtendedOperationTest : public ExtendedOracleTest,
                              public ::testing::WithParamInterface<OperationCase> {};

// Bits equality treats two not-a-numbers as equal whatever their sign or payload, so the first
// assertion checks only their kind. The function has to return void, because a failing ASSERT
// macro returns without a value.
void expectSameResult(Operation operation, const Bits& a, const Bits& b) {
  const Bits bySoftware = softResult(operation, a, b);
  const Bits byUnit = hardwareResult(operation, a, b);
  const Bits byMpfr = mpfrResult(operation, a, b);
  ASSERT_TRUE(bySoftware == byUnit && byUnit == byMpfr)
      << describe(a) << " and " << describe(b) << ": software " << describe(bySoftware) << ", unit "
      << describe(byUnit) << ", MPFR " << describe(byMpfr);
  // The unit's default not-a-number, bit for bit, for an invalid operation on numbers.
  if (!a.isNotANumber() && !b.isNotANumber() && byUnit.isNotANumber()) {
    // Comparing the printed fields also covers sign and payload, which Bits equality skips.
    // Infinity minus infinity or 0 / 0 gets here; an operand that already is a not-a-number does
    // not.
    ASSERT_EQ(describe(bySoftware), describe(byUnit));
  }
}

TEST_P(ExtendedOperationTest, EveryPairOfEdgesAndRandomOperandsGivesTheSameBits) {
  const Operation operation = GetParam().operation;
  long cases = 0;
  const std::vector<Bits> edges = edgeValues();
  // Both orders of a pair are run, since subtraction and division do not commute. The 55 edge
  // values give 3,025 pairs, and a mismatch here does not end the loops, so further bad pairs are
  // reported as well.
  for (const Bits& a : edges) {
    for (const Bits& b : edges) {
      expectSameResult(operation, a, b);
      ++cases;
    }
  }
  // Adding the operation's number gives each of the four operations its own random sequence.
  RandomExtended random(0x0AC1E + static_cast<int>(operation));
  for (int i = 0; i < 400000; ++i) {
    const Bits a = random.value();
    // The partner is drawn with a in view: about half the time its exponent is moved to within 70
    // of a's, so the two significands overlap or just miss each other.
    const Bits b = random.partner(a);
    expectSameResult(operation, a, b);
    if (HasFatalFailure()) return;
    ++cases;
  }
  agreed(GetParam().name, cases);
}

INSTANTIATE_TEST_SUITE_P(Operations, ExtendedOperationTest,
                         ::testing::Values(OperationCase{Operation::kAdd, "add"},
                                           OperationCase{Operation::kSubtract, "subtract"},
                                           OperationCase{Operation::kMultiply, "multiply"},
                                           OperationCase{Operation::kDivide, "divide"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtendedOracleTest, ComparisonsOrderAsNumbers) {
  long cases = 0;
  // compareOf yields nothing for unordered operands and 2 when the six relations contradict each
  // other. MPFR's side can only be -1, 0, 1 or nothing, so a 2 always fails here. The edge pairs
  // include +0 with -0, which must compare equal although their bits differ.
  const auto check = [&](const Bits& a, const Bits& b) {
    const auto bySoftware = compareOf(soft(a), soft(b));
    const auto byUnit = compareOf(hardware(a), hardware(b));
    const auto byMpfr = mpfrCompare(a, b);
    ASSERT_TRUE(bySoftware == byUnit && byUnit == byMpfr) << describe(a) << " vs " << describe(b);
    ++cases;
  };
  const std::vector<Bits> edges = edgeValues();
  for (const Bits& a : edges) {
    for (const Bits& b : edges) check(a, b);
  }
  RandomExtended random(0xC0);
  for (int i = 0; i < 200000 && !HasFatalFailure(); ++i) {
    const Bits a = random.value();
    // Equal values and neighbours as well as far ones.
    Bits b = random.partner(a);
    if (i % 4 == 0) b = a;
    // The next value up, when it has the same exponent field.
    const std::uint64_t limit =
        (a.signExponent & 0x7FFF) == 0 ? (std::uint64_t{1} << 63) - 1 : ~0ull;
    // Under exponent field 0 the limit is 2^63 - 1, because one more would set the top bit that a
    // subnormal leaves clear. Otherwise it is all ones, which would wrap to 0. For a negative a
    // the step leads away from zero, so b is then the lesser number.
    if (i % 4 == 1 && a.significand < limit) {
      b = a;
      ++b.significand;
    }
    check(a, b);
  }
  agreed("compare", cases);
}

TEST_F(ExtendedOracleTest, WholeNumbersWidenExactly) {
  long cases = 0;
  const auto check = [&](std::int32_t value) {
    const Bits bySoftware = bitsOf(SoftExtended(value));
    const Bits byUnit = bitsOf(static_cast<long double>(value));
    ASSERT_TRUE(bySoftware == byUnit && byUnit == mpfrFromInteger(value)) << value;
    ++cases;
  };
  // INT32_MIN matters because its magnitude, 2^31, does not fit a signed 32-bit integer, so a
  // conversion that negates first would overflow.
  for (std::int32_t value :
       {0, 1, -1, 5, 100, 100000, 250000, 500000, 1000000, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
    check(value);
  }
  RandomExtended random(0x132);
  for (int i = 0; i < 100000 && !HasFatalFailure(); ++i) {
    // A shift of 32 to 63 leaves 32 down to 1 bits, so small numbers turn up as often as large
    // ones. Only the shift by exactly 32 can set the sign bit and give a negative value.
    check(static_cast<std::int32_t>(random.next() >> (32 + random.next() % 32)));
  }
  agreed("widen 32-bit integer", cases);
}

// A six-byte real: a random exponent byte and fraction, the sign in the top bit.
Real6 randomReal6(RandomExtended& random) {
  // One draw supplies everything: bits 0 to 47 fill the six bytes, and separate higher bits decide
  // the two adjustments below, so those choices do not depend on the value's own bits.
  const std::uint64_t raw = random.next();
  Real6 value;
  for (std::size_t i = 0; i < 6; ++i) value.bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
  if ((raw >> 48) % 4 == 0) value.bytes[1] = value.bytes[2] = 0;  // short fractions: halves
  // Exponent bytes 0xA0 to 0xA7 are 160 to 167; less the bias of 129 that is 2^31 up to just under
  // 2^39, a span that holds the gold cap of 50,000,000,000.
  if ((raw >> 50) % 8 == 0) value.bytes[0] = static_cast<std::uint8_t>(0xA0 + (raw >> 53) % 8);
  return value;
}

TEST_F(ExtendedOracleTest, StoredValuesWidenExactly) {
  long cases = 0;
  RandomExtended random(0x6);
  for (int i = 0; i < 200000 && !HasFatalFailure(); ++i) {
    const Real6 value = randomReal6(random);
    const Bits bySoftware = bitsOf(SoftExtended::fromParts(partsOf(value)));
    // The volatile variable forces a store and a load, so the unit's value is compared as it
    // stands in memory.
    volatile long double unit = longDoubleFromParts(partsOf(value));
    const Bits byUnit = bitsOf(static_cast<long double>(unit));
    // An exponent byte of 0 means zero whatever the other bytes hold, even with the sign bit set.
    // MPFR's side gives +0 for it, so the other two must as well.
    ASSERT_TRUE(bySoftware == byUnit && byUnit == mpfrWiden(value));
    ++cases;
  }
  agreed("widen six-byte real", cases);
}

// narrow on the software type's parts and on the unit's, against MPFR's rounding; error 205 as
// nothing.
std::optional<Real6> tryNarrow(const ExtendedParts& parts) {
  // Turning the exception into an empty optional makes overflow a comparable result: if one way
  // throws and another yields bytes, that is a mismatch and not an aborted test.
  try {
    return narrow(parts);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

TEST_F(ExtendedOracleTest, NarrowingStoresTheSameBytes) {
  long cases = 0;
  const auto check = [&](const Bits& value) {
    const auto bySoftware = tryNarrow(soft(value).parts());
    const auto byUnit = tryNarrow(partsOf(hardware(value)));
    const auto byMpfr = mpfrNarrow(value);
    ASSERT_TRUE(bySoftware == byUnit && byUnit == byMpfr) << describe(value);
    ++cases;
  };
  // The edges include both sides of the overflow limit. At exponent 126, significand
  // 0xFFFFFFFFFF000000 still fits with exponent byte 255, while 0xFFFFFFFFFF800000 rounds up to
  // 2^127, would need 256, and gives nothing.
  for (const Bits& value : edgeValues()) check(value);
  RandomExtended random(0x40);
  for (int i = 0; i < 300000 && !HasFatalFailure(); ++i) {
    Bits value = random.value();
    // Exactly half, just below and just above the last kept bit.
    if (i % 3 == 0) value.significand = (value.significand & ~0xFFFFFFull) | 0x800000ull;
    // The stored form keeps the top 40 bits and drops 24. Of those, 0x800000 is exactly half and
    // rounds away from zero, and 0x7FFFFF is one less and rounds down. Each third value keeps its
    // random low bits.
    if (i % 3 == 1) value.significand = (value.significand & ~0xFFFFFFull) | 0x7FFFFFull;
    check(value);
  }
  agreed("narrow", cases);
}

// Decimal texts: short ones, exact expansions of binary values (ties among them), long ones, at
// money's range and at the format's ends.
std::string randomText(RandomExtended& random) {
  const std::uint64_t raw = random.next();
  // The shift of 0 to 59 leaves 64 down to 5 bits, so the number has from 1 to 20 digits.
  std::string digits = std::to_string(random.next() >> (raw % 60));
  if (raw % 5 == 0) digits += std::to_string(random.next()) + std::to_string(random.next());
  std::string text = (raw >> 8) % 3 == 0 ? "-" : "";
  // The point may fall before the first digit or after the last, so texts such as ".123" and
  // "123." occur too.
  const std::size_t point = (raw >> 12) % (digits.size() + 1);
  text += digits.substr(0, point) + "." + digits.substr(point);
  const int exponentKind = static_cast<int>((raw >> 20) % 4);
  if (exponentKind == 1) text += "e" + std::to_string(static_cast<int>((raw >> 24) % 81) - 40);
  // Exponents from -4950 to 4949 reach past both ends of the format, where the expected value is
  // 0.
  if (exponentKind == 2) text += "e" + std::to_string(static_cast<int>((raw >> 24) % 9900) - 4950);
  return text;
}

TEST_F(ExtendedOracleTest, TextsReadAsTheCorrectlyRoundedValue) {
  long cases = 0;
  const auto check = [&](const std::string& text) {
    // The text is read once and both types are built from the same parts. MPFR therefore checks
    // the reading itself, and the other two check that the parts arrive unchanged.
    const ExtendedParts parts = partsFromText(text);
    const Bits bySoftware = bitsOf(SoftExtended::fromParts(parts));
    volatile long double unit = longDoubleFromParts(parts);
    const Bits byUnit = bitsOf(static_cast<long double>(unit));
    ASSERT_TRUE(bySoftware == byUnit && byUnit == mpfrFromText(text)) << text;
    ++cases;
  };
  // Above 2^64 neighbours lie 2 apart, so 18446744073709551617, which is 2^64 + 1, is a tie that
  // goes down to the even 2^64. The next text, 2^64 + 3, is a tie that goes up to 2^64 + 4.
  for (const char* text :
       {"0.1", "50000000000", "49999999999", "2499999999.95", "18446744073709551617",
        "18446744073709551619", "1.18973149535723176502e4932", "3.36210314311209350626e-4932",
        "170141183460469231731687303715884105728", "2.9387358770557187699e-39"}) {
    check(text);
  }
  RandomExtended random(0x7E);
  for (int i = 0; i < 50000 && !HasFatalFailure(); ++i) check(randomText(random));
  // Exact expansions of random binary values and of the ties halfway between neighbours.
  for (int i = 0; i < 20000 && !HasFatalFailure(); ++i) {
    const Bits value = random.value();
    const int biased = value.signExponent & 0x7FFF;
    // The limit keeps the expansions short: the lowest exponent below is -140 - 63 - 1 = -204, so
    // a fraction has at most 204 digits.
    if (biased < kBiasExponent - 140 || biased > kBiasExponent + 140) continue;
    const int exponent = biased - kBiasExponent - 63 - (i % 2);
    // For odd i this is (2m + 1) × 2^(e - 1), exactly halfway between m × 2^e and (m + 1) × 2^e.
    // With m = 2^63 at the exponent of 1 it is 1 + 2^-64, which reads back as 1. The odd number
    // needs 65 bits, hence U128.
    const model::U128 significand = model::U128{value.significand} * (i % 2 ? 2 : 1) + (i % 2);
    const model::ExactDecimal exact = model::exactDecimal(significand, exponent);
    check(exact.whole + "." + exact.fraction);
  }
  agreed("text to extended", cases);
}

TEST_F(ExtendedOracleTest, WholeNumberTextsAreTheSame) {
  long cases = 0;
  const auto check = [&](const Bits& value) {
    const std::string bySoftware = wholeNumberText(soft(value).parts());
    const std::string byUnit = wholeNumberText(partsOf(hardware(value)));
    ASSERT_TRUE(bySoftware == byUnit && byUnit == mpfrWholeText(value)) << describe(value);
    ++cases;
  };
  for (const Bits& value : edgeValues()) {
    const int biased = value.signExponent & 0x7FFF;
    if (biased != 0x7FFE) check(value);  // the largest value has 4,933 digits; checked once below
  }
  check(bitsFor(false, 0x7FFE, ~std::uint64_t{0}));
  RandomExtended random(0x18);
  for (int i = 0; i < 30000 && !HasFatalFailure(); ++i) {
    Bits value = random.value();
    const int biased = value.signExponent & 0x7FFF;
    // Most from the range where texts have digits to round, some far out.
    if (i % 50 != 0 && (biased < kBiasExponent - 70 || biased > kBiasExponent + 130)) {
      // Keeps the sign and sets an exponent from -5 to 64, so magnitudes run from 1/32 to just
      // under 2^65. Up to exponent 62 the significand still has bits below the point to round.
      value.signExponent =
          static_cast<std::uint16_t>((value.signExponent & 0x8000) | (kBiasExponent - 5 + i % 70));
      // A subnormal draw has its top bit clear, but the normal exponent just given to it requires
      // that bit.
      value.significand |= std::uint64_t{1} << 63;
    }
    check(value);
  }
  agreed("whole-number text", cases);
}

// The rules' money expressions, step by step on each: interest = balance × 5, then ÷ 100, stored;
// the new balance = balance + the stored interest, stored; a promotion's bonus added; a standing
// compared with a boss mark.
TEST_F(ExtendedOracleTest, TheRulesExpressionsGiveTheSameMoney) {
  long cases = 0;
  RandomExtended random(0x5AFE);
  const auto same = [&](const Bits& a, const Bits& b, const Bits& c, const char* step) {
    ASSERT_TRUE(a == b && b == c) << step << ": " << describe(a) << " " << describe(b) << " "
                                  << describe(c);
  };
  for (int i = 0; i < 100000 && !HasFatalFailure(); ++i) {
    Real6 gold = randomReal6(random);
    // The exponent byte becomes 0 to 249; 0 makes the balance zero, so that case runs through all
    // the steps too.
    gold.bytes[0] = static_cast<std::uint8_t>(gold.bytes[0] % 250);  // 2^120 and below
    const Bits balance = bitsOf(SoftExtended::fromParts(partsOf(gold)));
    const Bits five = bitsOf(SoftExtended(5));
    const Bits hundred = bitsOf(SoftExtended(100));
    const Bits product[] = {softResult(Operation::kMultiply, balance, five),
                            hardwareResult(Operation::kMultiply, balance, five),
                            mpfrResult(Operation::kMultiply, balance, five)};
    same(product[0], product[1], product[2], "balance x 5");
    // Each way divides its own product, not a shared one, so the two operations are checked as a
    // chain.
    const Bits interest[] = {softResult(Operation::kDivide, product[0], hundred),
                             hardwareResult(Operation::kDivide, product[1], hundred),
                             mpfrResult(Operation::kDivide, product[2], hundred)};
    same(interest[0], interest[1], interest[2], "then / 100");
    const auto stored = mpfrNarrow(interest[2]);
    // The value is dereferenced below, so an empty result has to end the test here.
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(tryNarrow(soft(interest[0]).parts()), stored);
    ASSERT_EQ(tryNarrow(partsOf(hardware(interest[1]))), stored);
    // The credit is the interest after storing, with 40 significant bits, not the 64-bit quotient.
    // A balance of 1 gives 0.05, which has no exact binary form and is therefore rounded in the
    // division and again in the store.
    const Bits credit = mpfrWiden(*stored);
    same(softResult(Operation::kAdd, balance, credit),
         hardwareResult(Operation::kAdd, balance, credit),
         mpfrResult(Operation::kAdd, balance, credit), "balance + interest");
    const Bits bonus = bitsOf(SoftExtended(static_cast<std::int32_t>(random.next() % 1000001)));
    same(softResult(Operation::kAdd, balance, bonus),
         hardwareResult(Operation::kAdd, balance, bonus),
         mpfrResult(Operation::kAdd, balance, bonus), "balance + bonus");
    // The whole 32-bit range is drawn, so about half the standings are negative and lie below any
    // balance that is not.
    const Bits standing = bitsOf(SoftExtended(static_cast<std::int32_t>(random.next())));
    ASSERT_EQ(compareOf(soft(balance), soft(standing)), mpfrCompare(balance, standing));
    ASSERT_EQ(compareOf(hardware(balance), hardware(standing)), mpfrCompare(balance, standing));
    ++cases;
  }
  agreed("interest, credit, bonus and mark expressions", cases);
}

}  // namespace
}  // namespace ghetto::oracle
