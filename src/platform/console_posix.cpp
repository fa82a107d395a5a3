#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/cp437.hpp"
#include "platform/host.hpp"

namespace ghetto {

namespace {

// ANSI foreground numbers by PC color value.
constexpr int kAnsiColor[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// Standard output as a PC text screen. Every write is flushed, so what was shown is on the
// terminal when the call returns.
class TerminalConsole final : public Console {
 public:
  void clearScreen() override { emit("\x1b[2J\x1b[H"); }

  void setColor(int value) override {
    std::string codes;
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

  void write(std::string_view text) override { emit(cp437ToUtf8(text)); }
  void endLine() override { emit("\n"); }
  void bell() override { emit("\x07"); }

  void pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

 private:
  // A failed write is dropped: nothing on the console may change what the night does.
  static void emit(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }

  bool blinking_ = false;
};

}  // namespace

std::unique_ptr<Console> makeHostConsole() {
  // Console output has no failure of its own: a board that hangs up the terminal must not stop
  // the night half way, so neither the hang-up itself nor a write to a closed pipe kills the
  // program; such writes fail quietly.
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<TerminalConsole>();
}

}  // namespace ghetto
