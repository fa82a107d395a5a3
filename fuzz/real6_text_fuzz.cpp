// Money texts (the second line of boss.dat) to six-byte reals, and six stored bytes back and forth.
//
// Holds for every input: no crash; the only error is run-time error 205, and only for a value
// whose rounding reaches 2^127; a stored value is canonical (exponent 0 means six zero bytes)
// and survives widen(narrow(widen(x))) == widen(x); the text's value agrees with the C library's
// correctly rounded reading of the same grammar; narrowing agrees with a model written here; the
// whole-number text of any value is plain digits near the value.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "data/extended_text.hpp"
#include "fuzz_check.hpp"
#include "platform/extended_precision.hpp"
#include "platform/runtime_error.hpp"

namespace {

using ghetto::Extended;
using ghetto::Real6;
using ghetto::fuzz::expect;

// The smallest magnitude that rounds, halves away from zero, to 2^127: (2 - 2^-40) × 2^126.
constexpr Extended kTooLarge = 0x1.ffffffffffp126L;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Leading spaces, [+|-]digits[.digits][(E|e)[+|-]digits] with at least one digit before the
// exponent ("5." and ".5" count), and nothing after.
bool isMoneyText(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (at == text.size() || !isDigit(text[at])) return false;
    while (at < text.size() && isDigit(text[at])) ++at;
  }
  return at == text.size();
}

// Narrowing as the stored format defines it: the top 40 bits of the 64-bit significand, one added
// in magnitude when the first bit cut off is 1; zero below the range; nothing (error 205) when the
// exponent passes 255.
std::optional<Real6> modelNarrow(Extended value) {
  if (value == 0) return Real6{};
  int exponent = 0;
  const Extended fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
  auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  std::uint64_t kept = significand >> 24;
  if ((significand >> 23) & 1u) ++kept;
  int biased = exponent - 1 + 129;
  if (kept >> 40) {
    kept >>= 1;
    ++biased;
  }
  if (biased <= 0) return Real6{};
  if (biased > 255) return std::nullopt;
  Real6 out;
  out.bytes[0] = static_cast<std::uint8_t>(biased);
  for (int i = 0; i < 5; ++i) out.bytes[1 + i] = static_cast<std::uint8_t>(kept >> (8 * i));
  out.bytes[5] =
      static_cast<std::uint8_t>((out.bytes[5] & 0x7F) | (std::signbit(value) ? 0x80 : 0));
  return out;
}

bool isCanonical(const Real6& value) {
  if (value.bytes[0] != 0) return true;
  for (std::uint8_t b : value.bytes) {
    if (b != 0) return false;
  }
  return true;
}

void checkStoredValue(const Real6& value) {
  expect(isCanonical(value), "a stored zero keeps bytes after its zero exponent");
  const Extended wide = ghetto::widen(value);
  expect(std::isfinite(wide), "a stored value widens to an infinity or not a number");
  const Real6 again = ghetto::narrow(wide);  // exact, so never too large
  expect(again == value, "narrow(widen(x)) changed the bytes of a stored value");
  expect(ghetto::widen(again) == wide, "widen(narrow(widen(x))) != widen(x)");
  expect(!ghetto::wholeNumberText(value).empty(), "a stored value has an empty whole-number text");
}

// Any six bytes are a value; a zero exponent reads as zero whatever the rest holds.
void checkRawBytes(const std::uint8_t* data) {
  Real6 raw;
  for (std::size_t i = 0; i < raw.bytes.size(); ++i) raw.bytes[i] = data[i];
  const Extended wide = ghetto::widen(raw);
  expect(std::isfinite(wide), "six stored bytes widen to an infinity or not a number");
  if (raw.bytes[0] == 0) expect(wide == 0 && !std::signbit(wide), "exponent 0 is not +0");
  const Real6 stored = ghetto::narrow(wide);
  if (raw.bytes[0] != 0) expect(stored == raw, "widen then narrow changed six stored bytes");
  checkStoredValue(stored);
}

void checkTextValue(const std::string& text, Extended value) {
  expect(std::isfinite(value), "a text gave an infinity or not a number");
  if (!isMoneyText(text)) {
    expect(value == 0, "a text that is not wholly a number gave " + std::to_string(value));
    return;
  }
  // The C library reads the same grammar (and more) correctly rounded to nearest.
  char* end = nullptr;
  const Extended library = std::strtold(text.c_str(), &end);
  expect(end == text.c_str() + text.size(), "the C library stopped early on a money text");
  if (!std::isfinite(library)) {
    expect(value == 0, "a text that overflows the extended format did not give 0");
  } else if (std::fabs(library) < LDBL_MIN) {
    expect(value == 0 || std::fabs(value) == LDBL_MIN,
           "a text below the normal range did not give 0");
  } else if (std::fabs(library) > LDBL_MIN) {
    expect(value == library, "the text's value differs from the correctly rounded one");
  }
}

// Plain digits with "-" before a negative value; within one of the nearest whole number (the
// value is first taken to 18 significant digits); as many digits as the value's magnitude has.
void checkWholeNumberText(Extended value) {
  const std::string text = ghetto::wholeNumberText(value);
  const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  expect(text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos,
         "the whole-number text is not plain digits: " + text);
  expect(text.size() - start == 1 || text[start] != '0', "a whole-number text has a leading zero");
  const Extended magnitude = std::fabs(value);
  if (magnitude < 1e18L) {
    const long long nearest = std::llroundl(value);
    const long long shown = std::stoll(text);
    expect(shown - nearest <= 1 && nearest - shown <= 1,
           "the whole-number text " + text + " is not the nearest whole number");
  } else {
    const auto digits = static_cast<std::size_t>(std::floor(std::log10(magnitude))) + 1;
    const std::size_t shown = text.size() - start;
    expect(shown + 1 >= digits && shown <= digits + 1,
           "the whole-number text " + text + " has the wrong number of digits");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ghetto::ensureExtendedPrecision();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 6) checkRawBytes(data);

  // strtold stops at a zero byte; such a text is no number either way.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Extended value = ghetto::extendedFromText(text);
  if (text.find('\0') == std::string::npos) checkTextValue(text, value);
  checkWholeNumberText(value);

  const std::optional<Real6> model = modelNarrow(value);
  try {
    const Real6 stored = ghetto::real6FromText(text);
    expect(std::fabs(value) < kTooLarge, "a value of 2^127 or more after rounding was stored");
    expect(model && stored == *model, "the stored bytes differ from the narrowing rule");
    checkStoredValue(stored);
  } catch (const ghetto::RuntimeError& error) {
    if (error.code() != ghetto::error_code::kValueTooLarge) throw;
    expect(std::fabs(value) >= kTooLarge, "error 205 for a value that fits");
    expect(!model, "error 205 where the narrowing rule stores a value");
  }
  return 0;
}
