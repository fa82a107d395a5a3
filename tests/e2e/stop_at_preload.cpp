// Preloaded into the real program by the end-to-end tests, it stops the program at a chosen change
// of the disk, as a kill or a crash would. Every call that changes a regular file or a directory
// (a write, a cut, a sync, a creation, a rename, a removal) is one change, counted from 1:
// - GHETTO_STOP_LOG names a file that gets one line a change: its number, the call and the path;
// - GHETTO_STOP_AT=<n> kills the program with SIGKILL just before change n;
// - GHETTO_STOP_TORN=1 lets a write that is change n write half its bytes first.
// Writes to standard output and error (the console, the reports) are not changes and pass on.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>

namespace {

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Write = ssize_t (*)(int, const void*, size_t);

long counted = 0;
int logFd = -2;

int logFile() {
  if (logFd == -2) {
    const char* path = getenv("GHETTO_STOP_LOG");
    using Open = int (*)(const char*, int, ...);
    logFd = path ? real<Open>("open")(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }
  return logFd;
}

long stopAt() {
  const char* at = getenv("GHETTO_STOP_AT");
  return at ? atol(at) : 0;
}

bool changesTheDisk(int fd) {
  // The console and the reports (standard output and error) are no game file, even when a file
  // takes them: how many writes they take may vary from run to run.
  if (fd == logFd || fd == STDOUT_FILENO || fd == STDERR_FILENO) return false;
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

// The path an open descriptor stands for, or the directory's path joined with a name.
void pathOf(int fd, const char* name, char* path, size_t size) {
  path[0] = '\0';
  if (name && name[0] == '/') {
    snprintf(path, size, "%s", name);
    return;
  }
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = fd == AT_FDCWD ? -1 : readlink(link, path, size - 1);
  if (fd == AT_FDCWD) length = getcwd(path, size - 1) ? static_cast<ssize_t>(strlen(path)) : -1;
  if (length < 0) length = 0;
  path[length] = '\0';
  if (name) snprintf(path + length, size - static_cast<size_t>(length), "/%s", name);
}

// Counts one change; true when the program is to stop before it.
bool change(const char* call, int fd, const char* name) {
  ++counted;
  if (logFile() >= 0) {
    char path[4096];
    pathOf(fd, name, path, sizeof path);
    char line[4200];
    const int length = snprintf(line, sizeof line, "%ld %s %s\n", counted, call, path);
    if (length > 0) {
      (void)real<Write>("write")(logFd, line,
                                 static_cast<size_t>(length) < sizeof line
                                     ? static_cast<size_t>(length)
                                     : sizeof line - 1);
    }
  }
  return counted == stopAt();
}

[[noreturn]] void stop() {
  kill(getpid(), SIGKILL);
  _exit(137);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t size) {
  const auto next = real<Write>("write");
  if (changesTheDisk(fd) && change("write", fd, nullptr)) {
    const char* torn = getenv("GHETTO_STOP_TORN");
    if (torn && torn[0] == '1' && size > 1) (void)next(fd, buffer, size / 2);
    stop();
  }
  return next(fd, buffer, size);
}

// A write at an offset is a write, torn alike.
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (changesTheDisk(fd) && change("write", fd, nullptr)) {
    const char* torn = getenv("GHETTO_STOP_TORN");
    if (torn && torn[0] == '1' && size > 1) (void)next(fd, buffer, size / 2, offset);
    stop();
  }
  return next(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
  const auto next = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (changesTheDisk(fd) && change("write", fd, nullptr)) {
    const char* torn = getenv("GHETTO_STOP_TORN");
    if (torn && torn[0] == '1' && size > 1) (void)next(fd, buffer, size / 2, offset);
    stop();
  }
  return next(fd, buffer, size, offset);
}

int ftruncate(int fd, off_t length) {
  if (changesTheDisk(fd) && change("truncate", fd, nullptr)) stop();
  return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int fsync(int fd) {
  if (changesTheDisk(fd) && change("sync", fd, nullptr)) stop();
  return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  if (changesTheDisk(fd) && change("sync", fd, nullptr)) stop();
  return real<int (*)(int)>("fdatasync")(fd);
}

int syncfs(int fd) {
  if (change("syncfs", fd, nullptr)) stop();
  return real<int (*)(int)>("syncfs")(fd);
}

int sync_file_range(int fd, off64_t offset, off64_t bytes, unsigned int flags) {
  if (changesTheDisk(fd) && change("syncrange", fd, nullptr)) stop();
  return real<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range")(fd, offset, bytes,
                                                                               flags);
}

// Every mode argument is an int passed in one register.
int openat(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int mode = va_arg(arguments, int);
  va_end(arguments);
  if ((flags & O_CREAT) && change("create", directory, name)) stop();
  return real<int (*)(int, const char*, int, ...)>("openat")(directory, name, flags, mode);
}

int open(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int mode = va_arg(arguments, int);
  va_end(arguments);
  if ((flags & O_CREAT) && change("create", AT_FDCWD, name)) stop();
  return real<int (*)(const char*, int, ...)>("open")(name, flags, mode);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  if (change("rename", toDirectory, to)) stop();
  return real<int (*)(int, const char*, int, const char*)>("renameat")(fromDirectory, from,
                                                                       toDirectory, to);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned int flags) {
  if (change("rename", toDirectory, to)) stop();
  return real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
      fromDirectory, from, toDirectory, to, flags);
}

int rename(const char* from, const char* to) {
  if (change("rename", AT_FDCWD, to)) stop();
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int unlinkat(int directory, const char* name, int flags) {
  if (change("remove", directory, name)) stop();
  return real<int (*)(int, const char*, int)>("unlinkat")(directory, name, flags);
}

int link(const char* from, const char* to) {
  if (change("link", AT_FDCWD, to)) stop();
  return real<int (*)(const char*, const char*)>("link")(from, to);
}

int unlink(const char* name) {
  if (change("remove", AT_FDCWD, name)) stop();
  return real<int (*)(const char*)>("unlink")(name);
}

}  // extern "C"
