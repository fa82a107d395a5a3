/*
 * Converts between the six-byte form and sign, exponent and a 64-bit significand. Both directions
 * use integer arithmetic on these parts, and the Extended overloads only wrap the parts versions.
 * Widening loses nothing; narrowing rounds and can refuse.
 */
#include "data/real6.hpp"

#include <string>

#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

// The exponent byte of 1.0: partsOf turns 129 into exponent -63 under a significand of 2^63, and
// narrow turns that back into 129.
constexpr int kBias = 129;

[[noreturn]] void refuseTooLarge(std::string_view what) {
  throw RuntimeError(error_code::kValueTooLarge, "store " + std::string(what));
}

}  // namespace

ExtendedParts partsOf(const Real6& value) {
  const auto& b = value.bytes;
  if (b[0] == 0) return {};
  const std::uint64_t fraction = b[1] | (std::uint64_t{b[2]} << 8) | (std::uint64_t{b[3]} << 16) |
                                 (std::uint64_t{b[4]} << 24) | (std::uint64_t{b[5] & 0x7Fu} << 32);
  // The format leaves out the leading one, so it is put back at bit 39, then the 40 bits move up
  // to end at bit 63.
  const std::uint64_t significand = ((std::uint64_t{1} << 39) | fraction) << 24;
  return ExtendedParts::finite((b[5] & 0x80u) != 0, significand, b[0] - kBias - 63);
}

Extended widen(const Real6& value) {
  return extendedFromParts(partsOf(value));
}

Real6 narrow(const ExtendedParts& value, std::string_view what) {
  if (value.kind == ExtendedParts::Kind::kInfinity ||
      value.kind == ExtendedParts::Kind::kNotANumber) {
    refuseTooLarge(what);
  }
  Real6 result;
  if (value.kind == ExtendedParts::Kind::kZero || value.significand == 0) return result;
  // The significand may arrive with leading zeros; this scan ends because zero has already
  // returned.
  int topBit = 63;
  while (!((value.significand >> topBit) & 1u)) --topBit;
  const std::uint64_t significand = value.significand << (63 - topBit);
  int biased = value.exponent + topBit + kBias;
  // Below the range before rounding: a carry out of the cut never lifts a value into it.
  if (biased <= 0) return result;
  // Keep the top 40 of the 64 bits; the first bit cut off rounds the magnitude up.
  std::uint64_t kept = significand >> 24;
  if ((significand >> 23) & 1u) ++kept;
  // Rounding up forty ones gives 2^40, which is halved to 2^39 with the exponent one higher.
  if (kept >> 40) {
    kept >>= 1;
    ++biased;
  }
  // Checked after the carry, which can lift 255 to 256.
  if (biased > 255) refuseTooLarge(what);
  result.bytes[0] = static_cast<std::uint8_t>(biased);
  for (int i = 0; i < 5; ++i) result.bytes[1 + i] = static_cast<std::uint8_t>(kept >> (8 * i));
  // The leading one sits in the top bit of byte 5 and gives way to the sign: 10 has bytes 132, 0,
  // 0, 0, 0, 0x20.
  result.bytes[5] =
      static_cast<std::uint8_t>((result.bytes[5] & 0x7Fu) | (value.negative ? 0x80u : 0));
  return result;
}

Real6 narrow(Extended value, std::string_view what) {
  return narrow(partsOf(value), what);
}

}  // namespace ghetto
