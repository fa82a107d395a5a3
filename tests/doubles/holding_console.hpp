#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace ghetto::testing {

// A console that holds everything it is given until it is flushed, and then writes it to a stream
// it shares with other output, so that a test sees whether the console was flushed before that
// output came. Colors, the cleared screen and the bell are left out; a pause does not flush.
class HoldingConsole final : public Console {
 public:
  explicit HoldingConsole(std::ostream& screen) : screen_(screen) {}
  void clearScreen() override {}
  void setColor(int) override {}
  void write(std::string_view text) override { held_ += text; }
  void endLine() override { held_ += '\n'; }
  void bell() override {}
  void pause(int) override {}
  void flush() override {
    screen_ << held_;
    held_.clear();
  }

 private:
  std::ostream& screen_;
  std::string held_;
};

}  // namespace ghetto::testing
