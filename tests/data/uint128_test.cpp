/*
 * Checks PortableUInt128, the 128-bit unsigned integer written in plain C++. Where the compiler
 * has its own 128-bit type, random pairs go through both and the results must be equal; two
 * helpers convert between them by 64-bit halves. The last test uses fixed values and needs no such
 * type, so it also runs on targets without one.
 */
#include "data/uint128.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>

namespace ghetto {
namespace {

#if defined(__SIZEOF_INT128__)
// __extension__ keeps pedantic builds from warning about the non-standard type.
__extension__ typedef unsigned __int128 Native;

// The cast to 64 bits keeps the low half, so the value is shifted down first to reach the high
// one.
Native nativeOf(PortableUInt128 value) {
  return (Native{static_cast<std::uint64_t>(value >> 64)} << 64) |
         static_cast<std::uint64_t>(value);
}

PortableUInt128 portableOf(Native value) {
  return (PortableUInt128{static_cast<std::uint64_t>(value >> 64)} << 64) |
         static_cast<std::uint64_t>(value);
}

// Values of every size, with the edges that carries, borrows and shifts cross most often.
Native sample(std::mt19937_64& random) {
  const Native edges[] = {0,
                          1,
                          0xFFFFFFFFu,
                          Native{1} << 32,
                          ~std::uint64_t{0},
                          Native{1} << 64,
                          ~Native{0},
                          Native{1} << 127};
  switch (random() % 4) {
    case 0:
      return edges[random() % std::size(edges)];
    case 1:
      // A shift of 0 to 63 yields numbers of many lengths; unshifted draws would nearly all be
      // close to 64 bits long.
      return random() >> (random() % 64);
    default:
      return ((Native{random()} << 64) | random()) >> (random() % 128);
  }
}

// The class gives the compiler's own answers, so a 32-bit target computes money to the same bits.
TEST(PortableUInt128, AgreesWithTheCompilersType) {
  std::mt19937_64 random(0x128);
  for (int i = 0; i < 20000; ++i) {
    const Native a = sample(random);
    const Native b = sample(random);
    // Stays below 128, because shifting the built-in type by its full width is undefined.
    const int bits = static_cast<int>(random() % 128);
    const PortableUInt128 pa = portableOf(a);
    const PortableUInt128 pb = portableOf(b);
    ASSERT_EQ(nativeOf(pa + pb), a + b);
    ASSERT_EQ(nativeOf(pa - pb), a - b);
    ASSERT_EQ(nativeOf(pa * pb), a * b);
    ASSERT_EQ(nativeOf(pa & pb), a & b);
    ASSERT_EQ(nativeOf(pa | pb), a | b);
    ASSERT_EQ(nativeOf(pa << bits), a << bits);
    ASSERT_EQ(nativeOf(pa >> bits), a >> bits);
    ASSERT_EQ(pa < pb, a < b);
    ASSERT_EQ(pa == pb, a == b);
    ASSERT_EQ(pa >= pb, a >= b);
    ASSERT_EQ(static_cast<std::uint32_t>(pa), static_cast<std::uint32_t>(a));
    ASSERT_EQ(static_cast<bool>(pa), a != 0);
    // Zero is among the edge values, and dividing the built-in type by it is undefined.
    if (b != 0) {
      ASSERT_EQ(nativeOf(pa / pb), a / b);
      ASSERT_EQ(nativeOf(pa % pb), a % b);
    }
  }
}
#endif

TEST(PortableUInt128, WrapsAndCarriesAcrossTheHalves) {
  const PortableUInt128 allOnes = ~std::uint64_t{0};
  const PortableUInt128 twoTo64 = PortableUInt128{1} << 64;
  EXPECT_EQ(allOnes + 1, twoTo64);
  EXPECT_EQ(twoTo64 - 1, allOnes);
  // Borrows through both halves, leaving all 128 bits set.
  EXPECT_EQ(PortableUInt128{0} - 1, allOnes | (allOnes << 64));
  EXPECT_EQ(allOnes * allOnes, ((allOnes - 1) << 64) | 1);  // 2^128 - 2^65 + 1
  EXPECT_EQ((twoTo64 * 12345 + 678) / 12345, twoTo64);
  EXPECT_EQ((twoTo64 * 12345 + 678) % 12345, PortableUInt128{678});
  EXPECT_EQ((PortableUInt128{1} << 127) >> 127, PortableUInt128{1});
  // A shift by the full width is defined for this class and gives zero.
  EXPECT_EQ(PortableUInt128{1} << 128, PortableUInt128{0});
}

}  // namespace
}  // namespace ghetto
