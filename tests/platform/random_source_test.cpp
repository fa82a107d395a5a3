#include "platform/random_source.hpp"

#include <gtest/gtest.h>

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
