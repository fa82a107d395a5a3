#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/unique_fd_posix.hpp"

namespace ghetto::testing {

// Another process that only reads a file and holds a read lease on it, as a file server for other
// machines does for a client that has the file open: an open for writing by anyone else breaks
// the lease, and the holder lets it go lettingGoMilliseconds after the break (a negative number:
// never; then the system ends the lease after its lease-break-time). It keeps the file open for
// reading until it is ended.
class LeaseHolder {
 public:
  LeaseHolder(const std::filesystem::path& file, int lettingGoMilliseconds);
  ~LeaseHolder() { end(); }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // Whether the lease was granted.
  bool leased() const { return leased_; }
  // Ends the holder; whether its lease had been broken by then.
  bool end();

 private:
  pid_t pid_ = 0;
  UniqueFd end_;  // its close ends the holder
  bool leased_ = false;
  bool broken_ = false;
};

}  // namespace ghetto::testing
