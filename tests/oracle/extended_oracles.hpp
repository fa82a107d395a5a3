#pragma once

// Three independent ways of computing in the 80-bit extended format, for checks that they agree
// bit for bit: the software type, the x87 unit (long double, set up by ensureExtendedPrecision)
// and MPFR at 64 bits with the format's exponent range and subnormals. x86 hosts only.

#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "data/exact_real_model.hpp"
#include "data/extended_parts.hpp"
#include "data/extended_text.hpp"
#include "data/real6.hpp"
#include "data/soft_extended.hpp"

namespace ghetto::oracle {

static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64,
              "the hardware oracle needs the x87 long double");

// The format's fields; not-a-numbers compare by kind only (MPFR has no payloads).
struct Bits {
  std::uint16_t signExponent = 0;
  std::uint64_t significand = 0;
  bool isNotANumber() const { return (signExponent & 0x7FFF) == 0x7FFF && (significand << 1) != 0; }
  friend bool operator==(const Bits& a, const Bits& b) {
    if (a.isNotANumber() || b.isNotANumber()) return a.isNotANumber() && b.isNotANumber();
    return a.signExponent == b.signExponent && a.significand == b.significand;
  }
};

inline std::string describe(const Bits& bits) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", bits.signExponent,
                static_cast<unsigned long long>(bits.significand));
  return text;
}

// ---- Software ------------------------------------------------------------------------------

inline SoftExtended soft(const Bits& bits) {
  return SoftExtended::fromBits(bits.signExponent, bits.significand);
}
inline Bits bitsOf(const SoftExtended& value) {
  return {value.signExponent(), value.significand()};
}

// ---- Hardware ------------------------------------------------------------------------------

