#include "data/soft_extended.hpp"

#include "data/wide_number.hpp"

namespace ghetto {

namespace {

constexpr int kBias = 16383;
constexpr std::uint16_t kSignBit = 0x8000;
constexpr std::uint16_t kTopExponent = 0x7FFF;  // infinities and not-a-numbers
constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
// The place of a subnormal's last bit: 2^(1 - 16383 - 63).
constexpr int kLowestBitExponent = 1 - kBias - 63;

int bitLength(UInt128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const auto low = static_cast<std::uint64_t>(value);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// An operand taken apart: a finite nonzero value is ±significand × 2^exponent with the leading
// bit of the significand set (subnormals are normalised here).
struct Unpacked {
  enum class Kind { kZero, kFinite, kInfinity, kNotANumber };
  Kind kind;
  bool negative;
  std::uint64_t significand;
  int exponent;
};

Unpacked unpack(const SoftExtended& value) {
  const bool negative = (value.signExponent() & kSignBit) != 0;
  const int biased = value.signExponent() & kTopExponent;
  std::uint64_t significand = value.significand();
  if (biased == kTopExponent) {
    const bool infinity = (significand << 1) == 0;
    return {infinity ? Unpacked::Kind::kInfinity : Unpacked::Kind::kNotANumber, negative,
            significand, 0};
  }
  if (significand == 0) return {Unpacked::Kind::kZero, negative, 0, 0};
  // A subnormal's value is significand × 2^-16445, as is that of an exponent field of 1.
  int exponent = (biased == 0 ? 1 : biased) - kBias - 63;
  const int shift = __builtin_clzll(significand);
  significand <<= shift;
  exponent -= shift;
  return {Unpacked::Kind::kFinite, negative, significand, exponent};
}

SoftExtended signedZero(bool negative) {
  return SoftExtended::fromBits(negative ? kSignBit : 0, 0);
}

SoftExtended infinity(bool negative) {
  return SoftExtended::fromBits(
      static_cast<std::uint16_t>((negative ? kSignBit : 0) | kTopExponent), kLeadingBit);
}

// What the unit gives for an invalid operation: the negative quiet not-a-number.
SoftExtended defaultNotANumber() {
  return SoftExtended::fromBits(kSignBit | kTopExponent, kLeadingBit | kQuietBit);
}

// A not-a-number operand passes through made quiet; of two, the one with the larger significand.
SoftExtended propagateNotANumber(const SoftExtended& a, const SoftExtended& b) {
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  const SoftExtended* pick = &a;
  if (x.kind != Unpacked::Kind::kNotANumber) {
    pick = &b;
  } else if (y.kind == Unpacked::Kind::kNotANumber &&
             (b.significand() | kQuietBit) > (a.significand() | kQuietBit)) {
    pick = &b;
  }
  return SoftExtended::fromBits(pick->signExponent(), pick->significand() | kQuietBit);
}

// ±(significand × 2^exponent, and a little more when sticky) rounded once to the format: to 64
// bits in the normal range, to the subnormal's fixed last bit below it, ties to even; an
// infinity above it.
SoftExtended roundAndPack(bool negative, UInt128 significand, int exponent, bool sticky) {
  if (significand == 0) return signedZero(negative);  // callers pass sticky only with bits
  const int length = bitLength(significand);
  const int topBit = exponent + length - 1;
  if (topBit > kBias) return infinity(negative);
  int lowBit = topBit - 63;
  if (lowBit < kLowestBitExponent) lowBit = kLowestBitExponent;
  const int drop = lowBit - exponent;
  std::uint64_t kept = 0;
  bool roundBit = false;
  if (drop <= 0) {
    kept = static_cast<std::uint64_t>(significand << -drop);
  } else {
    if (drop < 128) {
      kept = static_cast<std::uint64_t>(significand >> drop);
      roundBit = ((significand >> (drop - 1)) & 1u) != 0;
      sticky = sticky || (significand & ((UInt128{1} << (drop - 1)) - 1)) != 0;
    } else {
      roundBit = drop == 128 && (significand >> 127) != 0;
      sticky = sticky || (drop == 128 ? (significand << 1) != 0 : true);
    }
    if (roundBit && (sticky || (kept & 1u))) {
      ++kept;
      if (kept == 0) {  // carried out of 64 bits: 2^64 is 2^63 at the next place
        kept = kLeadingBit;
        ++lowBit;
      }
    }
  }
  if (kept == 0) return signedZero(negative);
  const std::uint16_t sign = negative ? kSignBit : 0;
  if ((kept & kLeadingBit) == 0) return SoftExtended::fromBits(sign, kept);  // subnormal
  const int biased = lowBit + 63 + kBias;
  if (biased >= kTopExponent) return infinity(negative);
  return SoftExtended::fromBits(static_cast<std::uint16_t>(sign | biased), kept);
}

SoftExtended addMagnitudes(const Unpacked& a, const Unpacked& b, bool subtract) {
  // The larger exponent first; the other is lined up below it with its lost bits kept as a
  // sticky last bit. 62 spare bits leave room for the carry and keep that bit far below the
  // rounding place even when a difference loses its top bit.
  const bool aFirst = a.exponent >= b.exponent;
  const Unpacked& big = aFirst ? a : b;
  const Unpacked& little = aFirst ? b : a;
  const int gap = big.exponent - little.exponent;
  const UInt128 bigAligned = UInt128{big.significand} << 62;
  UInt128 littleAligned = UInt128{little.significand} << 62;
  if (gap >= 126) {
    littleAligned = 1;
  } else if (gap > 0) {
    const bool lost = (littleAligned & ((UInt128{1} << gap) - 1)) != 0;
    littleAligned = (littleAligned >> gap) | (lost ? 1u : 0u);
  }
  const int exponent = big.exponent - 62;
  if (!subtract) return roundAndPack(a.negative, bigAligned + littleAligned, exponent, false);
  if (bigAligned == littleAligned)
    return signedZero(false);  // x - x is +0 when rounding to nearest
  // The sign of the larger magnitude; b's sign is already the subtracted one's.
  if (bigAligned > littleAligned) {
    return roundAndPack(big.negative, bigAligned - littleAligned, exponent, false);
  }
  return roundAndPack(little.negative, littleAligned - bigAligned, exponent, false);
}

SoftExtended add(const SoftExtended& left, const SoftExtended& right, bool negateRight) {
  Unpacked a = unpack(left);
  Unpacked b = unpack(right);
  if (a.kind == Unpacked::Kind::kNotANumber || b.kind == Unpacked::Kind::kNotANumber) {
    return propagateNotANumber(left, right);
  }
  if (negateRight) b.negative = !b.negative;
  if (a.kind == Unpacked::Kind::kInfinity || b.kind == Unpacked::Kind::kInfinity) {
    if (a.kind == Unpacked::Kind::kInfinity && b.kind == Unpacked::Kind::kInfinity &&
        a.negative != b.negative) {
      return defaultNotANumber();
    }
    return infinity(a.kind == Unpacked::Kind::kInfinity ? a.negative : b.negative);
  }
  if (a.kind == Unpacked::Kind::kZero && b.kind == Unpacked::Kind::kZero) {
    return signedZero(a.negative && b.negative);
  }
  if (a.kind == Unpacked::Kind::kZero) {
    return roundAndPack(b.negative, b.significand, b.exponent, false);
  }
  if (b.kind == Unpacked::Kind::kZero) {
    return roundAndPack(a.negative, a.significand, a.exponent, false);
  }
  return addMagnitudes(a, b, a.negative != b.negative);
}

}  // namespace

SoftExtended SoftExtended::fromParts(const ExtendedParts& parts) {
  switch (parts.kind) {
    case ExtendedParts::Kind::kZero:
      return signedZero(parts.negative);
    case ExtendedParts::Kind::kInfinity:
      return infinity(parts.negative);
    case ExtendedParts::Kind::kNotANumber:
      return defaultNotANumber();
    case ExtendedParts::Kind::kFinite:
      break;
  }
  return roundAndPack(parts.negative, parts.significand, parts.exponent, false);
}

ExtendedParts SoftExtended::parts() const {
  const Unpacked value = unpack(*this);
  switch (value.kind) {
    case Unpacked::Kind::kZero:
      return {ExtendedParts::Kind::kZero, value.negative, 0, 0};
    case Unpacked::Kind::kInfinity:
      return {ExtendedParts::Kind::kInfinity, value.negative, 0, 0};
    case Unpacked::Kind::kNotANumber:
      return {ExtendedParts::Kind::kNotANumber, value.negative, 0, 0};
    case Unpacked::Kind::kFinite:
      break;
  }
  return ExtendedParts::finite(value.negative, value.significand, value.exponent);
}

SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) {
  return add(a, b, false);
}

SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) {
  return add(a, b, true);
}

