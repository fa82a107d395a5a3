#include "platform/extended_precision.hpp"

#include <gtest/gtest.h>

namespace ghetto {
namespace {

#if defined(__x86_64__) || defined(__i386__)
TEST(ExtendedPrecision, TheUnitComputesWith64BitsRoundingToNearest) {
  ensureExtendedPrecision();
  // Each of these differs under 53-bit precision or another rounding direction.
  volatile long double one = 1;
  EXPECT_EQ(one + 0x1p-63L - one, 0x1p-63L);
  EXPECT_EQ(one + 0x1p-64L, 1.0L);
  EXPECT_EQ(one + 0x3p-64L, 1.0L + 0x1p-62L);
  volatile long double hundred = 100;
  EXPECT_EQ(one / hundred, 0.01L);
}
#endif

}  // namespace
}  // namespace ghetto
