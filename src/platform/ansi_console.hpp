#pragma once

#include <string_view>

#include "platform/console.hpp"

namespace ghetto {

// The screen as the bytes a terminal understands: ANSI color sequences and UTF-8 glyphs, the same
// on every host. The host says where the bytes go and how to wait.
class AnsiConsole : public Console {
 public:
  void clearScreen() override;
  void setColor(int value) override;
  void write(std::string_view text) override;
  void endLine() override;
  void bell() override;

 protected:
  // Sends the bytes so that they are on the terminal when it returns; a failure is dropped, since
  // nothing on the console may change what the night does.
  virtual void emit(std::string_view bytes) = 0;

 private:
  bool blinking_ = false;
};

}  // namespace ghetto