SoftExtended operator*(const SoftExtended& left, const SoftExtended& right) {
  const Unpacked a = unpack(left);
  const Unpacked b = unpack(right);
  if (a.kind == Unpacked::Kind::kNotANumber || b.kind == Unpacked::Kind::kNotANumber) {
    return propagateNotANumber(left, right);
  }
  const bool negative = a.negative != b.negative;
  if (a.kind == Unpacked::Kind::kInfinity || b.kind == Unpacked::Kind::kInfinity) {
    if (a.kind == Unpacked::Kind::kZero || b.kind == Unpacked::Kind::kZero) {
      return defaultNotANumber();
    }
    return infinity(negative);
  }
  if (a.kind == Unpacked::Kind::kZero || b.kind == Unpacked::Kind::kZero) {
    return signedZero(negative);
  }
  return roundAndPack(negative, UInt128{a.significand} * b.significand, a.exponent + b.exponent,
                      false);
}

SoftExtended operator/(const SoftExtended& left, const SoftExtended& right) {
  const Unpacked a = unpack(left);
  const Unpacked b = unpack(right);
  if (a.kind == Unpacked::Kind::kNotANumber || b.kind == Unpacked::Kind::kNotANumber) {
    return propagateNotANumber(left, right);
  }
  const bool negative = a.negative != b.negative;
  if (a.kind == Unpacked::Kind::kInfinity) {
    return b.kind == Unpacked::Kind::kInfinity ? defaultNotANumber() : infinity(negative);
  }
  if (b.kind == Unpacked::Kind::kInfinity) return signedZero(negative);
  if (b.kind == Unpacked::Kind::kZero) {
    return a.kind == Unpacked::Kind::kZero ? defaultNotANumber() : infinity(negative);
  }
  if (a.kind == Unpacked::Kind::kZero) return signedZero(negative);
  // Both significands lie in [2^63, 2^64): the quotient of a × 2^64 by b has 64 or 65 bits; two
  // more from the remainder decide the rounding, and what is left says whether anything is below.
  const UInt128 dividend = UInt128{a.significand} << 64;
  const UInt128 quotient = dividend / b.significand;
  const UInt128 remainder = (dividend % b.significand) << 2;
  const UInt128 extended = (quotient << 2) | (remainder / b.significand);
  const bool sticky = remainder % b.significand != 0;
  return roundAndPack(negative, extended, a.exponent - b.exponent - 66, sticky);
}

