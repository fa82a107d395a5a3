/*
 * Forks a child that asks the kernel for permission events on a file's opens and answers them with
 * an allow, at once or after a wait. Three pipes join it to the test: one reports whether the
 * watch was set, one carries the release byte or the end, and one brings a byte for each open
 * held.
 */
#include "support/on_access_scanner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace ghetto::testing {

namespace {

// Each event brings its own descriptor, which names the open in the response and must be closed
// afterwards.
void allow(int group, int fd) {
  const struct fanotify_response response { fd, FAN_ALLOW };
  (void)!::write(group, &response, sizeof response);
  ::close(fd);
}

// The scanner's life after the fork: only async-signal-safe calls, and _exit. An open that waits
// for an answer when the scanner ends is let go by the system.
[[noreturn]] void scan(const std::string& path, pid_t held, int ready, int control, int holding) {
  // Permission events need a content class; the plain notification class refuses them.
  const int group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  const bool watching = group >= 0 && ::fanotify_mark(group, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD,
                                                      path.c_str()) == 0;
  const char answer = watching ? 'y' : 'n';
  if (::write(ready, &answer, 1) != 1 || !watching) ::_exit(1);
  ::close(ready);
  constexpr int kMostHeld = 64;
  int waiting[kMostHeld];
  int heldCount = 0;
  bool letGo = false;
  for (;;) {
    struct pollfd looks[2] = {{group, POLLIN, 0}, {control, POLLIN, 0}};
    if (::poll(looks, 2, -1) < 0) continue;
    if (looks[1].revents != 0) {
      char byte = 0;
      // One byte releases the held opens and turns holding off for good; end of file, read as 0,
      // does the same and ends the scanner.
      const ssize_t got = ::read(control, &byte, 1);
      letGo = true;
      for (int i = 0; i < heldCount; ++i) allow(group, waiting[i]);
      heldCount = 0;
      if (got <= 0) ::_exit(0);
    }
    if (looks[0].revents == 0) continue;
    alignas(struct fanotify_event_metadata) char buffer[4096];
    ssize_t got = ::read(group, buffer, sizeof buffer);
    auto* event = reinterpret_cast<struct fanotify_event_metadata*>(buffer);
    // One read can bring several events, and a failed read, with got at -1, skips the loop.
    for (; FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
      if (event->fd < 0) continue;
      // A 65th open is allowed at once, since the array has 64 places.
      if (event->pid == held && !letGo && heldCount < kMostHeld) {
        waiting[heldCount++] = event->fd;
        (void)!::write(holding, "h", 1);
      } else {
        allow(group, event->fd);
      }
    }
  }
}

}  // namespace

OnAccessScanner::OnAccessScanner(const std::filesystem::path& file, pid_t held) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const UniqueFd readyIn(ends[0]);
  UniqueFd readyOut(ends[1]);
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  UniqueFd controlIn(ends[0]);
  control_.reset(ends[1]);
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  holding_.reset(ends[0]);
  UniqueFd holdingOut(ends[1]);
  const std::string path = file.string();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(control_.get());  // so that the test's close is seen
    scan(path, held, readyOut.get(), controlIn.get(), holdingOut.get());
  }
  readyOut.reset();
  controlIn.reset();
  holdingOut.reset();
  char answer = 'n';
  watching_ = pid_ > 0 && ::read(readyIn.get(), &answer, 1) == 1 && answer == 'y';
}

OnAccessScanner::~OnAccessScanner() {
  if (pid_ <= 0) return;
  // The close has to come before the wait: the child leaves its loop on this end of file.
  control_.reset();
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool OnAccessScanner::holdsAnOpenWithin(int milliseconds) {
  struct pollfd look {
    holding_.get(), POLLIN, 0
  };
  if (::poll(&look, 1, milliseconds) <= 0) return false;
  char byte = 0;
  // Each true answer uses up one byte, so a second call asks about another held open.
  return ::read(holding_.get(), &byte, 1) == 1;
}

void OnAccessScanner::letGo() {
  if (control_) (void)!::write(control_.get(), "g", 1);
}

}  // namespace ghetto::testing
