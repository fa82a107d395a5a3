/*
 * Pins down the random generator, so that a seed taken from a time of day gives the same draws on
 * every host. One test compares fixed figures and another follows a plain reference generator draw
 * by draw; the others check the bounds and the empty range.
 */
#include "platform/random_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace ghetto {
namespace {

std::vector<int> draws(const TimeOfDay& seed, int n, int count) {
  SeededRandom random;
  random.reseed(seed);
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(random.random(n));
  return out;
}

TEST(SeededRandomTest, TheSameSeedGivesTheSameDrawsOnEveryHost) {
  // Fixed figures: any host that computes other draws from this seed is wrong.
  EXPECT_EQ(draws({0, 0, 0, 0}, 100, 5), (std::vector<int>{35, 0, 79, 44, 47}));
  EXPECT_NE(draws({0, 0, 0, 0}, 1000000, 3), draws({0, 0, 0, 1}, 1000000, 3))
      << "seeds a hundredth apart differ";
}

// The generator worked out step by step, as it was first written: SplitMix64, and each range's
// rejection limit computed afresh at every draw.
int referenceDraw(std::uint64_t& state, int n) {
  // An empty range returns before the state moves, so it uses up no draw.
  if (n <= 0) return 0;
  const auto bound = static_cast<std::uint64_t>(n);
  // The limit is a multiple of bound, which keeps the remainders equally likely. For 100 the
  // maximum ends in 15, so the limit ends in 00 and the 16 values from there up are drawn again.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  for (;;) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    if (z < limit) return static_cast<int>(z % bound);
  }
}

TEST(SeededRandomTest, RangesThatChangeFromDrawToDrawGiveTheReferenceDraws) {
  SeededRandom random;
  random.reseed({21, 7, 30, 50});
  // The seed is the hundredths since midnight: 21:07:30.50 gives 7605050.
  std::uint64_t state = ((21ull * 60 + 7) * 60 + 30) * 100 + 50;
  // Repeats and changes both matter to a generator that remembers a range's limit. A range of 1
  // still uses a draw, though its result must be 0.
  const int ranges[] = {5, 5, 100, 5, 7, 7, 1, 0, -3, 5, 2147483647, 1073741825, 5, 217, 217, 5};
  for (int round = 0; round < 200; ++round) {
    for (int n : ranges) ASSERT_EQ(random.random(n), referenceDraw(state, n)) << n;
  }
}

TEST(SeededRandomTest, EveryValueOfTheRangeComesUpAndNoOther) {
  for (int n : {1, 2, 5, 6, 10, 20, 50, 217}) {
    SCOPED_TRACE(n);
    SeededRandom random;
    random.reseed({12, 0, 0, 0});
    std::set<int> seen;
    for (int i = 0; i < n * 200; ++i) {
      const int value = random.random(n);
      ASSERT_GE(value, 0);
      ASSERT_LT(value, n);
      seen.insert(value);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(n));
  }
}

TEST(SeededRandomTest, AnEmptyRangeGivesZero) {
  SeededRandom random;
  EXPECT_EQ(random.random(0), 0);
  EXPECT_EQ(random.random(-3), 0);
}

}  // namespace
}  // namespace ghetto
