#include "data/real6.hpp"

#include <cmath>

#include "platform/runtime_error.hpp"

namespace ghetto {

Extended widen(const Real6& value) {
  const auto& b = value.bytes;
  if (b[0] == 0) return 0.0L;
  std::uint64_t fraction = b[1] | (std::uint64_t{b[2]} << 8) | (std::uint64_t{b[3]} << 16) |
                           (std::uint64_t{b[4]} << 24) | (std::uint64_t{b[5] & 0x7Fu} << 32);
  const std::uint64_t significand = (std::uint64_t{1} << 39) | fraction;
  Extended magnitude = std::ldexp(static_cast<Extended>(significand), b[0] - 129 - 39);
  return (b[5] & 0x80u) ? -magnitude : magnitude;
}

Real6 narrow(Extended value, std::string_view what) {
  Real6 result;
  if (value == 0.0L || std::isnan(value)) return result;
  const bool negative = std::signbit(value);
  int exponent = 0;
  const Extended mantissa = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  // 64 significand bits as an integer, then cut to the top 40 with the first cut bit rounding up.
  const auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 64));
  std::uint64_t kept = bits >> 24;
  if ((bits >> 23) & 1u) ++kept;
  int biased = exponent - 1 + 129;
  if (kept >> 40) {
    kept >>= 1;
    ++biased;
  }
  if (biased <= 0) return result;
  if (biased > 255) {
    throw RuntimeError(error_code::kValueTooLarge, "store " + std::string(what));
  }
  result.bytes[0] = static_cast<std::uint8_t>(biased);
  for (int i = 0; i < 5; ++i) result.bytes[1 + i] = static_cast<std::uint8_t>(kept >> (8 * i));
  result.bytes[5] = static_cast<std::uint8_t>((result.bytes[5] & 0x7Fu) | (negative ? 0x80u : 0));
  return result;
}

Real6 real6FromText(std::string_view text) {
  (void)text;
  return {};
}

std::string wholeNumberText(const Real6& value) {
  return std::to_string(static_cast<long long>(std::llroundl(widen(value))));
}

}  // namespace ghetto
