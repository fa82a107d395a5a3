// Preloaded into the real program by the end-to-end tests, it stands for a file system that takes
// no locks (a network share without its lock service): every record lock and whole-file lock
// fails with ENOLCK, as such a file system answers. Every other call passes on.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cstdarg>

namespace {

bool isLock(int command) {
  switch (command) {
    case F_SETLK:
    case F_SETLKW:
    case F_GETLK:
#ifdef F_OFD_SETLK
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
    case F_OFD_GETLK:
#endif
      return true;
    default:
      return false;
  }
}

using Fcntl = int (*)(int, int, ...);

int passOn(const char* name, int fd, int command, void* argument) {
  const auto real = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, name));
  return real(fd, command, argument);
}

}  // namespace

extern "C" {

// Every argument of the commands the program uses is an int or a pointer, both passed in one
// register.
int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (isLock(command)) {
    errno = ENOLCK;
    return -1;
  }
  return passOn("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (isLock(command)) {
    errno = ENOLCK;
    return -1;
  }
  return passOn("fcntl64", fd, command, argument);
}

int flock(int, int) {
  errno = ENOLCK;
  return -1;
}

}  // extern "C"
