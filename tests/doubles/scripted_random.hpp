#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/random_source.hpp"

namespace ghetto::testing {

// Gives the draws the test scripted, in order, and records every reseed and every range asked
// for. With the script used up it draws 0. The log reads like "reseed", "random 5", ...
// onReseed and onDraw, when set, run at each reseed and draw, so a test can look at the world
// at that moment.
class ScriptedRandom final : public RandomSource {
 public:
  ScriptedRandom() = default;
  explicit ScriptedRandom(std::deque<int> draws) : draws(std::move(draws)) {}

  void reseed(const TimeOfDay&) override {
    ++reseeds;
    log.push_back("reseed");
    if (onReseed) onReseed();
  }
  int random(int n) override {
    log.push_back("random " + std::to_string(n));
    ranges.push_back(n);
    if (onDraw) onDraw();
    if (draws.empty()) return 0;
    const int value = draws.front();
    draws.pop_front();
    if (value < 0 || value >= n) outOfRange = true;
    return value;
  }

  std::deque<int> draws;
  std::vector<int> ranges;
  std::vector<std::string> log;
  int reseeds = 0;
  bool outOfRange = false;  // a scripted draw that Random(n) could never give
  std::function<void()> onReseed;
  std::function<void()> onDraw;
};

}  // namespace ghetto::testing
