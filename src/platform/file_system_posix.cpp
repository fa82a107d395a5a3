#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "platform/created_file_access_posix.hpp"
#include "platform/dos_names_posix.hpp"
#include "platform/extended_attributes_posix.hpp"
#include "platform/file_leases_posix.hpp"
#include "platform/host.hpp"
#include "platform/lock_entry_posix.hpp"
#include "platform/runtime_error.hpp"

namespace ghetto {

namespace {

bool parentDirectoryExists(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current directory
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A refused open, erase or rename in the DOS convention.
IoCode refusal(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return parentDirectoryExists(path) ? error_code::kFileNotFound : error_code::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return error_code::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return error_code::kTooManyOpenFiles;
    default:
      return error_code::kAccessDenied;
  }
}

// The open(2) flags of a mode. Every open is first made without blocking, so that a FIFO or a
// device named like a game file cannot hold the program before it is refused. The modes that may
// write never go through a symbolic link in the last component (an attempt fails with ELOOP).
int openFlags(OpenMode mode) {
  const int always = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case OpenMode::kRead:
      return always | O_RDONLY;
    case OpenMode::kReadWrite:
      return always | O_NOFOLLOW | O_RDWR;
    case OpenMode::kCreateTruncate:
      return always | O_NOFOLLOW | O_RDWR | O_CREAT | O_TRUNC;
    case OpenMode::kCreateNew:
      return always | O_NOFOLLOW | O_RDWR | O_CREAT | O_EXCL;
  }
  return always | O_RDONLY;
}

// Keeps an opened descriptor only when it is a regular file. Reads and writes of a regular file
// never wait on O_NONBLOCK, so the flag stays and costs no further calls: the boss step opens
// boss.dat once for every record.
IoCode acceptRegularFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return error_code::kAccessDenied;
  return 0;
}

IoCode writeFailure(int error) {
  (void)error;  // ENOSPC, EDQUOT, EFBIG, EIO: all a disk write error
  return error_code::kDiskWrite;
}

// The read lease that holds a file against writers, let go with the watch.
class PosixWriterWatch final : public WriterWatch {
 public:
  explicit PosixWriterWatch(int lease) : lease_(lease) {}
  ~PosixWriterWatch() override { releaseReadLease(lease_); }
  PosixWriterWatch(const PosixWriterWatch&) = delete;
  PosixWriterWatch& operator=(const PosixWriterWatch&) = delete;
  bool writerCame() override { return readLeaseBroken(lease_); }

 private:
  int lease_;
};

// A read-only descriptor of the regular file at path, or -1.
int openForLooking(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && acceptRegularFile(fd) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class PosixFile final : public File {
 public:
  // path: the name the file was opened by, as found on disk.
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // One read(2): a regular file gives all that was asked for unless the end comes first, so a
  // short count already is the end and looking once more would only cost a call.
  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    ssize_t n = 0;
    do {
      n = ::read(fd_, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return error_code::kDiskRead;
    got = static_cast<std::size_t>(n);
    return 0;
  }

  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, buffer + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return writeFailure(errno);
      if (n == 0) return error_code::kDiskWrite;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  IoCode seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return error_code::kDiskRead;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? error_code::kDiskRead : 0;
  }

  IoCode tell(std::uint64_t& offset) override {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return error_code::kDiskRead;
    offset = static_cast<std::uint64_t>(at);
    return 0;
  }

  IoCode size(std::uint64_t& bytes) override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return error_code::kDiskRead;
    bytes = static_cast<std::uint64_t>(info.st_size);
    return 0;
  }

  IoCode truncate(std::uint64_t bytes) override {
    return ::ftruncate(fd_, static_cast<off_t>(bytes)) != 0 ? writeFailure(errno) : 0;
  }

  IoCode sync() override { return ::fsync(fd_) != 0 ? error_code::kDiskWrite : 0; }

  IoCode access(FileAccess& access) override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return error_code::kDiskRead;
    access.permissions = static_cast<std::uint32_t>(info.st_mode & 0777);
    access.owner = info.st_uid;
    access.group = info.st_gid;
    return readExtendedAttributes(fd_, access.extendedAttributes);
  }

  IoCode identity(FileIdentity& identity) override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return error_code::kDiskRead;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return 0;
  }

  IoCode setAccess(const FileAccess& access) override {
    // Only root may give a file away; a user who may not set the owner may still set a group of
    // its own. Either refusal leaves the file as it is.
    const auto owner = static_cast<uid_t>(access.owner);
    const auto group = static_cast<gid_t>(access.group);
    if (::fchown(fd_, owner, group) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), group);
    // Attributes of the new file's own (an ACL inherited from the directory) go first, then the
    // bits are set, then the old file's attributes: its access ACL puts its mask into the group
    // bits, which the bits alone would get wrong.
    dropOtherExtendedAttributes(fd_, access.extendedAttributes);
    if (::fchmod(fd_, static_cast<mode_t>(access.permissions & 0777)) != 0)
      return error_code::kAccessDenied;
    return writeExtendedAttributes(fd_, access.extendedAttributes);
  }

  IoCode close() override {
    if (fd_ < 0) return error_code::kFileNotOpen;
    const int result = ::close(fd_);
    fd_ = -1;
    return result != 0 && errno != EINTR ? error_code::kDiskWrite : 0;
  }

  // A read lease needs a file no one has open for writing, this process included: the file is
  // opened again by its name for reading, that open takes this descriptor's place at its position,
  // and the lease is taken on a copy of it, which the watch keeps past a close of this file.
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) override {
    watch.reset();
    struct stat held {};
    struct stat again {};
    if (fd_ < 0 || ::fstat(fd_, &held) != 0) return WriterCheck::kCannotTell;
    const int readOnly = openForLooking(path_);
    if (readOnly < 0) return WriterCheck::kCannotTell;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (::fstat(readOnly, &again) != 0 || again.st_dev != held.st_dev ||
        again.st_ino != held.st_ino || at < 0 || ::lseek(readOnly, at, SEEK_SET) != at ||
        ::dup3(readOnly, fd_, O_CLOEXEC) < 0) {
      ::close(readOnly);
      return WriterCheck::kCannotTell;
    }
    int lease = -1;
    const WriterCheck check = takeReadLease(readOnly, lease);
    if (check != WriterCheck::kNoWriter) {
      ::close(readOnly);
      return check;
    }
    watch = std::make_unique<PosixWriterWatch>(lease);
    return check;
  }

 private:
  int fd_;
  std::string path_;
};

