/*
 * Does unsigned arithmetic of any length on 32-bit words, lowest word first, for exact scaling and
 * division. Zero is an empty vector and the top word is never zero. lessThan compares lengths
 * first and depends on that, so operations that can leave zero words on top end in trim.
 * divideToFewBits is built from shiftLeft, lessThan, subtract and shiftRightOne.
 */
#include "data/wide_number.hpp"

#include <cstddef>

namespace ghetto {

WideNumber::WideNumber(std::uint32_t value) {
  if (value != 0) words_.push_back(value);
}

WideNumber WideNumber::fromUInt64(std::uint64_t value) {
  // With a zero high half the number stays empty, the shift does nothing, and multiplyAdd brings
  // the low half in as its carry.
  WideNumber number(static_cast<std::uint32_t>(value >> 32));
  number.shiftLeft(32);
  number.multiplyAdd(1, static_cast<std::uint32_t>(value));
  return number;
}

int WideNumber::bitLength() const {
  if (words_.empty()) return 0;
  int top = 32;
  while (!((words_.back() >> (top - 1)) & 1u)) --top;
  return static_cast<int>(words_.size() - 1) * 32 + top;
}

void WideNumber::multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (auto& word : words_) {
    // Cannot overflow: (2^32 - 1) × (2^32 - 1) + (2^32 - 1) is still below 2^64.
    const std::uint64_t product = std::uint64_t{word} * factor + carry;
    word = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) words_.push_back(static_cast<std::uint32_t>(carry));
  trim();
}

void WideNumber::multiplyByPowerOfFive(long long count) {
  constexpr std::uint32_t kFiveToThirteen = 1220703125u;
  // 5^13 is the largest power of five that fits 32 bits; a count of 30 takes two such steps and
  // then 5^4 = 625.
  for (; count >= 13; count -= 13) multiplyAdd(kFiveToThirteen, 0);
  std::uint32_t rest = 1;
  for (; count > 0; --count) rest *= 5;
  multiplyAdd(rest, 0);
}

void WideNumber::shiftLeft(int bits) {
  if (words_.empty() || bits == 0) return;
  const std::size_t wordShift = static_cast<std::size_t>(bits / 32);
  const int bitShift = bits % 32;
  words_.insert(words_.begin(), wordShift, 0u);
  // Shifting a 32-bit word by 32 is undefined, so a shift by whole words must skip the carry loop.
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

void WideNumber::shiftRightOne() {
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const std::uint32_t next = i + 1 < words_.size() ? words_[i + 1] : 0u;
    words_[i] = (words_[i] >> 1) | (next << 31);
  }
  trim();
}

bool lessThan(const WideNumber& a, const WideNumber& b) {
  if (a.words_.size() != b.words_.size()) return a.words_.size() < b.words_.size();
  for (std::size_t i = a.words_.size(); i-- > 0;) {
    if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i];
  }
  return false;
}

void WideNumber::subtract(const WideNumber& smaller) {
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

void WideNumber::trim() {
  while (!words_.empty() && words_.back() == 0) words_.pop_back();
}

UInt128 divideToFewBits(WideNumber& numerator, const WideNumber& denominator, int quotientBits) {
  WideNumber shifted = denominator;
  shifted.shiftLeft(quotientBits - 1);
  UInt128 quotient = 0;
  // Binary long division: 13 / 3 in 3 bits tries 12, 6 and 3, which gives binary 100 and leaves 1.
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

}  // namespace ghetto
