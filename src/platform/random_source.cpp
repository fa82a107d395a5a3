#include "platform/random_source.hpp"

namespace ghetto {

void SeededRandom::reseed(const TimeOfDay& time) {
  const std::uint64_t ticks =
      ((static_cast<std::uint64_t>(time.hour) * 60 + time.minute) * 60 + time.second) * 100 +
      time.hundredths;
  state_ = ticks;
}

// SplitMix64: every state gives a well-mixed output, so seeds one tick apart differ at once.
std::uint64_t SeededRandom::next() {
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int SeededRandom::random(int n) {
  if (n <= 0) return 0;
  // Rejection keeps every value equally likely.
  const std::uint64_t bound = static_cast<std::uint64_t>(n);
  if (bound != lastBound_) {
    lastBound_ = bound;
    lastLimit_ = UINT64_MAX - UINT64_MAX % bound;
  }
  const std::uint64_t limit = lastLimit_;
  std::uint64_t draw = next();
  while (draw >= limit) draw = next();
  return static_cast<int>(draw % bound);
}

}  // namespace ghetto