bool operator==(const SoftExtended& left, const SoftExtended& right) {
  const Unpacked a = unpack(left);
  const Unpacked b = unpack(right);
  if (a.kind == Unpacked::Kind::kNotANumber || b.kind == Unpacked::Kind::kNotANumber) return false;
  if (a.kind == Unpacked::Kind::kZero && b.kind == Unpacked::Kind::kZero) return true;
  return left.signExponent() == right.signExponent() && left.significand() == right.significand();
}

bool operator<(const SoftExtended& left, const SoftExtended& right) {
  const Unpacked a = unpack(left);
  const Unpacked b = unpack(right);
  if (a.kind == Unpacked::Kind::kNotANumber || b.kind == Unpacked::Kind::kNotANumber) return false;
  if (a.kind == Unpacked::Kind::kZero && b.kind == Unpacked::Kind::kZero) return false;
  if (a.negative != b.negative) return a.negative;
  // Same sign: the exponent field, then the significand, order the magnitudes.
  const auto magnitudeKey = [](const SoftExtended& value) {
    return (UInt128{static_cast<std::uint16_t>(value.signExponent() & kTopExponent)} << 64) |
           value.significand();
  };
  const bool smaller = magnitudeKey(left) < magnitudeKey(right);
  const bool larger = magnitudeKey(right) < magnitudeKey(left);
  return a.negative ? larger : smaller;
}

}  // namespace ghetto
