#pragma once

#include <errno.h>
#include <fcntl.h>

namespace ghetto {

// Opens for reading without moving the entry's access time where the host allows it: the file's
// owner (or a process that may act as any owner) can ask that its reads leave the time alone;
// anyone else gets a plain open, whose reads move it as reads always do. -1 with errno set when
// neither open succeeds.
inline int openLeavingAccessTime(int directory, const char* name, int flags) {
#ifdef O_NOATIME
  const int fd = ::openat(directory, name, flags | O_NOATIME);
  if (fd >= 0 || errno != EPERM) return fd;
#endif
  return ::openat(directory, name, flags);
}

}  // namespace ghetto
