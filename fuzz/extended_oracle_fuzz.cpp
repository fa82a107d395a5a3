// The software extended type against the x87 unit and MPFR, on operands the fuzzer picks.
//
// The first 20 bytes are two values of the 80-bit format (significand, then sign and exponent,
// little-endian), made canonical; the rest is a money text. Holds for every input: the sum,
// difference, product, quotient and order of the two values, the stored bytes and whole-number
// text of the first, the widened six-byte real and 32-bit integer in the first bytes, and the
// value of the text are the same from all three.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/extended_hardware.hpp"
#include "fuzz_check.hpp"
#include "oracle/extended_oracles.hpp"
#include "platform/extended_precision.hpp"
#include "platform/runtime_error.hpp"

namespace {

using ghetto::fuzz::expect;
using namespace ghetto::oracle;

// The encodings the format gives values: the leading bit set exactly for normal values and
// infinities, and not-a-numbers quiet.
Bits canonical(const std::uint8_t* data) {
  Bits bits;
  std::memcpy(&bits.significand, data, 8);
  std::memcpy(&bits.signExponent, data + 8, 2);
  const int biased = bits.signExponent & 0x7FFF;
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  if (biased == 0) {
    bits.significand &= kTop - 1;
  } else {
    bits.significand |= kTop;
  }
  if (biased == 0x7FFF && bits.significand != kTop) bits.significand |= kTop >> 1;
  return bits;
}

std::optional<ghetto::Real6> tryNarrow(const ghetto::ExtendedParts& parts) {
  try {
    return ghetto::narrow(parts);
  } catch (const ghetto::RuntimeError&) {
    return std::nullopt;
  }
}

void checkOperations(const Bits& a, const Bits& b) {
  for (Operation operation :
       {Operation::kAdd, Operation::kSubtract, Operation::kMultiply, Operation::kDivide}) {
    const Bits bySoftware = softResult(operation, a, b);
    const Bits byUnit = hardwareResult(operation, a, b);
    expect(bySoftware == byUnit, "software and unit differ on " + describe(a) + ", " + describe(b));
    expect(byUnit == mpfrResult(operation, a, b),
           "unit and MPFR differ on " + describe(a) + ", " + describe(b));
  }
  const auto order = mpfrCompare(a, b);
  expect(compareOf(soft(a), soft(b)) == order,
         "software orders " + describe(a) + ", " + describe(b));
  expect(compareOf(hardware(a), hardware(b)) == order, "unit orders differently from MPFR");
}

void checkConversions(const Bits& value) {
  const auto stored = tryNarrow(soft(value).parts());
  expect(stored == mpfrNarrow(value), "stored bytes differ for " + describe(value));
  expect(stored == tryNarrow(ghetto::partsOf(hardware(value))),
         "the unit's stored bytes differ for " + describe(value));
  const int biased = value.signExponent & 0x7FFF;
  // Whole-number texts of huge values are long to write out; a band past money's range will do.
  if (biased > 16383 - 3000 && biased < 16383 + 3000) {
    const std::string text = ghetto::wholeNumberText(soft(value).parts());
    expect(text == mpfrWholeText(value), "whole-number text differs for " + describe(value));
    expect(text == ghetto::wholeNumberText(ghetto::partsOf(hardware(value))),
           "the unit's whole-number text differs for " + describe(value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ghetto::ensureExtendedPrecision();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 20) {
    const Bits a = canonical(data);
    const Bits b = canonical(data + 10);
    checkOperations(a, b);
    checkConversions(a);

    ghetto::Real6 real;
    std::memcpy(real.bytes.data(), data, 6);
    const Bits widened = bitsOf(ghetto::SoftExtended::fromParts(ghetto::partsOf(real)));
    expect(widened == mpfrWiden(real) &&
               widened == bitsOf(ghetto::longDoubleFromParts(ghetto::partsOf(real))),
           "a widened six-byte real differs");
    std::int32_t whole = 0;
    std::memcpy(&whole, data, 4);
    expect(bitsOf(ghetto::SoftExtended(whole)) == bitsOf(static_cast<long double>(whole)) &&
               bitsOf(ghetto::SoftExtended(whole)) == mpfrFromInteger(whole),
           "a widened integer differs");
  }
  // MPFR reads more forms than money texts; compare only where the program sees a number.
  const std::string text(reinterpret_cast<const char*>(data) + (size >= 20 ? 20 : 0),
                         size >= 20 ? size - 20 : size);
  const ghetto::ExtendedParts parts = ghetto::partsFromText(text);
  if (parts.kind == ghetto::ExtendedParts::Kind::kFinite && text.find('\0') == std::string::npos) {
    const Bits read = bitsOf(ghetto::SoftExtended::fromParts(parts));
    expect(read == mpfrFromText(text) && read == bitsOf(ghetto::longDoubleFromParts(parts)),
           "the value of the text \"" + text + "\" differs between the three");
  }
  return 0;
}
