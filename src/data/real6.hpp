#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ghetto {

// Money is computed in the 80-bit extended format: 64-bit significand, round to nearest, ties to
// even.
using Extended = long double;

// The six-byte floating-point format money is stored in: byte 0 the biased exponent (0 means
// zero), bytes 1-5 the 39-bit fraction with the sign in the top bit of byte 5.
struct Real6 {
  std::array<std::uint8_t, 6> bytes{};
  friend bool operator==(const Real6&, const Real6&) = default;
};

// Exact; a zero exponent byte gives +0 whatever the other bytes hold.
Extended widen(const Real6& value);
// Rounds to 40 significant bits, halves away from zero; zero below the range. A value too large
// stops the program with error 205; what names the value in the report.
Real6 narrow(Extended value, std::string_view what = "money value");
// Leading spaces, then [+|-]digits[.digits][(E|e)[+|-]digits] and nothing else. An invalid text,
// or one that overflows the extended format, gives 0.
Real6 real6FromText(std::string_view text);
// Rounded to a whole number, halves away from zero: plain digits with a leading "-" when negative.
std::string wholeNumberText(const Real6& value);

}  // namespace ghetto
