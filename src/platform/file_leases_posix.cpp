#include "platform/file_leases_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "platform/runtime_error.hpp"
#include "platform/unique_fd_posix.hpp"

namespace ghetto {

namespace {

// A few leases at most are held at once: the player file, and its replacement while the two change
// places. The handler reads and writes only these plain slots.
constexpr int kSlots = 4;
volatile std::sig_atomic_t slotDescriptor[kSlots] = {-1, -1, -1, -1};
volatile std::sig_atomic_t slotBroken[kSlots] = {};
// Read and written only outside the handler.
dev_t slotDevice[kSlots] = {};
ino_t slotInode[kSlots] = {};

// How long the old file stays leased after the exchange, for a writer that found it just before
// the exchange to reach its lease. An open reaches the lease microseconds after it finds the name.
constexpr long kExchangeGraceNanoseconds = 20'000'000;

int leaseSignal() {
  return SIGRTMIN + 3;
}

extern "C" void leaseBreaks(int, siginfo_t* info, void*) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slotDescriptor[slot] == info->si_fd) slotBroken[slot] = 1;
  }
}

bool handlerInstalled() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = leaseBreaks;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(leaseSignal(), &action, nullptr) == 0;
  }();
  return installed;
}

void freeSlot(int slot) {
  slotDescriptor[slot] = -1;
  slotBroken[slot] = 0;
}

void sleepThroughGrace() {
  struct timespec left {
    0, kExchangeGraceNanoseconds
  };
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

#ifdef RENAME_EXCHANGE
bool exchange(const char* source, const char* target) {
  return ::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_EXCHANGE) == 0;
}
#else
bool exchange(const char*, const char*) {
  errno = ENOSYS;
  return false;
}
#endif

// The replacement leased too, so that a writer who opens it in place while the exchange may still
// be undone is seen; -1 when it cannot be.
int leaseReplacement(const char* source) {
  UniqueFd fd(::open(source, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (!fd) return -1;
  int lease = -1;
  takeReadLease(fd, lease);
  return lease;
}

}  // namespace

WriterCheck takeReadLease(UniqueFd& owner, int& lease) {
  lease = -1;
  if (!handlerInstalled()) return WriterCheck::kCannotTell;
  const int fd = owner.get();
  struct stat info {};
  if (::fstat(fd, &info) != 0) return WriterCheck::kCannotTell;
  int slot = 0;
  while (slot < kSlots && slotDescriptor[slot] != -1) ++slot;
  if (slot == kSlots) return WriterCheck::kCannotTell;
  slotBroken[slot] = 0;
  slotDevice[slot] = info.st_dev;
  slotInode[slot] = info.st_ino;
  slotDescriptor[slot] = fd;
  if (::fcntl(fd, F_SETSIG, leaseSignal()) != 0) {
    freeSlot(slot);
    return WriterCheck::kCannotTell;
  }
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
    const int error = errno;
    freeSlot(slot);
    return error == EAGAIN ? WriterCheck::kWriterHolds : WriterCheck::kCannotTell;
  }
  lease = slot;
  (void)owner.release();  // the slot's now, closed when the lease is let go
  return WriterCheck::kNoWriter;
}

void releaseReadLease(int lease) {
  if (lease < 0 || lease >= kSlots) return;
  // The slot's descriptor, closed once the slot is free.
  const UniqueFd fd(slotDescriptor[lease]);
  if (!fd) return;
  ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
  freeSlot(lease);
}

bool readLeaseBroken(int lease) {
  return lease >= 0 && lease < kSlots && slotBroken[lease] != 0;
}

int readLeaseOn(dev_t device, ino_t inode) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slotDescriptor[slot] != -1 && slotDevice[slot] == device && slotInode[slot] == inode)
      return slot;
  }
  return -1;
}

int replaceLeasedFile(const char* source, const char* target, int watched, IoCode& code) {
  code = error_code::kSharingViolation;
  if (readLeaseBroken(watched)) return 0;
  const int replacement = leaseReplacement(source);
  if (!exchange(source, target)) {
    const int error = errno;
    releaseReadLease(replacement);
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
      code = 0;
      return error;
    }
    // A file system that cannot exchange two names: the last look comes right before the rename,
    // and a writer that finds the old file between the two loses what it writes.
    if (readLeaseBroken(watched)) return 0;
    if (::rename(source, target) != 0) {
      code = 0;
      return errno;
    }
    code = 0;
    return 0;
  }
  // The old file is at source now. A writer that found it at target just before the exchange
  // breaks its lease within the grace; the exchange is then undone, unless a writer has meanwhile
  // opened the new file in place, which then must stay.
  sleepThroughGrace();
  if (readLeaseBroken(watched) && !readLeaseBroken(replacement) && exchange(source, target)) {
    releaseReadLease(replacement);
    return 0;
  }
  ::unlink(source);  // a leftover is removed by the next night before it makes its own
  releaseReadLease(replacement);
  code = 0;
  return 0;
}

}  // namespace ghetto
