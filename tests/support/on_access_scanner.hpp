#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/unique_fd_posix.hpp"

namespace ghetto::testing {

// Another process that scans a file on access, as a virus scanner does (fanotify permission
// events): every open of the file waits inside the system until the scanner lets it go, after the
// open has found the file and taken its access (write access too), before it reaches a lease. It
// holds the opens of one process until letGo() and lets every other open go at once. The watch
// stays with the file it was set on, whatever name that file has later.
class OnAccessScanner {
 public:
  OnAccessScanner(const std::filesystem::path& file, pid_t held);
  ~OnAccessScanner();
  OnAccessScanner(const OnAccessScanner&) = delete;
  OnAccessScanner& operator=(const OnAccessScanner&) = delete;

  // False where the system gives no such events to this process (not root, a kernel without them).
  bool watching() const { return watching_; }
  // Whether an open of the held process is waiting, within milliseconds.
  bool holdsAnOpenWithin(int milliseconds);
  // The held opens go on, and later ones of that process too.
  void letGo();

 private:
  pid_t pid_ = 0;
  UniqueFd control_;  // a byte lets go; its close ends the scanner
  UniqueFd holding_;  // a byte for each open held
  bool watching_ = false;
};

}  // namespace ghetto::testing