inline long double hardware(const Bits& bits) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &bits.significand, 8);
  std::memcpy(bytes + 8, &bits.signExponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
inline Bits bitsOf(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  Bits bits;
  std::memcpy(&bits.significand, bytes, 8);
  std::memcpy(&bits.signExponent, bytes + 8, 2);
  return bits;
}

// Through memory each time, so the compiler cannot fold or keep anything at another precision.
enum class Operation { kAdd, kSubtract, kMultiply, kDivide };
inline Bits hardwareResult(Operation operation, const Bits& a, const Bits& b) {
  volatile long double x = hardware(a);
  volatile long double y = hardware(b);
  volatile long double result = 0;
  switch (operation) {
    case Operation::kAdd:
      result = x + y;
      break;
    case Operation::kSubtract:
      result = x - y;
      break;
    case Operation::kMultiply:
      result = x * y;
      break;
    case Operation::kDivide:
      result = x / y;
      break;
  }
  return bitsOf(static_cast<long double>(result));
}
inline Bits softResult(Operation operation, const Bits& a, const Bits& b) {
  switch (operation) {
    case Operation::kAdd:
      return bitsOf(soft(a) + soft(b));
    case Operation::kSubtract:
      return bitsOf(soft(a) - soft(b));
    case Operation::kMultiply:
      return bitsOf(soft(a) * soft(b));
    case Operation::kDivide:
      return bitsOf(soft(a) / soft(b));
  }
  return {};
}

// ---- MPFR ----------------------------------------------------------------------------------

// The extended format in MPFR's terms: 64 bits, values m × 2^e with m in [1/2, 1), the largest e
// 16384 and the smallest, that of the smallest subnormal 2^-16445, -16444.
class Mpfr {
 public:
  Mpfr() {
    mpfr_set_emin(-16444);
    mpfr_set_emax(16384);
    mpfr_init2(value_, 64);
  }
  ~Mpfr() { mpfr_clear(value_); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_ptr get() { return value_; }
  mpfr_srcptr get() const { return value_; }

  void set(const Bits& bits) {
    const bool negative = (bits.signExponent & 0x8000) != 0;
    const int biased = bits.signExponent & 0x7FFF;
    if (bits.isNotANumber()) {
      mpfr_set_nan(value_);
    } else if (biased == 0x7FFF) {
      mpfr_set_inf(value_, negative ? -1 : 1);
    } else if (bits.significand == 0) {
      mpfr_set_zero(value_, negative ? -1 : 1);
    } else {
      const int exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
      mpfr_set_uj_2exp(value_, bits.significand, exponent, MPFR_RNDN);  // exact: 64 bits
      if (negative) mpfr_neg(value_, value_, MPFR_RNDN);
    }
  }
  // A result rounded at 64 bits with its ternary value, made subnormal where it is tiny.
  void finish(int ternary) {
    mpfr_subnormalize(value_, mpfr_check_range(value_, ternary, MPFR_RNDN), MPFR_RNDN);
  }

  Bits bits() const {
    Bits bits;
    const bool negative = mpfr_signbit(value_) != 0;
    bits.signExponent = negative ? 0x8000 : 0;
    if (mpfr_nan_p(value_)) return {0xFFFF, 0xC000000000000000ull};
    if (mpfr_inf_p(value_)) {
      bits.signExponent |= 0x7FFF;
      bits.significand = 0x8000000000000000ull;
      return bits;
    }
    if (mpfr_zero_p(value_)) return bits;
    // |value| = significand × 2^(e - 64) with the significand's top bit set.
    mpz_t integer;
    mpz_init(integer);
    const long scale = mpfr_get_z_2exp(integer, value_);
    mpz_abs(integer, integer);
    std::uint64_t significand = 0;
    mpz_export(&significand, nullptr, -1, sizeof significand, 0, 0, integer);
    mpz_clear(integer);
    long exponent = scale;
    while (!(significand >> 63)) {
      significand <<= 1;
      --exponent;
    }
    const long biased = exponent + 63 + 16383;
    if (biased <= 0) {  // subnormal: the fixed last place 2^-16445
      significand >>= (1 - biased);
      bits.significand = significand;
      return bits;
    }
    bits.signExponent |= static_cast<std::uint16_t>(biased);
    bits.significand = significand;
    return bits;
  }

 private:
  mpfr_t value_;
};

inline Bits mpfrResult(Operation operation, const Bits& a, const Bits& b) {
  Mpfr x, y, result;
  x.set(a);
  y.set(b);
  int ternary = 0;
  switch (operation) {
    case Operation::kAdd:
      ternary = mpfr_add(result.get(), x.get(), y.get(), MPFR_RNDN);
      break;
    case Operation::kSubtract:
      ternary = mpfr_sub(result.get(), x.get(), y.get(), MPFR_RNDN);
      break;
    case Operation::kMultiply:
      ternary = mpfr_mul(result.get(), x.get(), y.get(), MPFR_RNDN);
      break;
    case Operation::kDivide:
      ternary = mpfr_div(result.get(), x.get(), y.get(), MPFR_RNDN);
      break;
  }
  result.finish(ternary);
  return result.bits();
}

// -1, 0 or 1, or nothing when unordered.
inline std::optional<int> mpfrCompare(const Bits& a, const Bits& b) {
  Mpfr x, y;
  x.set(a);
  y.set(b);
  if (mpfr_unordered_p(x.get(), y.get())) return std::nullopt;
  const int order = mpfr_cmp(x.get(), y.get());
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
template <typename T>
std::optional<int> compareOf(const T& x, const T& y) {
  const bool less = x < y;
  const bool equal = x == y;
  const bool greater = x > y;
  if (!less && !equal && !greater) return std::nullopt;
  // Exactly one relation holds for ordered operands; anything else shows as 2.
  if (less + equal + greater != 1 || (x <= y) != (less || equal) ||
      (x >= y) != (greater || equal)) {
    return 2;
  }
  return less ? -1 : (greater ? 1 : 0);
}

// The stored bytes rounded by MPFR: 40 bits with halves away from zero, by scaling the value so
// those bits are whole and rounding to the nearest whole number (ties away); nothing for error 205.
inline std::optional<Real6> mpfrNarrow(const Bits& bits) {
  Mpfr x;
  x.set(bits);
  if (mpfr_nan_p(x.get()) || mpfr_inf_p(x.get())) return std::nullopt;
  if (mpfr_zero_p(x.get())) return Real6{};
  const long e = mpfr_get_exp(x.get());  // |x| in [2^(e-1), 2^e)
  // Below 2^-128 before rounding is zero.
  if (e - 1 < -128) return Real6{};
  mpfr_t scaled;
  mpfr_init2(scaled, 64);
  mpfr_mul_2si(scaled, x.get(), 40 - e, MPFR_RNDN);  // exact
  mpfr_round(scaled, scaled);                        // exact: at most 41 bits
  mpfr_abs(scaled, scaled, MPFR_RNDN);
  long exponent = e - 40;
  std::uint64_t kept = mpfr_get_uj(scaled, MPFR_RNDN);
  mpfr_clear(scaled);
  if (kept >> 40) {
    kept >>= 1;
    ++exponent;
  }
  const long biased = exponent + 39 + 129;
  if (biased > 255) return std::nullopt;
  Real6 result;
  result.bytes[0] = static_cast<std::uint8_t>(biased);
  for (int i = 0; i < 5; ++i) result.bytes[1 + i] = static_cast<std::uint8_t>(kept >> (8 * i));
  result.bytes[5] =
      static_cast<std::uint8_t>((result.bytes[5] & 0x7F) | (mpfr_signbit(x.get()) ? 0x80 : 0));
  return result;
}

// The widened stored value in MPFR: (2^39 + fraction) × 2^(e - 129 - 39).
inline Bits mpfrWiden(const Real6& value) {
  Mpfr x;
  const auto& b = value.bytes;
  if (b[0] == 0) return {};
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | (i == 5 ? (b[5] & 0x7Fu) : b[i]);
  mpfr_set_uj_2exp(x.get(), (std::uint64_t{1} << 39) | fraction, b[0] - 129 - 39, MPFR_RNDN);
  if (b[5] & 0x80) mpfr_neg(x.get(), x.get(), MPFR_RNDN);
  return x.bits();
}

inline Bits mpfrFromInteger(std::int32_t value) {
  Mpfr x;
  mpfr_set_si(x.get(), value, MPFR_RNDN);
  return x.bits();
}

// A money text read by MPFR, correctly rounded, with the program's rule for values outside the
// normal range: 0.
// The range is judged after rounding to 64 bits, so MPFR reads with room beyond both ends.
inline Bits mpfrFromText(const std::string& text) {
  Mpfr x;
  mpfr_set_emin(-100000);
  mpfr_set_emax(100000);
  mpfr_strtofr(x.get(), text.c_str(), nullptr, 10, MPFR_RNDN);
  const bool normal = mpfr_regular_p(x.get()) && mpfr_get_exp(x.get()) - 1 >= -16382 &&
                      mpfr_get_exp(x.get()) - 1 <= 16383;
  mpfr_set_emin(-16444);
  mpfr_set_emax(16384);
  if (!normal) return {};
  return x.bits();
}

// The whole-number text by the rounding rule over the exact decimal digits MPFR writes out.
inline std::string mpfrWholeText(const Bits& bits) {
  Mpfr x;
  x.set(bits);
  if (mpfr_nan_p(x.get())) return "nan";
  if (mpfr_inf_p(x.get())) return mpfr_signbit(x.get()) ? "-inf" : "inf";
  if (mpfr_zero_p(x.get())) return "0";
  // Enough digits for the exact expansion of any 64-bit value times 2^(e - 64).
  const long e = mpfr_get_exp(x.get());
  const std::size_t digits = static_cast<std::size_t>(40 + std::labs(e - 64));
  mpfr_exp_t point = 0;
  char* written = mpfr_get_str(nullptr, &point, 10, digits, x.get(), MPFR_RNDN);
  std::string all = written;
  mpfr_free_str(written);
  const bool negative = all[0] == '-';
  if (negative) all.erase(0, 1);
  model::ExactDecimal exact;
  if (point <= 0) {
    exact.whole = "0";
    exact.fraction = std::string(static_cast<std::size_t>(-point), '0') + all;
  } else if (static_cast<std::size_t>(point) >= all.size()) {
    exact.whole = all + std::string(static_cast<std::size_t>(point) - all.size(), '0');
  } else {
    exact.whole = all.substr(0, static_cast<std::size_t>(point));
    exact.fraction = all.substr(static_cast<std::size_t>(point));
  }
  while (!exact.fraction.empty() && exact.fraction.back() == '0') exact.fraction.pop_back();
  return model::wholeText(negative, exact);
}

}  // namespace ghetto::oracle
