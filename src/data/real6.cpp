#include "data/real6.hpp"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

__extension__ typedef unsigned __int128 Wide;

// |value| = significand × 2^exponent with the top bit of the significand set: the extended
// format's own fields, taken apart with exact library scaling so no bit layout is assumed.
struct Parts {
  bool negative;
  std::uint64_t significand;
  int exponent;
};

Parts partsOf(Extended value) {
  int exponent = 0;
  const Extended fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  return {std::signbit(value), static_cast<std::uint64_t>(std::ldexp(fraction, 64)), exponent - 64};
}

// ---- Extended precision ------------------------------------------------------------------

void setExtendedControlWord() {
#if defined(__i386__) || defined(__x86_64__)
  // x87 control word: bits 8-9 precision (11 = 64-bit significand), bits 10-11 rounding
  // (00 = nearest). Some C libraries start the unit at 53-bit precision.
  std::uint16_t control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control & ~0x0F00u) | 0x0300u);
  __asm__ __volatile__("fldcw %0" : : "m"(control));
#endif
  std::fesetround(FE_TONEAREST);
}

// Each probe gives another result under 53-bit (or 24-bit) precision or another rounding.
bool extendedArithmeticWorks() {
  volatile Extended one = 1.0L;
  volatile Extended three = 3.0L;
  volatile Extended lastBit = 0x1p-63L;      // the last bit of a 64-bit significand at 1
  volatile Extended halfLastBit = 0x1p-64L;  // a tie below it
  const Extended withLastBit = one + lastBit;
  const Extended tieToEven = one + halfLastBit;  // 1 (even) not 1 + 2^-63
  const Extended tieUpToEven = one + 3 * static_cast<Extended>(halfLastBit);  // 1 + 2^-62
  constexpr Extended kThird = 1.0L / 3.0L;  // folded by the compiler in the target's format
  return withLastBit - one == 0x1p-63L && tieToEven == 1.0L && tieUpToEven == 1.0L + 0x1p-62L &&
         one / three == kThird;
}

// ---- Narrow ------------------------------------------------------------------------------

constexpr int kBias = 129;

[[noreturn]] void refuseTooLarge(std::string_view what) {
  throw RuntimeError(error_code::kValueTooLarge, "store " + std::string(what));
}

// ---- Multi-word unsigned integers for the exact decimal conversions ------------------------

// Little-endian 32-bit words; only what the conversions need.
class WideNumber {
 public:
  explicit WideNumber(std::uint32_t value = 0) {
    if (value != 0) words_.push_back(value);
  }

  bool isZero() const { return words_.empty(); }

  int bitLength() const {
    if (words_.empty()) return 0;
    int top = 32;
    while (!((words_.back() >> (top - 1)) & 1u)) --top;
    return static_cast<int>(words_.size() - 1) * 32 + top;
  }

  void multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (auto& word : words_) {
      const std::uint64_t product = std::uint64_t{word} * factor + carry;
      word = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) words_.push_back(static_cast<std::uint32_t>(carry));
    trim();
  }

  void multiplyByPowerOfFive(long long count) {
    constexpr std::uint32_t kFiveToThirteen = 1220703125u;
    for (; count >= 13; count -= 13) multiplyAdd(kFiveToThirteen, 0);
    std::uint32_t rest = 1;
    for (; count > 0; --count) rest *= 5;
    multiplyAdd(rest, 0);
  }

  void shiftLeft(int bits) {
    if (words_.empty() || bits == 0) return;
    const std::size_t wordShift = static_cast<std::size_t>(bits / 32);
    const int bitShift = bits % 32;
    words_.insert(words_.begin(), wordShift, 0u);
    if (bitShift != 0) {
      std::uint32_t carry = 0;
      for (std::size_t i = wordShift; i < words_.size(); ++i) {
        const std::uint32_t word = words_[i];
        words_[i] = (word << bitShift) | carry;
        carry = word >> (32 - bitShift);
      }
      if (carry != 0) words_.push_back(carry);
    }
  }

  void shiftRightOne() {
    for (std::size_t i = 0; i < words_.size(); ++i) {
      const std::uint32_t next = i + 1 < words_.size() ? words_[i + 1] : 0u;
      words_[i] = (words_[i] >> 1) | (next << 31);
    }
    trim();
  }

  friend bool lessThan(const WideNumber& a, const WideNumber& b) {
    if (a.words_.size() != b.words_.size()) return a.words_.size() < b.words_.size();
    for (std::size_t i = a.words_.size(); i-- > 0;) {
      if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i];
    }
    return false;
  }

  // *this -= smaller; smaller must not exceed *this.
  void subtract(const WideNumber& smaller) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      std::int64_t difference = std::int64_t{words_[i]} - borrow -
                                (i < smaller.words_.size() ? std::int64_t{smaller.words_[i]} : 0);
      borrow = difference < 0 ? 1 : 0;
      if (difference < 0) difference += std::int64_t{1} << 32;
      words_[i] = static_cast<std::uint32_t>(difference);
    }
    trim();
  }

 private:
  void trim() {
    while (!words_.empty() && words_.back() == 0) words_.pop_back();
  }

  std::vector<std::uint32_t> words_;
};

