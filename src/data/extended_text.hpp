#pragma once

#include <string>
#include <string_view>

#include "data/extended.hpp"
#include "data/real6.hpp"

namespace ghetto {

// Leading spaces, then [+|-]digits[.digits][(E|e)[+|-]digits] and nothing else ("5." and ".5"
// count as numbers). The value is rounded once, exactly, to the extended format (ties to even),
// without the C library or the locale. An invalid text, one that overflows the extended format,
// and a value below the extended format's normal range give 0.
ExtendedParts partsFromText(std::string_view text);
Extended extendedFromText(std::string_view text);
// extendedFromText narrowed to a Real6: a valid value of 2^127 or more stops the program with
// error 205.
Real6 real6FromText(std::string_view text, std::string_view what = "money value");

// The value taken exactly to 18 significant decimal digits (halves up in magnitude; digits of a
// larger value beyond the eighteenth are zeros), then made whole on those digits, halves away
// from zero: plain digits, "-" in front of a negative value that is not 0 when whole. Every
// extended value is written this way, however large; an infinity is "inf" or "-inf", not a
// number is "nan".
std::string wholeNumberText(const ExtendedParts& value);
std::string wholeNumberText(Extended value);
// The whole-number text of a money value: wholeNumberText of its widened value.
std::string wholeNumberText(const Real6& value);

}  // namespace ghetto
