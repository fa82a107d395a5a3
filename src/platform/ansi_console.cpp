/*
 * Turns screen calls into ANSI sequences and UTF-8 text, handing the bytes to the host's emit().
 */
#include "platform/ansi_console.hpp"

#include <string>

#include "platform/cp437.hpp"

namespace ghetto {

namespace {
// ANSI foreground numbers by PC color value.
constexpr int kAnsiColor[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
}  // namespace

void AnsiConsole::clearScreen() {
  emit("\x1b[2J\x1b[H");
}

void AnsiConsole::setColor(int value) {
  std::string codes;
  // Values above 15 blink: 20 sends blink on, then 20 % 16 = 4 picks code 31. The flag lets the
  // next steady color end the blinking once.
  if (value > 15) {
    codes = "\x1b[5m";
    blinking_ = true;
  } else if (blinking_) {
    codes = "\x1b[25m";
    blinking_ = false;
  }
  codes += "\x1b[" + std::to_string(kAnsiColor[value % 16]) + "m";
  emit(codes);
}

void AnsiConsole::write(std::string_view text) {
  emit(cp437ToUtf8(text));
}

void AnsiConsole::endLine() {
  emit("\n");
}

void AnsiConsole::bell() {
  emit("\x07");
}

}  // namespace ghetto
