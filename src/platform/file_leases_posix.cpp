#include "platform/file_leases_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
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

// Whether a writer holds the file at path, which must be the one the lease watched is on: a read
// lease taken afresh on a new descriptor of it is refused while any program has it open for
// writing, and also while one is inside its open: the open takes its write access before it
// reaches a lease, and a writer stalled between the two (a busy core, a scanner that checks every
// open) has not broken the watched lease yet, however long it stalls. The fresh lease goes at once.
bool writerHolds(const char* path, int watched) {
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || slotDevice[watched] != info.st_dev ||
      slotInode[watched] != info.st_ino)
    return false;
  int lease = -1;
  const WriterCheck check = takeReadLease(fd, lease);
  if (check == WriterCheck::kNoWriter) releaseReadLease(lease);
  return check == WriterCheck::kWriterHolds;
}

// Whether a writer broke the lease: its signal, or, should the signal not have come in yet, the
// lease's own state, which the system turns to unlocked as soon as the break begins.
bool leaseBreaking(int lease) {
  if (readLeaseBroken(lease)) return true;
  const int state = ::fcntl(slotDescriptor[lease], F_GETLEASE);
  return state != -1 && state != F_RDLCK;
}

// Lets the lease go and keeps its descriptor, and its slot, for the one who took it: a writer
// waiting for the lease opens the file now.
void letLeaseGo(int lease) {
  ::fcntl(slotDescriptor[lease], F_SETLEASE, F_UNLCK);
}

// Whether a writer holds the old file, or has just broken its lease: looked at with the lease
// still set, and then, once the lease is let go while the old file still has a name, once more,
// for a writer that waited for the lease between the two looks and has the file open now.
bool writerSeenLettingGo(const char* path, int watched) {
  if (leaseBreaking(watched) || writerHolds(path, watched)) return true;
  letLeaseGo(watched);
  return writerHolds(path, watched);
}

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

bool leaseSeesEveryOpen(int fd) {
#ifdef __linux__
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return true;  // nothing known: as the lease itself says
  switch (static_cast<std::uint32_t>(info.f_type)) {
    case 0x65735546u:  // FUSE (bind views, sshfs, virtiofs and every other user-space one)
    case 0x00006969u:  // NFS
    case 0x0000517Bu:  // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2, SMB3
    case 0x01021997u:  // 9P (virtual machines' shared folders)
    case 0x00C36400u:  // Ceph
    case 0x5346414Fu:  // AFS
    case 0x6B414653u:  // kAFS
    case 0x73757245u:  // Coda
    case 0x0000564Cu:  // NCP
    case 0x0BD00BD0u:  // Lustre
    case 0x47504653u:  // GPFS
    case 0x20030528u:  // OrangeFS
    case 0x7461636Fu:  // OCFS2
    case 0x01161970u:  // GFS2
    case 0x786F4256u:  // VirtualBox shared folders
      return false;
    default:
      return true;
  }
#else
  (void)fd;
  return true;
#endif
}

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
    // A file system that cannot exchange two names: the last looks come right before the rename,
    // which removes the old file's name, and a writer whose open finds the old file between the
    // two loses what it writes.
    if (writerSeenLettingGo(target, watched)) return 0;
    if (::rename(source, target) != 0) {
      code = 0;
      return errno;
    }
    code = 0;
    return 0;
  }
  // The old file is at source now. A writer that found it at target just before the exchange is
  // seen: one that took write access already, by a fresh lease at once; one still on its way to
  // the file, once it reaches the lease within the grace. The old file's lease is let go while the
  // file still has its name, and a writer that got the file then is seen too. The exchange is then
  // undone, unless a writer has meanwhile opened the new file in place, which then must stay.
  bool writer = writerHolds(source, watched);
  if (!writer) {
    sleepThroughGrace();
    writer = writerSeenLettingGo(source, watched);
  }
  if (writer && !readLeaseBroken(replacement) && exchange(source, target)) {
    releaseReadLease(replacement);
    return 0;
  }
  ::unlink(source);  // a leftover is removed by the next night before it makes its own
  releaseReadLease(replacement);
  code = 0;
  return 0;
}

}  // namespace ghetto
