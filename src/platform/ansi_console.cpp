/*
 * Turns console calls into terminal bytes and gathers them in one fixed buffer until a line end, a
 * pause, a flush or lack of room sends them. Output enters through hold(), and send() passes the
 * buffer to the host's emit(). Both keep heldSize_ and sending_ valid for sendHeldOnStop(), which
 * may cut in between their steps.
 */
#include "platform/ansi_console.hpp"

#include <cstring>
#include <string>

#include "platform/cp437.hpp"

namespace ghetto {

namespace {
// ANSI foreground numbers by PC color value.
constexpr int kAnsiColor[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
}  // namespace

void AnsiConsole::clearScreen() {
  hold("\x1b[2J\x1b[H");
}

void AnsiConsole::setColor(int value) {
  std::string codes;
  // Value 20 switches blinking on and picks entry 4, code 31; a following 7 first sends the
  // blink-off code, then 37.
  if (value > 15) {
    codes = "\x1b[5m";
    blinking_ = true;
  } else if (blinking_) {
    codes = "\x1b[25m";
    blinking_ = false;
  }
  codes += "\x1b[" + std::to_string(kAnsiColor[value % 16]) + "m";
  hold(codes);
}

void AnsiConsole::write(std::string_view text) {
  hold(cp437ToUtf8(text));
}

void AnsiConsole::endLine() {
  hold("\n");
  send();
}

void AnsiConsole::bell() {
  hold("\x07");
}

void AnsiConsole::pause(int milliseconds) {
  send();
  wait(milliseconds);
}

void AnsiConsole::flush() {
  send();
}

void AnsiConsole::sendHeldOnStop() {
  if (!sending_.load()) send();
}

void AnsiConsole::hold(std::string_view bytes) {
  std::size_t size = heldSize_.load();
  if (bytes.size() > kHeldCapacity - size) {
    send();
    size = 0;
  }
  if (bytes.size() > kHeldCapacity) {
    emitMarked(bytes);
    return;
  }
  std::memcpy(held_ + size, bytes.data(), bytes.size());
  // Published after the bytes: a stop that comes in between sends what was held before.
  heldSize_.store(size + bytes.size());
}

void AnsiConsole::send() {
  const std::size_t size = heldSize_.load();
  if (size == 0) return;
  sending_.store(true);
  emit(std::string_view(held_, size));
  // Emptied while sending_ is still set, so a stop arriving after emit() does not send the same
  // bytes twice.
  heldSize_.store(0);
  sending_.store(false);
}

void AnsiConsole::emitMarked(std::string_view bytes) {
  sending_.store(true);
  emit(bytes);
  sending_.store(false);
}

}  // namespace ghetto