// An exclusive lock on a whole lock file, kept by the open descriptor. Closing the descriptor, or
// the end of the process, drops it.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

 private:
  int fd_;
};

enum class LockAnswer { kTaken, kBusy, kFailed, kNoLocks };

LockAnswer lockWholeFile(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
  // A lock of the open file itself: it also excludes a second lock taken inside this process, and
  // no other descriptor of the file closed by this process can drop it.
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return LockAnswer::kTaken;
  if (errno == EAGAIN || errno == EACCES) return LockAnswer::kBusy;
  if (errno != EINVAL && !refusesLocks(errno)) return LockAnswer::kFailed;
    // A kernel without such locks: the lock of the process instead.
#endif
  if (::fcntl(fd, F_SETLK, &whole) == 0) return LockAnswer::kTaken;
  if (errno == EAGAIN || errno == EACCES) return LockAnswer::kBusy;
  if (!refusesLocks(errno)) return LockAnswer::kFailed;
  // A file system without record locks may still take whole-file locks (some FUSE file systems).
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockAnswer::kTaken;
  if (errno == EWOULDBLOCK) return LockAnswer::kBusy;
  return refusesLocks(errno) ? LockAnswer::kNoLocks : LockAnswer::kFailed;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::string currentDirectory() override {
    std::string path(PATH_MAX, '\0');
    if (::getcwd(path.data(), path.size()) == nullptr) return ".";
    path.resize(path.find('\0'));
    return path;
  }

  char separator() const override { return '/'; }

  bool fileExists(const std::string& path) override {
    // One look at each character: wildcards and a NUL name no file.
    const auto noName = [](char c) { return c == '*' || c == '?' || c == '\0'; };
    if (path.empty() || std::any_of(path.begin(), path.end(), noName)) return false;
    struct stat info {};
    return names_.onEntry(path, [&](const std::string& p) {
      return ::stat(p.c_str(), &info) == 0;
    }) && !S_ISDIR(info.st_mode);
  }

  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override {
    file.reset();
    if (path.empty() || path.find('\0') != std::string::npos) return error_code::kPathNotFound;
    int fd = -1;
    const int flags = openFlags(mode);
    bool created = false;
    const auto attempt = [&](const std::string& p) {
      fd = openTellingCreation([&](int f) { return ::open(p.c_str(), f, 0666); }, flags, created);
      return fd >= 0;
    };
    // A new file must not double one whose name differs only in case.
    std::string onDisk;
    const bool creates = (flags & O_CREAT) != 0;
    const bool opened =
        creates ? attempt(onDisk = names_.find(path)) : names_.onEntry(path, onDisk, attempt);
    if (!opened) return refusal(errno, onDisk);
    if (creates) names_.added(onDisk);
    if (IoCode code = acceptRegularFile(fd)) {
      ::close(fd);
      return code;
    }
    if (created) giveCreatedFileAccess(fd, onDisk, followedBits(), Privacy::kGame);
    file = std::make_unique<PosixFile>(fd, onDisk);
    return 0;
  }

  IoCode erase(const std::string& path) override {
    std::string onDisk;
    if (!names_.onEntry(path, onDisk,
                        [](const std::string& p) { return ::unlink(p.c_str()) == 0; }))
      return refusal(errno, onDisk);
    names_.removed(onDisk);
    return 0;
  }

  // The target keeps the name it has on disk, whatever its case. A target held by a read lease
  // is replaced so that no writer that broke the lease is left with the replaced file.
  IoCode rename(const std::string& from, const std::string& to) override {
    const std::string target = names_.find(to);
    struct stat info {};
    const int lease =
        ::stat(target.c_str(), &info) == 0 ? readLeaseOn(info.st_dev, info.st_ino) : -1;
    std::string source;
    IoCode code = 0;
    if (!names_.onEntry(from, source, [&](const std::string& p) {
          if (lease < 0) return ::rename(p.c_str(), target.c_str()) == 0;
          errno = replaceLeasedFile(p.c_str(), target.c_str(), lease, code);
          return errno == 0;
        }))
      return refusal(errno, source);
    if (code != 0) return code;
    names_.removed(source);
    names_.added(target);
    return 0;
  }

  IoCode syncDirectory(const std::string& path) override {
    int fd = -1;
    std::string onDisk;
    names_.onEntry(path, onDisk, [&](const std::string& p) {
      fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      return fd >= 0;
    });
    if (fd < 0) return refusal(errno, onDisk);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced ? 0 : error_code::kDiskWrite;
  }

  // A read lease taken and let go at once: granted only while no one has the file open for
  // writing.
  WriterCheck checkWriters(const std::string& path) override {
    if (path.empty() || path.find('\0') != std::string::npos) return WriterCheck::kNoWriter;
    int fd = -1;
    names_.onEntry(path, [&](const std::string& p) { return (fd = openForLooking(p)) >= 0; });
    if (fd < 0) return WriterCheck::kNoWriter;
    int lease = -1;
    const WriterCheck check = takeReadLease(fd, lease);
    if (check == WriterCheck::kNoWriter) {
      releaseReadLease(lease);
    } else {
      ::close(fd);
    }
    return check;
  }

  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override {
    lock.reset();
    if (path.empty() || path.find('\0') != std::string::npos) return error_code::kPathNotFound;
    // Never through a link, never waiting for a FIFO's other end, never becoming a terminal.
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A lock file that exists in another case is used as it is, never doubled.
    const std::string onDisk = names_.find(path);
    bool created = false;
    const int fd =
        openTellingCreation([&](int f) { return ::open(onDisk.c_str(), f, 0666); }, flags, created);
    if (fd < 0) return refusal(errno, onDisk);
    names_.added(onDisk);
    if (IoCode code = acceptRegularFile(fd)) {
      ::close(fd);
      return code;
    }
    // Nobody but the game's owner and group may open it, so nobody else can hold it.
    if (created) {
      giveCreatedFileAccess(fd, onDisk, followedBits(), Privacy::kPrivate);
    } else {
      narrowPrivateFile(fd);
    }
    switch (lockWholeFile(fd)) {
      case LockAnswer::kTaken:
        lock = std::make_unique<PosixFileLock>(fd);
        return 0;
      case LockAnswer::kBusy:
        ::close(fd);
        return 0;
      case LockAnswer::kNoLocks:
        // No locks on this file system: the entry beside the lock file stands in for them.
        ::close(fd);
        return tryLockEntry(onDisk, followedBits(), lock);
      case LockAnswer::kFailed:
        break;
    }
    ::close(fd);
    return error_code::kAccessDenied;
  }

  void followAccessOf(const std::string& path) override {
    followed_ = path;
    followedBits_.reset();
  }

  std::string spelledOnDisk(const std::string& path) override { return names_.find(path); }

 private:
  // The followed file's bits, looked up at the first creation after followAccessOf().
  std::optional<mode_t> followedBits() {
    if (followedBits_) return *followedBits_;
    struct stat info {};
    const bool found = !followed_.empty() && names_.onEntry(followed_, [&](const std::string& p) {
      return ::stat(p.c_str(), &info) == 0;
    });
    followedBits_ = followedPermissions(found ? &info : nullptr);
    return *followedBits_;
  }

  DosNames names_;
  std::string followed_;
  std::optional<std::optional<mode_t>> followedBits_;
};

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace ghetto
