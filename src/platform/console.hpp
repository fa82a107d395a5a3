#pragma once

#include <string_view>

namespace ghetto {

// A PC text screen: a cursor and a current color. Game text is 8-bit; every byte is shown as a
// glyph, so no control byte taken from game text reaches the terminal. A console may hold what a
// line shows until the line ends: it is on the screen at the line's end, before a pause starts,
// after flush and when the console goes.
class Console {
 public:
  virtual ~Console() = default;
  virtual void clearScreen() = 0;
  // 0..15 select a foreground color and stop blinking; above 15 blink in value mod 16.
  virtual void setColor(int value) = 0;
  // Shows the bytes in the current color.
  virtual void write(std::string_view text) = 0;
  virtual void endLine() = 0;
  // Sounds the bell once; the only raw control byte the program ever sends.
  virtual void bell() = 0;
  virtual void pause(int milliseconds) = 0;
  // Puts what the console holds on the screen: called before anything else reaches the terminal
  // (standard error) or reads the keyboard, so that the two keep the order they were made in.
  // A console that shows every call at once holds nothing.
  virtual void flush() {}
};

}  // namespace ghetto
