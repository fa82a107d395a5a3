#pragma once

#include <string_view>

namespace ghetto {

// A PC text screen: a cursor and a current color. Game text is 8-bit; every byte is shown as a
// glyph, so no control byte taken from game text reaches the terminal.
class Console {
 public:
  virtual ~Console() = default;
  virtual void clearScreen() = 0;
  // 0..15 select a foreground color and stop blinking; above 15 blink in value mod 16.
  virtual void setColor(int value) = 0;
  // Shows the bytes in the current color; they are on the screen when this returns.
  virtual void write(std::string_view text) = 0;
  virtual void endLine() = 0;
  // Sounds the bell once; the only raw control byte the program ever sends.
  virtual void bell() = 0;
  virtual void pause(int milliseconds) = 0;
};

}  // namespace ghetto
