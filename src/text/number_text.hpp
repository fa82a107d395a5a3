#pragma once

#include <cstdint>
#include <string>

#include "data/real6.hpp"

namespace ghetto {

// Plain decimal digits, "-" in front of a negative value.
std::string decimalText(std::int32_t value);
// The decimal text with "," between groups of three digits.
std::string groupedIntText(std::int32_t value);
// A money value rounded to a whole number (halves away from zero), with "," between groups.
std::string groupedMoneyText(const Real6& value);
// Puts "," between groups of three in a plain decimal text that may start with "-".
std::string groupThousands(const std::string& plain);

}  // namespace ghetto
