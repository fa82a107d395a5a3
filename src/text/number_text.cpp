/*
 * Turns integers and Real6 values into decimal text, with groupThousands working on the finished
 * digits.
 */
#include "text/number_text.hpp"

#include "data/extended_text.hpp"

namespace ghetto {

std::string decimalText(std::int32_t value) {
  return std::to_string(value);
}

std::string groupThousands(const std::string& plain) {
  const std::size_t signLength = !plain.empty() && plain[0] == '-' ? 1 : 0;
  const std::size_t digits = plain.size() - signLength;
  std::string grouped = plain.substr(0, signLength);
  for (std::size_t i = 0; i < digits; ++i) {
    // The sign is left out of the count, so -123 gets no comma. For 1234567, commas precede the
    // digits at i = 1 and i = 4.
    if (i > 0 && (digits - i) % 3 == 0) grouped += ',';
    grouped += plain[signLength + i];
  }
  return grouped;
}

std::string groupedIntText(std::int32_t value) {
  return groupThousands(decimalText(value));
}

std::string groupedMoneyText(const Real6& value) {
  return groupThousands(wholeNumberText(value));
}

}  // namespace ghetto
