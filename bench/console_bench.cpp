#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "platform/host.hpp"
#include "text/color_writer.hpp"

// Registered here; the one main of the benchmark program runs every registered benchmark.
// The host console as the night uses it, on the real standard output: a treasury notice's two
// lines (eight colors), the pause after them skipped, to the null device and to a terminal (a
// pseudo-terminal whose other end a thread reads and drops). Beside the time, the counter
// writes_per_notice gives the write calls a notice makes, counted on a sequenced-packet socket,
// where each write is one message.

namespace {

void showNotice(ghetto::Console& console) {
  ghetto::writeColorLine(console, "`9Vito Corleone `2collected [`$2,500,000,000`2] interest. ");
  ghetto::writeColorLine(console, "`2Total Gold up to [`$52,499,999,999`2]  ");
}

// Standard output on the descriptor for as long as this lives.
class StandardOutputOn {
 public:
  explicit StandardOutputOn(int fd) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
  }
  ~StandardOutputOn() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  StandardOutputOn(const StandardOutputOn&) = delete;
  StandardOutputOn& operator=(const StandardOutputOn&) = delete;

 private:
  int saved_;
};

double writesPerNotice() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return -1;
  {
    const StandardOutputOn on(ends[1]);
    auto console = ghetto::makeHostConsole();
    showNotice(*console);
  }
  ::close(ends[1]);
  int messages = 0;
  char buffer[4096];
  while (::recv(ends[0], buffer, sizeof buffer, 0) > 0) ++messages;
  ::close(ends[0]);
  return messages;
}

void noticesTo(benchmark::State& state, int fd) {
  {
    const StandardOutputOn on(fd);
    auto console = ghetto::makeHostConsole();
    for (auto _ : state) showNotice(*console);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["writes_per_notice"] = writesPerNotice();
}

void consoleNoticeToNullDevice(benchmark::State& state) {
  const int null = ::open("/dev/null", O_WRONLY);
  noticesTo(state, null);
  ::close(null);
}

void consoleNoticeToTerminal(benchmark::State& state) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int terminal = ::open(::ptsname(master), O_WRONLY | O_NOCTTY);
  std::thread reader([master] {
    char buffer[1 << 16];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
  });
  noticesTo(state, terminal);
  ::close(terminal);  // the reader then sees the end
  reader.join();
  ::close(master);
}

BENCHMARK(consoleNoticeToNullDevice)->Name("console/notice_to_null_device")->UseRealTime();
BENCHMARK(consoleNoticeToTerminal)->Name("console/notice_to_terminal")->UseRealTime();

}  // namespace
