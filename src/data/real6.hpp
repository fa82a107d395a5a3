#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "data/extended.hpp"

namespace ghetto {

// The six-byte floating-point format money is stored in: byte 0 the biased exponent (0 means
// zero), bytes 1-5 the 39-bit fraction with the sign in the top bit of byte 5.
struct Real6 {
  std::array<std::uint8_t, 6> bytes{};
  friend bool operator==(const Real6&, const Real6&) = default;
};

// Exact; a zero exponent byte gives +0 whatever the other bytes hold.
ExtendedParts partsOf(const Real6& value);
Extended widen(const Real6& value);

// Rounds to 40 significant bits, halves away from zero; zero below the range. A value too large
// (2^127 or more after rounding, an infinity or not a number) stops the program with error 205;
// what names the value in the report.
Real6 narrow(const ExtendedParts& value, std::string_view what = "money value");
Real6 narrow(Extended value, std::string_view what = "money value");

}  // namespace ghetto
