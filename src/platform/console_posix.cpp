#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/ansi_console.hpp"
#include "platform/host.hpp"

namespace ghetto {

namespace {

// Standard output as a PC text screen. Every write is flushed, so what was shown is on the
// terminal when the call returns.
class TerminalConsole final : public AnsiConsole {
 public:
  void pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

 private:
  void emit(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }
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
