/*
 * Forks a child that takes a read lease on a file and reports the result through one pipe, which
 * the constructor waits on. The parent keeps the write end of a second pipe; closing it ends the
 * child, whose exit status tells end() whether the lease was broken.
 */
#include "support/lease_holder.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace ghetto::testing {

namespace {

volatile std::sig_atomic_t leaseBroken = 0;

extern "C" void noteBreak(int) {
  leaseBroken = 1;
}

// The holder's life after the fork: only async-signal-safe calls, and _exit. Its exit status is 1
// when its lease was broken, 0 when not, 2 when it could not take it.
[[noreturn]] void holdLease(const std::string& path, int lettingGo, int ready, int end) {
  struct sigaction action {};
  action.sa_handler = noteBreak;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGIO, &action, nullptr);
  const int fd = ::open(path.c_str(), O_RDONLY);
  const bool leased = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  const char answer = leased ? 'y' : 'n';
  if (::write(ready, &answer, 1) != 1 || !leased) ::_exit(2);
  ::close(ready);
  bool letGo = false;
  for (;;) {
    struct pollfd ended {
      end, POLLIN, 0
    };
    // The 5 ms limit bounds how long a break goes unnoticed when SIGIO arrives outside poll; an
    // interrupted poll returns -1 and falls through to the check.
    if (::poll(&ended, 1, 5) > 0) break;
    if (leaseBroken && !letGo && lettingGo >= 0) {
      // A wait of 1500 ms becomes 1 s and 500,000,000 ns.
      const struct timespec pause { lettingGo / 1000, (lettingGo % 1000) * 1'000'000L };
      ::nanosleep(&pause, nullptr);
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      letGo = true;
    }
  }
  ::_exit(leaseBroken ? 1 : 0);
}

}  // namespace

LeaseHolder::LeaseHolder(const std::filesystem::path& file, int lettingGoMilliseconds) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const UniqueFd readyIn(ends[0]);
  UniqueFd readyOut(ends[1]);
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  UniqueFd endIn(ends[0]);
  end_.reset(ends[1]);
  const std::string path = file.string();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(end_.get());  // so that the test's close is seen
    holdLease(path, lettingGoMilliseconds, readyOut.get(), endIn.get());
  }
  // With the parent's copy closed, a child that dies before answering gives end of file here, not
  // an endless wait.
  readyOut.reset();
  endIn.reset();
  char answer = 'n';
  leased_ = pid_ > 0 && ::read(readyIn.get(), &answer, 1) == 1 && answer == 'y';
}

bool LeaseHolder::end() {
  // A second call, such as the destructor's, repeats the first result.
  if (pid_ <= 0) return broken_;
  end_.reset();
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = 0;
  broken_ = WIFEXITED(status) && WEXITSTATUS(status) == 1;
  return broken_;
}

}  // namespace ghetto::testing
