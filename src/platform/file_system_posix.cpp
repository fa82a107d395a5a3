#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/access_time_posix.hpp"
#include "platform/created_file_access_posix.hpp"
#include "platform/dos_names_posix.hpp"
#include "platform/extended_attributes_posix.hpp"
#include "platform/file_leases_posix.hpp"
#include "platform/host.hpp"
#include "platform/lock_entry_posix.hpp"
#include "platform/refusal_posix.hpp"
#include "platform/runtime_error.hpp"
#include "platform/unique_fd_posix.hpp"

namespace ghetto {

namespace {

// The same, with the directory as DosNames found it or not.
using ghetto::refusal;
IoCode refusal(int error, const DosNames::Found& found) {
  return refusal(error, found.directory != nullptr);
}

// The open(2) flags of a mode. Every open is first made without blocking, so that a FIFO or a
// device named like a game file cannot hold the program before it is refused. The modes that may
// write, and the read of a file of the program's own, never go through a symbolic link in the last
// component (an attempt fails with ELOOP).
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
    case OpenMode::kCreateOwn:
      return always | O_NOFOLLOW | O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kReadOwn:
      return always | O_NOFOLLOW | O_RDONLY;
  }
  return always | O_RDONLY;
}

// Keeps an opened descriptor only when it is a regular file. Reads and writes of a regular file
// never wait on O_NONBLOCK, so the flag stays and costs no further calls: the boss step opens
// boss.dat once for every record.
IoCode acceptRegularFile(int fd, struct stat& info) {
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return error_code::kAccessDenied;
  return 0;
}

// A close whose failure is reported, as a write that may not have reached the disk. An
// interrupted close has let the descriptor go all the same.
IoCode closeReported(UniqueFd& fd) {
  if (!fd) return error_code::kFileNotOpen;
  return !fd.close() && errno != EINTR ? error_code::kDiskWrite : 0;
}

IoCode writeFailure(int error) {
  (void)error;  // ENOSPC, EDQUOT, EFBIG, EIO: all a disk write error
  return error_code::kDiskWrite;
}

