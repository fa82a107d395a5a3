#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/ansi_console.hpp"
#include "platform/host.hpp"

namespace ghetto {

namespace {

class TerminalConsole;

// The console a stop sends the held bytes of: the signal handler has nothing else to find it by.
std::atomic<TerminalConsole*> consoleOfTheStop{nullptr};

// Standard output as a PC text screen, written with write(2) itself: a line goes out in one call,
// nothing stays behind in a library's buffer, and a stop's signal handler may send what is held.
class TerminalConsole final : public AnsiConsole {
 public:
  TerminalConsole() { consoleOfTheStop.store(this); }
  ~TerminalConsole() override {
    flush();
    TerminalConsole* self = this;
    consoleOfTheStop.compare_exchange_strong(self, nullptr);
  }
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

 private:
  void emit(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      // A terminal that another program set not to block: waited for as a blocking one would
      // be, so that no byte of the line is dropped while the terminal is still there.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd ready{STDOUT_FILENO, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void wait(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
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

void sendHeldConsoleOnStop() {
  if (TerminalConsole* console = consoleOfTheStop.load()) console->sendHeldOnStop();
}

}  // namespace ghetto
