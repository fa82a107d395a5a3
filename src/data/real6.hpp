#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace ghetto {

// Money is computed in the 80-bit extended format: 64-bit significand, 15-bit exponent, round to
// nearest, ties to even. Results must be the same on every host, so a compiler whose long double
// is anything else does not build this program.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::radix == 2 &&
                  std::numeric_limits<Extended>::digits == 64,
              "money needs long double to be the 80-bit extended format with a 64-bit "
              "significand; this compiler's long double is not (use an x86 GCC or Clang build)");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384 &&
                  std::numeric_limits<Extended>::min_exponent == -16381,
              "money needs long double to have the exponent range of the 80-bit extended format");

// Flags that let the compiler reorder, contract or replace floating-point operations change the
// money results; refuse them wherever money is computed.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) || \
    defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__)
#error "money arithmetic must be built without -ffast-math or any of the unsafe-math options"
#endif

// Sets the floating-point unit to 64-bit precision and round to nearest, then checks with probe
// sums and a division that it really computes that way; aborts the program with a message when it
// does not. Called once at program start, before any money is touched.
void ensureExtendedPrecision();

// The six-byte floating-point format money is stored in: byte 0 the biased exponent (0 means
// zero), bytes 1-5 the 39-bit fraction with the sign in the top bit of byte 5.
struct Real6 {
  std::array<std::uint8_t, 6> bytes{};
  friend bool operator==(const Real6&, const Real6&) = default;
};

// Exact; a zero exponent byte gives +0 whatever the other bytes hold.
Extended widen(const Real6& value);
// Rounds to 40 significant bits, halves away from zero; zero below the range. A value too large
// (2^127 or more after rounding, an infinity or not a number) stops the program with error 205;
// what names the value in the report.
Real6 narrow(Extended value, std::string_view what = "money value");

// Leading spaces, then [+|-]digits[.digits][(E|e)[+|-]digits] and nothing else ("5." and ".5"
// count as numbers). The value is rounded once, exactly, to the extended format, without the C
// library or the locale. An invalid text, one that overflows the extended format, and a value
// below the extended format's normal range give 0.
Extended extendedFromText(std::string_view text);
// extendedFromText narrowed to a Real6: a valid value of 2^127 or more stops the program with
// error 205.
Real6 real6FromText(std::string_view text, std::string_view what = "money value");

// The value taken exactly to 18 significant decimal digits (halves up in magnitude; digits of a
// larger value beyond the eighteenth are zeros), then made whole on those digits, halves away
// from zero: plain digits, "-" in front of a negative value that is not 0 when whole. Every
// extended value is written this way, however large; an infinity is "inf" or "-inf", not a
// number is "nan".
std::string wholeNumberText(Extended value);
// The whole-number text of a money value: wholeNumberText of its widened value.
std::string wholeNumberText(const Real6& value);

}  // namespace ghetto
