#include <string>

#include "data/extended_text.hpp"
#include "data/wide_number.hpp"

namespace ghetto {

namespace {

struct DecimalText {
  bool negative = false;
  std::string digits;      // significant digits, no leading or trailing zeros; empty for zero
  long long exponent = 0;  // value = digits × 10^exponent
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The grammar of money texts; false when the text is not wholly a number.
bool scanDecimal(std::string_view text, DecimalText& out) {
  constexpr long long kExponentLimit = 100'000'000;  // far past any representable value
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) out.negative = text[at++] == '-';
  std::size_t digitCount = 0;
  long long fractionDigits = 0;
  bool inFraction = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' && !inFraction) {
      inFraction = true;
      continue;
    }
    if (!isDigit(c)) break;
    ++digitCount;
    if (inFraction) ++fractionDigits;
    if (c != '0' || !out.digits.empty()) out.digits += c;
  }
  if (digitCount == 0) return false;
  long long exponent = 0;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    bool exponentNegative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      exponentNegative = text[at++] == '-';
    }
    if (at == text.size() || !isDigit(text[at])) return false;
    for (; at < text.size() && isDigit(text[at]); ++at) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (text[at] - '0');
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (at != text.size()) return false;
  std::size_t trailingZeros = 0;
  while (trailingZeros < out.digits.size() &&
         out.digits[out.digits.size() - 1 - trailingZeros] == '0') {
    ++trailingZeros;
  }
  out.digits.resize(out.digits.size() - trailingZeros);
  out.exponent = exponent - fractionDigits + static_cast<long long>(trailingZeros);
  return true;
}

// digits × 10^exponent rounded to 64 bits, ties to even; 0 when it overflows the extended format
// or lies below its normal range.
ExtendedParts roundDecimal(const DecimalText& decimal) {
  if (decimal.digits.empty()) return {};
  // Decimal digits before the point; outside these bounds the value cannot be represented.
  const long long order = static_cast<long long>(decimal.digits.size()) + decimal.exponent;
  if (order > 4934 || order < -4934) return {};

  WideNumber numerator;
  for (char c : decimal.digits) numerator.multiplyAdd(10, static_cast<std::uint32_t>(c - '0'));
  WideNumber denominator(1);
  if (decimal.exponent >= 0) {
    numerator.multiplyByPowerOfFive(decimal.exponent);
  } else {
    denominator.multiplyByPowerOfFive(-decimal.exponent);
  }
  // value = numerator / denominator × 2^binaryExponent; scale so the quotient has 66 or 67 bits:
  // 64 kept, one to round on, and more below it that only need to say "not zero".
  long long binaryExponent = decimal.exponent;
  const int scale = denominator.bitLength() - numerator.bitLength() + 66;
  if (scale >= 0) {
    numerator.shiftLeft(scale);
  } else {
    denominator.shiftLeft(-scale);
  }
  binaryExponent -= scale;
  const UInt128 quotient = divideToFewBits(numerator, denominator, 67);
  const bool sticky = !numerator.isZero();

  const int dropped = (quotient >> 66) != 0 ? 3 : 2;
  UInt128 significand = quotient >> dropped;
  const bool half = ((quotient >> (dropped - 1)) & 1u) != 0;
  const bool below = (quotient & ((UInt128{1} << (dropped - 1)) - 1)) != 0 || sticky;
  if (half && (below || (significand & 1u))) ++significand;
  binaryExponent += dropped;
  if ((significand >> 64) != 0) {
    significand >>= 1;
    ++binaryExponent;
  }
  const long long topBit = binaryExponent + 63;
  if (topBit > kExtendedMaxTopBit || topBit < kExtendedMinTopBit) return {};
  return ExtendedParts::finite(decimal.negative, static_cast<std::uint64_t>(significand),
                               static_cast<int>(binaryExponent));
}

}  // namespace

ExtendedParts partsFromText(std::string_view text) {
  DecimalText decimal;
  if (!scanDecimal(text, decimal)) return {};
  return roundDecimal(decimal);
}

Extended extendedFromText(std::string_view text) {
  return extendedFromParts(partsFromText(text));
}

Real6 real6FromText(std::string_view text, std::string_view what) {
  return narrow(partsFromText(text), what);
}

}  // namespace ghetto