// The size and the identity of an open file, through fstat(2).
IoCode sizeOf(int fd, std::uint64_t& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return error_code::kDiskRead;
  bytes = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

IoCode identityOf(int fd, FileIdentity& identity) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return error_code::kDiskRead;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  return 0;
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

// A read-only descriptor of the regular file at path, or none.
UniqueFd openForLooking(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  UniqueFd opened(fd);
  struct stat info {};
  if (opened && acceptRegularFile(opened.get(), info) != 0) return UniqueFd();
  return opened;
}

class PosixFile final : public File {
 public:
  // path: the name the file was opened by, as found on disk; opened: its fstat(2) at the open;
  // origin: who can have made it, as told when it was opened by a mode that asks.
  PosixFile(UniqueFd fd, std::string path, const struct stat& opened,
            std::optional<FileOrigin> origin = std::nullopt)
      : fd_(std::move(fd)), path_(std::move(path)), opened_(opened), origin_(std::move(origin)) {}

  // One read(2): a regular file gives all that was asked for unless the end comes first, so a
  // short count already is the end and looking once more would only cost a call.
  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    fresh_ = false;
    got = 0;
    ssize_t n = 0;
    do {
      n = ::read(fd_.get(), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return error_code::kDiskRead;
    got = static_cast<std::size_t>(n);
    return 0;
  }

  IoCode write(const std::uint8_t* buffer, std::size_t size) override {
    fresh_ = false;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_.get(), buffer + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return writeFailure(errno);
      if (n == 0) return error_code::kDiskWrite;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  // One pread(2) and a pwrite(2) loop: no seek before them, and the position stays.
  IoCode readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size,
                std::size_t& got) override {
    fresh_ = false;
    got = 0;
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return error_code::kDiskRead;
    ssize_t n = 0;
    do {
      n = ::pread(fd_.get(), buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return error_code::kDiskRead;
    got = static_cast<std::size_t>(n);
    return 0;
  }

  IoCode writeAt(std::uint64_t offset, const std::uint8_t* buffer, std::size_t size) override {
    fresh_ = false;
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return error_code::kDiskWrite;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pwrite(fd_.get(), buffer + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return writeFailure(errno);
      if (n == 0) return error_code::kDiskWrite;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  IoCode seek(std::uint64_t offset) override {
    fresh_ = false;
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return error_code::kDiskRead;
    return ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0 ? error_code::kDiskRead : 0;
  }

  IoCode tell(std::uint64_t& offset) override {
    const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (at < 0) return error_code::kDiskRead;
    offset = static_cast<std::uint64_t>(at);
    return 0;
  }

  // Asked first, before anything else was done through this file, the size is the open's own
  // look at it: a look again at once would cost a call and could not tell more.
  IoCode size(std::uint64_t& bytes) override {
    if (fresh_) {
      fresh_ = false;
      bytes = static_cast<std::uint64_t>(opened_.st_size);
      return 0;
    }
    return sizeOf(fd_.get(), bytes);
  }

  IoCode truncate(std::uint64_t bytes) override {
    fresh_ = false;
    return ::ftruncate(fd_.get(), static_cast<off_t>(bytes)) != 0 ? writeFailure(errno) : 0;
  }

  IoCode sync() override { return ::fsync(fd_.get()) != 0 ? error_code::kDiskWrite : 0; }

  IoCode access(FileAccess& access) override {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return error_code::kDiskRead;
    access.permissions = static_cast<std::uint32_t>(info.st_mode & 0777);
    access.owner = info.st_uid;
    access.group = info.st_gid;
    return readExtendedAttributes(fd_.get(), access.extendedAttributes);
  }

  // An open file stays the file it is: the open's look tells.
  IoCode identity(FileIdentity& identity) override {
    identity.volume = static_cast<std::uint64_t>(opened_.st_dev);
    identity.file = static_cast<std::uint64_t>(opened_.st_ino);
    return 0;
  }

  // A file opened otherwise has no directory known to it: only its owner's being this process's
  // user can make it the program's own.
  IoCode origin(FileOrigin& origin) override {
    if (!fd_) return error_code::kFileNotOpen;
    if (origin_) {
      origin = *origin_;
      return 0;
    }
    struct stat unknown {};
    unknown.st_uid = static_cast<uid_t>(-1);
    origin = originOf(fd_.get(), unknown, std::nullopt);
    return 0;
  }

  IoCode setAccess(const FileAccess& access) override {
    fresh_ = false;
    // Only root may give a file away; a user who may not set the owner may still set a group of
    // its own. Either refusal leaves the file as it is.
    const auto owner = static_cast<uid_t>(access.owner);
    const auto group = static_cast<gid_t>(access.group);
    if (::fchown(fd_.get(), owner, group) != 0)
      (void)::fchown(fd_.get(), static_cast<uid_t>(-1), group);
    // Attributes of the new file's own (an ACL inherited from the directory) go first, then the
    // bits are set, then the old file's attributes: its access ACL puts its mask into the group
    // bits, which the bits alone would get wrong.
    dropOtherExtendedAttributes(fd_.get(), access.extendedAttributes);
    if (::fchmod(fd_.get(), static_cast<mode_t>(access.permissions & 0777)) != 0)
      return error_code::kAccessDenied;
    return writeExtendedAttributes(fd_.get(), access.extendedAttributes);
  }

  IoCode close() override { return closeReported(fd_); }

  int descriptor() const { return fd_.get(); }
  dev_t device() const { return opened_.st_dev; }

  // A read lease needs a file no one has open for writing, this process included: the file is
  // opened again by its name for reading, that open takes this descriptor's place at its position,
  // and the lease is taken on a copy of it, which the watch keeps past a close of this file.
  WriterCheck watchWriters(std::unique_ptr<WriterWatch>& watch) override {
    watch.reset();
    struct stat held {};
    struct stat again {};
    if (!fd_ || ::fstat(fd_.get(), &held) != 0) return WriterCheck::kCannotTell;
    UniqueFd readOnly = openForLooking(path_);
    if (!readOnly) return WriterCheck::kCannotTell;
    const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (::fstat(readOnly.get(), &again) != 0 || again.st_dev != held.st_dev ||
        again.st_ino != held.st_ino || at < 0 || ::lseek(readOnly.get(), at, SEEK_SET) != at ||
        ::dup3(readOnly.get(), fd_.get(), O_CLOEXEC) < 0)
      return WriterCheck::kCannotTell;
    int lease = -1;
    const WriterCheck check = takeReadLease(readOnly, lease);
    if (check == WriterCheck::kNoWriter) watch = std::make_unique<PosixWriterWatch>(lease);
    return check;
  }

 private:
  UniqueFd fd_;
  std::string path_;
  struct stat opened_;
  bool fresh_ = true;  // nothing was done through it since the open
  std::optional<FileOrigin> origin_;
};

// Whether syncfs(2) tells of a failed writeback of any file on its file system since the file it
// is called on was opened, as Linux does from 5.8 on; before, it answered 0 all the same.
bool syncfsTellsFailures() {
#ifdef __linux__
  static const bool tells = [] {
    struct utsname system {};
    if (::uname(&system) != 0) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(system.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return tells;
#else
  return false;
#endif
}

// Syncs many files faster than one after another: the files are held open, a bounded number at a
// time, and synced in a row. An fsync(2) of each makes the disk flush its cache once for every
// file; where many files are held, one syncfs(2) of each file system they are on commits and
// flushes them all, and tells whether any writeback failed. A syncfs that fails, or is missing,
// leaves the fsync of each file to tell which failed. Where syncfs tells nothing of failures
// (Linux before 5.8), each file's data is waited for on its own first, so that a failure still
// names its file.
class PosixSyncBatch final : public SyncBatch {
 public:
  PosixSyncBatch() {
    // Well inside the process's limit of open files, which the night needs besides.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      held_ = std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 1, held_);
    }
  }

  void add(std::unique_ptr<File> file, std::size_t tag, std::vector<Failure>& failed) override {
    if (dynamic_cast<const PosixFile*>(file.get()) == nullptr) {
      syncAndClose(*file, tag, failed);
      return;
    }
    files_.push_back({std::move(file), tag});
    if (files_.size() >= held_) finish(failed);
  }

  void finish(std::vector<Failure>& failed) override {
    if (!syncedTogether()) {
      for (Held& held : files_) syncAndClose(*held.file, held.tag, failed);
    } else {
      for (Held& held : files_) {
        if (const IoCode closed = held.file->close()) failed.push_back({held.tag, closed, "close"});
      }
    }
    files_.clear();
  }

 private:
  // Whether every file held is on the disk through one syncfs(2) of each file system they are on
  // (the game directory and the data directory may be on two).
  bool syncedTogether() {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WAIT_AFTER)
    constexpr std::size_t kMany = 16;
    if (files_.size() < kMany) return false;
    const bool waitEach = !syncfsTellsFailures();
    const unsigned wait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    std::vector<std::pair<dev_t, int>> fileSystems;  // a descriptor of a file on each
    for (const Held& held : files_) {
      const auto& file = static_cast<const PosixFile&>(*held.file);
      if (waitEach && ::sync_file_range(file.descriptor(), 0, 0, wait) != 0) return false;
      if (std::none_of(fileSystems.begin(), fileSystems.end(),
                       [&](const auto& known) { return known.first == file.device(); })) {
        fileSystems.emplace_back(file.device(), file.descriptor());
      }
    }
    return std::all_of(fileSystems.begin(), fileSystems.end(),
                       [](const auto& known) { return ::syncfs(known.second) == 0; });
#else
    return false;
#endif
  }

  struct Held {
    std::unique_ptr<File> file;
    std::size_t tag;
  };
  std::size_t held_ = 256;
  std::vector<Held> files_;
};

// An exclusive lock on a whole lock file, kept by the open descriptor. Closing the descriptor, or
// the end of the process, drops it.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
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

// A view of a descriptor held by a KeptFile: reads from its own position with pread(2), which
// starts at the beginning of the file at every start(), so the file needs no seek. It writes
// nothing and closing it leaves the descriptor to its holder.
class ReadView final : public File {
 public:
  void show(int fd) {
    fd_ = fd;
    position_ = 0;
  }

  IoCode read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    ssize_t n = 0;
    do {
      n = ::pread(fd_, buffer, size, static_cast<off_t>(position_));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return error_code::kDiskRead;
    got = static_cast<std::size_t>(n);
    position_ += got;
    return 0;
  }
  IoCode write(const std::uint8_t*, std::size_t) override { return error_code::kAccessDenied; }
  IoCode seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return error_code::kDiskRead;
    position_ = offset;
    return 0;
  }
  IoCode tell(std::uint64_t& offset) override {
    offset = position_;
    return 0;
  }
  IoCode size(std::uint64_t& bytes) override { return sizeOf(fd_, bytes); }
  IoCode truncate(std::uint64_t) override { return error_code::kAccessDenied; }
  IoCode sync() override { return 0; }
  IoCode access(FileAccess&) override { return error_code::kAccessDenied; }
  IoCode setAccess(const FileAccess&) override { return error_code::kAccessDenied; }
  IoCode identity(FileIdentity& identity) override { return identityOf(fd_, identity); }
  IoCode close() override { return 0; }

 private:
  int fd_ = -1;
  std::uint64_t position_ = 0;
};

// The same file, unchanged in every way a fresh open could tell: where it is, what it is, who may
// open it, its size and its times to the nanosecond. A chmod, chown or ACL change moves the change
// time, so a file that lost its permission is opened again, and refused.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
         a.st_uid == b.st_uid && a.st_gid == b.st_gid && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether a stat of a path on the file system of this directory shows at once what another
// process did to the entry. Local disk file systems do; a network or user-space file system may
// answer from a cache, or give times too coarse to see a change, so there a file is opened afresh
// every time, as a fresh open revalidates.
bool statsAreCurrent(int directory) {
#ifdef __linux__
  struct statfs info {};
  const int got = directory == AT_FDCWD ? ::statfs(".", &info) : ::fstatfs(directory, &info);
  if (got != 0) return false;
  switch (static_cast<std::uint32_t>(info.f_type)) {
    case 0xEF53u:      // ext2, ext3, ext4
    case 0x58465342u:  // xfs
    case 0x9123683Eu:  // btrfs
    case 0x01021994u:  // tmpfs
    case 0xF2F52010u:  // f2fs
    case 0x2FC12FC1u:  // zfs
    case 0xCA451A4Eu:  // bcachefs
    case 0x3153464Au:  // jfs
      return true;
    default:
      return false;
  }
#else
  (void)directory;
  return false;
#endif
}

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(AccessTimes times)
      : leaveAccessTimes_(times == AccessTimes::kLeftAsTheyAre), names_(leaveAccessTimes_) {}

  std::string currentDirectory() override {
    std::string path(PATH_MAX, '\0');
    if (::getcwd(path.data(), path.size()) == nullptr) return ".";
    path.resize(path.find('\0'));
    return path;
  }

  char separator() const override { return '/'; }

  bool fileExists(const std::string& path) override {
    if (!nameable(path)) return false;
    struct stat info {};
    return statEntry(path, info) && !S_ISDIR(info.st_mode);
  }

  IoCode open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override {
    file.reset();
    UniqueFd fd;
    struct stat info {};
    std::string onDisk;
    std::optional<FileOrigin> origin;
    if (IoCode code = openDescriptor(path, mode, fd, info, &onDisk, &origin)) return code;
    file = std::make_unique<PosixFile>(std::move(fd), std::move(onDisk), info, std::move(origin));
    return 0;
  }

  IoCode erase(const std::string& path) override {
    DosNames::Found found;
    if (!names_.onEntry(path, found,
                        [](int dir, const char* name) { return ::unlinkat(dir, name, 0) == 0; }))
      return refusal(errno, found);
    names_.removed(found);
    return 0;
  }

  // The target keeps the name it has on disk, whatever its case. A target held by a read lease
  // is replaced so that no writer that broke the lease is left with the replaced file.
  IoCode rename(const std::string& from, const std::string& to) override {
    DosNames::Found target;
    if (!names_.find(to, target)) return refusal(errno, target);
    const int targetDirectory = DosNames::descriptor(*target.directory);
    struct stat info {};
    const int lease = ::fstatat(targetDirectory, target.name.c_str(), &info, 0) == 0
                          ? readLeaseOn(info.st_dev, info.st_ino)
                          : -1;
    const std::string targetPath = lease < 0 ? std::string() : names_.find(to);
    DosNames::Found source;
    IoCode code = 0;
    if (!names_.onEntry(from, source, [&](int dir, const char* name) {
          if (lease < 0) return ::renameat(dir, name, targetDirectory, target.name.c_str()) == 0;
          const std::string sourcePath = DosNames::pathIn(*source.directory, name);
          errno = replaceLeasedFile(sourcePath.c_str(), targetPath.c_str(), lease, code);
          return errno == 0;
        }))
      return refusal(errno, source);
    if (code != 0) return code;
    names_.removed(source);
    names_.added(target);
    return 0;
  }

  IoCode syncDirectory(const std::string& path) override {
    DosNames::Directory* directory = names_.directory(path);
    if (directory == nullptr) return refusal(errno, parentFound(path));
    int opened = -1;
    do {
      opened = ::openat(DosNames::descriptor(*directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    const UniqueFd fd(opened);
    if (!fd) return refusal(errno, true);
    return ::fsync(fd.get()) == 0 ? 0 : error_code::kDiskWrite;
  }

  // A read lease taken and let go at once: granted only while no one has the file open for
  // writing. Where the lease cannot hear of every open (a user-space or network file system), no
  // writer seen is no answer.
  WriterCheck checkWriters(const std::string& path) override {
    if (path.empty() || path.find('\0') != std::string::npos) return WriterCheck::kNoWriter;
    UniqueFd fd;
    DosNames::Found found;
    names_.onEntry(path, found, [&](int, const char* name) {
      fd = openForLooking(DosNames::pathIn(*found.directory, name));
      return static_cast<bool>(fd);
    });
    if (!fd) return WriterCheck::kNoWriter;
    const bool seesEveryOpen = leaseSeesEveryOpen(fd.get());
    int lease = -1;
    const WriterCheck check = takeReadLease(fd, lease);
    if (check != WriterCheck::kNoWriter) return check;
    releaseReadLease(lease);
    return seesEveryOpen ? WriterCheck::kNoWriter : WriterCheck::kCannotTell;
  }

  IoCode tryLock(const std::string& path, std::unique_ptr<FileLock>& lock) override {
    lock.reset();
    if (path.empty() || path.find('\0') != std::string::npos) return error_code::kPathNotFound;
    // Never through a link, never waiting for a FIFO's other end, never becoming a terminal.
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A lock file that exists in another case is used as it is, never doubled.
    DosNames::Found found;
    if (!names_.find(path, found)) return refusal(errno, found);
    bool created = false;
    const int directory = DosNames::descriptor(*found.directory);
    UniqueFd fd(openTellingCreation(
        [&](int f) { return ::openat(directory, found.name.c_str(), f, 0666); }, flags, created));
    // A program that only reads the lock file but holds a lease on it keeps this open out as
    // another start's lock would keep the lock: the start waits for it alike (the refused open
    // has broken the lease).
    if (!fd && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (!fd) return refusal(errno, found);
    names_.added(found);
    struct stat info {};
    if (IoCode code = acceptRegularFile(fd.get(), info)) return code;
    // Nobody but the game's owner and group may open it, so nobody else can hold it.
    if (created) {
      giveAccess(fd.get(), *found.directory, Privacy::kPrivate);
    } else {
      narrowPrivateFile(fd.get());
    }
    switch (lockWholeFile(fd.get())) {
      case LockAnswer::kTaken:
        lock = std::make_unique<PosixFileLock>(std::move(fd));
        return 0;
      case LockAnswer::kBusy:
        return 0;
      case LockAnswer::kNoLocks:
        // No locks on this file system: the entry beside the lock file stands in for them, made
        // once the lock file is let go.
        fd.reset();
        return tryLockEntry(names_.find(path), followedBits(), lock);
      case LockAnswer::kFailed:
        break;
    }
    return error_code::kAccessDenied;
  }

  std::unique_ptr<RereadFile> openRereadable(const std::string& path) override;

  std::unique_ptr<SyncBatch> syncBatch() override { return std::make_unique<PosixSyncBatch>(); }

  DosNames& names() { return names_; }

  // The stat(2) of the entry path means, following a link in the last component.
  bool statEntry(const std::string& path, struct stat& info, DosNames::Found& found) {
    return names_.onEntry(path, found, [&](int dir, const char* name) {
      return ::fstatat(dir, name, &info, 0) == 0;
    });
  }
  bool statEntry(const std::string& path, struct stat& info) {
    DosNames::Found found;
    return statEntry(path, info, found);
  }

  // An open descriptor of a regular file in fd, and its fstat(2); the code of the refusal
  // otherwise, with fd left as it was. A file of the program's own read back also has its origin,
  // judged on the descriptor and the directory it was found in.
  IoCode openDescriptor(const std::string& path, OpenMode mode, UniqueFd& fd, struct stat& info,
                        std::string* onDisk = nullptr,
                        std::optional<FileOrigin>* origin = nullptr) {
    if (path.empty() || path.find('\0') != std::string::npos) return error_code::kPathNotFound;
    const int flags = openFlags(mode);
    bool created = false;
    UniqueFd held;
    const auto attempt = [&](int dir, const char* name) {
      int opened = -1;
      if ((flags & O_CREAT) != 0) {
        opened = openTellingCreation([&](int f) { return ::openat(dir, name, f, 0666); }, flags,
                                     created);
      } else if (leaveAccessTimes_ && mode == OpenMode::kRead) {
        do {
          opened = openLeavingAccessTime(dir, name, flags);
        } while (opened < 0 && errno == EINTR);
      } else {
        do {
          opened = ::openat(dir, name, flags, 0666);
        } while (opened < 0 && errno == EINTR);
      }
      held.reset(opened);
      return opened >= 0;
    };
    // A new file must not double one whose name differs only in case.
    DosNames::Found found;
    const bool creates = (flags & O_CREAT) != 0;
    const bool opened =
        creates ? names_.find(path, found) &&
                      attempt(DosNames::descriptor(*found.directory), found.name.c_str())
                : names_.onEntry(path, found, attempt);
    if (!opened) return refusal(errno, found);
    if (creates) names_.added(found);
    if (IoCode code = acceptRegularFile(held.get(), info)) return code;
    if (created) {
      giveAccess(held.get(), *found.directory,
                 mode == OpenMode::kCreateOwn ? Privacy::kOwn : Privacy::kGame, &info);
    }
    if (origin != nullptr && mode == OpenMode::kReadOwn)
      *origin = originOf(held.get(), directoryStat(*found.directory), followedBits());
    if (onDisk != nullptr) *onDisk = DosNames::pathIn(*found.directory, found.name);
    fd = std::move(held);
    return 0;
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
    const bool found = !followed_.empty() && statEntry(followed_, info);
    followedBits_ = followedPermissions(found ? &info : nullptr);
    return *followedBits_;
  }

  // A file just created takes the access of the game's files, from the directory it was made in,
  // whose owner is looked up at the first file made in it: a night makes thousands of news files
  // in one directory.
  void giveAccess(int fd, DosNames::Directory& directory, Privacy privacy,
                  const struct stat* opened = nullptr) {
    auto [owner, fresh] = owners_.try_emplace(&directory);
    if (fresh) owner->second = directoryStat(directory);
    giveCreatedFileAccess(fd, owner->second, followedBits(), privacy, opened);
  }

  // The stat(2) of a directory held open; its owner and group -1 when it cannot be had.
  static struct stat directoryStat(DosNames::Directory& directory) {
    struct stat info {};
    const int held = DosNames::descriptor(directory);
    if ((held == AT_FDCWD ? ::stat(".", &info) : ::fstat(held, &info)) != 0) {
      info.st_uid = static_cast<uid_t>(-1);
      info.st_gid = static_cast<gid_t>(-1);
    }
    return info;
  }

  // Whether the directory that holds the entry at path can be had.
  bool parentFound(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;  // the current directory
    return names_.directory(slash == 0 ? "/" : std::string_view(path).substr(0, slash)) != nullptr;
  }

  bool leaveAccessTimes_;
  DosNames names_;
  std::map<const DosNames::Directory*, struct stat>
      owners_;  // of the directories files were made in
  std::string followed_;
  std::optional<std::optional<mode_t>> followedBits_;
};

// A file read again and again, held open between its reads while a stat(2) of its path shows the
// same, unchanged file: then a read costs that stat and one pread(2) from its start. Anything a
// fresh open would see differently (another file under the name, no file, a directory, a changed
// size, time, mode or owner) opens the path again, as the first read did. Where the file system's
// stats cannot be trusted to be current, the file is closed after every read and opened afresh at
// the next, as every other file is.
class KeptFile final : public RereadFile {
 public:
  KeptFile(PosixFileSystem& files, std::string path)
      : files_(files), path_(std::move(path)), nameable_(nameable(path_)) {}

  IoCode start(File*& file) override {
    file = nullptr;
    // The directory is found once; the name is looked for in it every time.
    if (directory_ == nullptr && nameable_) {
      std::string_view name;
      directory_ = files_.names().directoryOf(path_, name);
      name_ = name;
    }
    struct stat now;
    const auto stat = [&now](int dir, const char* name) {
      return ::fstatat(dir, name, &now, 0) == 0;
    };
    if (directory_ == nullptr || !files_.names().onName(*directory_, name_, tried_, stat) ||
        S_ISDIR(now.st_mode)) {
      fd_.reset();
      return error_code::kFileNotFound;
    }
    if (!trustChecked_) {
      trustChecked_ = true;
      current_ = statsAreCurrent(DosNames::descriptor(*directory_));
    }
    if (!fd_ || !sameFile(now, opened_)) {
      fd_.reset();
      if (IoCode code = files_.openDescriptor(path_, OpenMode::kRead, fd_, opened_)) return code;
    }
    view_.show(fd_.get());
    file = &view_;
    return 0;
  }

  IoCode finish() override {
    if (!fd_) return error_code::kFileNotOpen;
    if (current_) return 0;
    return closeReported(fd_);
  }

 private:
  PosixFileSystem& files_;
  std::string path_;
  bool nameable_;
  DosNames::Directory* directory_ = nullptr;
  std::string name_;   // the last component as written
  std::string tried_;  // the name of the last look
  bool trustChecked_ = false;
  bool current_ = false;
  UniqueFd fd_;
  struct stat opened_ {};  // the fstat(2) of fd_ when it was opened
  ReadView view_;
};

std::unique_ptr<RereadFile> PosixFileSystem::openRereadable(const std::string& path) {
  return std::make_unique<KeptFile>(*this, path);
}

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem(AccessTimes times) {
  return std::make_unique<PosixFileSystem>(times);
}

}  // namespace ghetto