// Divides numerator by denominator when the quotient has at most quotientBits bits (below 128);
// the numerator keeps the remainder.
Wide divideToFewBits(WideNumber& numerator, const WideNumber& denominator, int quotientBits) {
  WideNumber shifted = denominator;
  shifted.shiftLeft(quotientBits - 1);
  Wide quotient = 0;
  for (int bit = quotientBits - 1; bit >= 0; --bit) {
    quotient <<= 1;
    if (!lessThan(numerator, shifted)) {
      numerator.subtract(shifted);
      quotient |= 1;
    }
    shifted.shiftRightOne();
  }
  return quotient;
}

// ---- Text to extended ----------------------------------------------------------------------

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
Extended roundDecimal(const DecimalText& decimal) {
  if (decimal.digits.empty()) return 0.0L;
  // Decimal digits before the point; outside these bounds the value cannot be represented.
  const long long order = static_cast<long long>(decimal.digits.size()) + decimal.exponent;
  if (order > 4934 || order < -4934) return 0.0L;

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
  const Wide quotient = divideToFewBits(numerator, denominator, 67);
  const bool sticky = !numerator.isZero();

  const int dropped = (quotient >> 66) != 0 ? 3 : 2;
  Wide significand = quotient >> dropped;
  const bool half = (quotient >> (dropped - 1)) & 1u;
  const bool below = (quotient & ((Wide{1} << (dropped - 1)) - 1)) != 0 || sticky;
  if (half && (below || (significand & 1u))) ++significand;
  binaryExponent += dropped;
  if ((significand >> 64) != 0) {
    significand >>= 1;
    ++binaryExponent;
  }
  const long long topBit = binaryExponent + 63;
  if (topBit >= std::numeric_limits<Extended>::max_exponent) return 0.0L;
  if (topBit < std::numeric_limits<Extended>::min_exponent - 1) return 0.0L;
  const Extended magnitude =
      std::ldexp(static_cast<Extended>(static_cast<std::uint64_t>(significand)),
                 static_cast<int>(binaryExponent));
  return decimal.negative ? -magnitude : magnitude;
}

// ---- Extended to decimal -------------------------------------------------------------------

constexpr std::uint64_t kTenTo17 = 100'000'000'000'000'000ull;
constexpr std::uint64_t kTenTo18 = 1'000'000'000'000'000'000ull;

template <std::uint64_t kBase, std::size_t kCount>
constexpr std::array<std::uint64_t, kCount> powersOf() {
  std::array<std::uint64_t, kCount> powers{};
  std::uint64_t power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= kBase;
  }
  return powers;
}

constexpr std::array<std::uint64_t, 28> kPowersOfFive = powersOf<5, 28>();
constexpr std::array<std::uint64_t, 19> kPowersOfTen = powersOf<10, 19>();

// floor(power × log10 2), exact for every power the extended format has.
int floorLog10OfPowerOfTwo(int power) {
  return static_cast<int>((static_cast<long long>(power) * 1292913986LL) >> 32);
}

// significand × 2^exponent × 10^decimalShift rounded to a whole number, halves up, when the value
// is below 2^128 and the result has about 18 digits: 128-bit arithmetic is exact there.
std::uint64_t scaleRoundSmall(std::uint64_t significand, int exponent, int decimalShift) {
  Wide scaled = 0;
  Wide divisor = 1;
  if (decimalShift >= 0) {
    scaled = Wide{significand} * kPowersOfFive[static_cast<std::size_t>(decimalShift)];
    const int shift = exponent + decimalShift;
    if (shift >= 0) return static_cast<std::uint64_t>(scaled << shift);
    divisor = Wide{1} << -shift;
  } else {
    const int fives = -decimalShift;
    const int shift = exponent - fives;
    divisor = kPowersOfFive[static_cast<std::size_t>(fives)];
    if (shift >= 0) {
      scaled = Wide{significand} << shift;
    } else {
      scaled = significand;
      divisor <<= -shift;
    }
  }
  const Wide quotient = scaled / divisor;
  const Wide remainder = scaled % divisor;
  return static_cast<std::uint64_t>(quotient + (remainder >= divisor - remainder ? 1 : 0));
}

