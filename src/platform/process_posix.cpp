#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/dos_names_posix.hpp"
#include "platform/host.hpp"
#include "platform/runtime_error.hpp"
#include "platform/stop_requests.hpp"
#include "platform/unique_fd_posix.hpp"

namespace ghetto {

IoCode openStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is this one.
    UniqueFd opened(::open("/dev/null", O_RDWR));
    if (!opened) return errno == ENOENT ? error_code::kFileNotFound : error_code::kAccessDenied;
    if (opened.get() != fd) return error_code::kAccessDenied;
    (void)opened.release();  // the standard stream from now on
  }
  return 0;
}

namespace {

// What the signal handler needs, formed before any signal can use it: the handler may only make
// async-signal-safe calls, so it reads plain memory and calls unlink, write and _exit (the
// console's held bytes go out the same way).
// The night's unfinished files: the temporary file and the journal of its news.
constexpr int kMaxRemovals = 2;
char removalPaths[kMaxRemovals][PATH_MAX];
volatile std::sig_atomic_t removalsArmed = 0;

// Every signal whose default would end the night without a word: the interrupt and terminate
// requests, and the quit, user and alarm signals, which a board or a script may send for the same
// purpose. Each stops the night cleanly.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

void writeAll(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

extern "C" void stopNow(int signal) {
  for (int i = 0; i < removalsArmed; ++i) ::unlink(removalPaths[i]);
  char number[4];
  std::size_t digits = 0;
  for (int rest = signal; rest > 0 && digits < sizeof number; rest /= 10) {
    number[sizeof number - 1 - digits++] = static_cast<char>('0' + rest % 10);
  }
  sendHeldConsoleOnStop();
  writeAll(kStopReportBefore, sizeof kStopReportBefore - 1);
  writeAll(number + sizeof number - digits, digits);
  writeAll(kStopReportAfter, sizeof kStopReportAfter - 1);
  ::_exit(128 + signal);
}

class PosixStopRequests final : public StopRequests {
 public:
  PosixStopRequests() {
    // A write beyond the file size limit then fails with EFBIG, which is reported as a disk write
    // error, instead of the signal ending the night with nothing said.
    ::signal(SIGXFSZ, SIG_IGN);
    for (int signal : kStopSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = stopNow;
      action.sa_mask = stopSignalSet();  // one stop at a time
      ::sigaction(signal, &action, nullptr);
    }
  }

  void removeOnStop(const std::string& written) override {
    // The entry as the file system finds or makes it, whatever the case of the directories.
    const std::string path = DosNames().find(written);
    // The handler must never see a half-copied path.
    const sigset_t stops = stopSignalSet();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    const int armed = removalsArmed;
    bool known = false;
    for (int i = 0; i < armed; ++i) known = known || path == removalPaths[i];
    if (!known && armed < kMaxRemovals && path.size() < PATH_MAX) {
      std::memcpy(removalPaths[armed], path.c_str(), path.size() + 1);
      removalsArmed = armed + 1;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }

  void holdUntilEnd() override {
    const sigset_t stops = stopSignalSet();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    if (!held_) beforeHold_ = before;
    held_ = true;
  }

  // A request that came while held is delivered as the signals are let through.
  void releaseHold() override {
    if (!held_) return;
    held_ = false;
    ::sigprocmask(SIG_SETMASK, &beforeHold_, nullptr);
  }

 private:
  bool held_ = false;
  sigset_t beforeHold_{};
};

}  // namespace

std::unique_ptr<StopRequests> makeHostStopRequests() {
  return std::make_unique<PosixStopRequests>();
}

}  // namespace ghetto
