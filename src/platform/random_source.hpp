#pragma once

#include <cstdint>

#include "platform/clock.hpp"

namespace ghetto {

// The program-wide pseudo-random generator.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void reseed(const TimeOfDay& time) = 0;
  // A whole number from 0 to n - 1, each equally likely; 0 when n is 0 or less.
  virtual int random(int n) = 0;
};

// The same seed gives the same draws on every host: the state is pure integer arithmetic.
class SeededRandom final : public RandomSource {
 public:
  void reseed(const TimeOfDay& time) override;
  int random(int n) override;

 private:
  std::uint64_t next();
  std::uint64_t state_ = 0;
  // The rejection limit of the last range asked for: the pass asks for the same one every record,
  // and working it out again costs a division.
  std::uint64_t lastBound_ = 0;
  std::uint64_t lastLimit_ = 0;
};

}  // namespace ghetto