// The same for any larger extended value, with multi-word integers: value / 10^-decimalShift.
std::uint64_t scaleRoundLarge(std::uint64_t significand, int exponent, int decimalShift) {
  WideNumber numerator(static_cast<std::uint32_t>(significand >> 32));
  numerator.shiftLeft(32);
  numerator.multiplyAdd(1, static_cast<std::uint32_t>(significand));
  numerator.shiftLeft(exponent);
  WideNumber denominator(1);
  denominator.multiplyByPowerOfFive(-decimalShift);
  denominator.shiftLeft(-decimalShift);
  const Wide quotient = divideToFewBits(numerator, denominator, 70);
  numerator.shiftLeft(1);
  return static_cast<std::uint64_t>(quotient + (lessThan(numerator, denominator) ? 0 : 1));
}

// A positive finite value to 18 significant digits: value ≈ digits × 10^exponent with
// 10^17 <= digits < 10^18.
struct Decimal18 {
  std::uint64_t digits;
  int exponent;
};

Decimal18 toDecimal18(std::uint64_t significand, int exponent) {
  const int topBit = exponent + 63;
  const bool small = topBit < 128;
  int leading = floorLog10OfPowerOfTwo(topBit);  // the leading digit's place, or one below it
  for (;;) {
    const int shift = 17 - leading;
    const std::uint64_t digits = small ? scaleRoundSmall(significand, exponent, shift)
                                       : scaleRoundLarge(significand, exponent, shift);
    if (digits < kTenTo18) return {digits, leading - 17};
    ++leading;
  }
}

std::string wholeDigits(Extended magnitude) {
  if (!(magnitude >= 0.1L)) return "0";  // 18 digits of it never reach the half
  const Parts parts = partsOf(magnitude);
  const Decimal18 decimal = toDecimal18(parts.significand, parts.exponent);
  if (decimal.exponent >= 0) {
    return std::to_string(decimal.digits) +
           std::string(static_cast<std::size_t>(decimal.exponent), '0');
  }
  const std::size_t fractionDigits = static_cast<std::size_t>(-decimal.exponent);  // 1 to 18
  std::uint64_t whole = 0;
  std::uint64_t firstFractionDigit = 0;
  if (fractionDigits < 18) {
    whole = decimal.digits / kPowersOfTen[fractionDigits];
    firstFractionDigit = decimal.digits / kPowersOfTen[fractionDigits - 1] % 10;
  } else {
    firstFractionDigit = decimal.digits / kTenTo17;
  }
  if (firstFractionDigit >= 5) ++whole;
  return std::to_string(whole);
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

Extended widen(const Real6& value) {
  const auto& b = value.bytes;
  if (b[0] == 0) return 0.0L;
  std::uint64_t fraction = b[1] | (std::uint64_t{b[2]} << 8) | (std::uint64_t{b[3]} << 16) |
                           (std::uint64_t{b[4]} << 24) | (std::uint64_t{b[5] & 0x7Fu} << 32);
  const std::uint64_t significand = (std::uint64_t{1} << 39) | fraction;
  Extended magnitude = std::ldexp(static_cast<Extended>(significand), b[0] - kBias - 39);
  return (b[5] & 0x80u) ? -magnitude : magnitude;
}

Real6 narrow(Extended value, std::string_view what) {
  if (!std::isfinite(value)) refuseTooLarge(what);
  Real6 result;
  if (value == 0.0L) return result;
  const Parts parts = partsOf(value);
  int biased = parts.exponent + 63 + kBias;
  // Below the range before rounding: a carry out of the cut never lifts a value into it.
  if (biased <= 0) return result;
  // Keep the top 40 of the 64 bits; the first bit cut off rounds the magnitude up.
  std::uint64_t kept = parts.significand >> 24;
  if ((parts.significand >> 23) & 1u) ++kept;
  if (kept >> 40) {
    kept >>= 1;
    ++biased;
  }
  if (biased > 255) refuseTooLarge(what);
  result.bytes[0] = static_cast<std::uint8_t>(biased);
  for (int i = 0; i < 5; ++i) result.bytes[1 + i] = static_cast<std::uint8_t>(kept >> (8 * i));
  result.bytes[5] =
      static_cast<std::uint8_t>((result.bytes[5] & 0x7Fu) | (parts.negative ? 0x80u : 0));
  return result;
}

Extended extendedFromText(std::string_view text) {
  DecimalText decimal;
  if (!scanDecimal(text, decimal)) return 0.0L;
  return roundDecimal(decimal);
}

Real6 real6FromText(std::string_view text, std::string_view what) {
  return narrow(extendedFromText(text), what);
}

std::string wholeNumberText(Extended value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string digits = wholeDigits(std::fabs(value));
  if (value < 0 && digits != "0") digits.insert(digits.begin(), '-');
  return digits;
}

std::string wholeNumberText(const Real6& value) {
  return wholeNumberText(widen(value));
}

}  // namespace ghetto
