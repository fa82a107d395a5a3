#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/extended_precision.hpp"

namespace ghetto {

namespace {

void setExtendedControlWord() {
  // x87 control word: bits 8-9 precision (11 = 64-bit significand), bits 10-11 rounding
  // (00 = nearest). Some C libraries start the unit at 53-bit precision.
  std::uint16_t control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control & ~0x0F00u) | 0x0300u);
  __asm__ __volatile__("fldcw %0" : : "m"(control));
  std::fesetround(FE_TONEAREST);
}

// Each probe gives another result under 53-bit (or 24-bit) precision or another rounding.
bool extendedArithmeticWorks() {
  volatile long double one = 1.0L;
  volatile long double three = 3.0L;
  volatile long double lastBit = 0x1p-63L;      // the last bit of a 64-bit significand at 1
  volatile long double halfLastBit = 0x1p-64L;  // a tie below it
  const long double withLastBit = one + lastBit;
  const long double tieToEven = one + halfLastBit;  // 1 (even) not 1 + 2^-63
  const long double tieUpToEven = one + 3 * static_cast<long double>(halfLastBit);  // 1 + 2^-62
  constexpr long double kThird = 1.0L / 3.0L;  // folded by the compiler in the target's format
  return withLastBit - one == 0x1p-63L && tieToEven == 1.0L && tieUpToEven == 1.0L + 0x1p-62L &&
         one / three == kThird;
}

}  // namespace

void ensureExtendedPrecision() {
  setExtendedControlWord();
  if (!extendedArithmeticWorks()) {
    std::fputs(
        "ghetto-nightly: this machine does not compute in 80-bit extended precision with "
        "round to nearest; money cannot be computed correctly here.\n",
        stderr);
    std::abort();
  }
}

}  // namespace ghetto
