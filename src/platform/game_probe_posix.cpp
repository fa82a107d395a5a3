#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/access_time_posix.hpp"
#include "platform/dos_names_posix.hpp"
#include "platform/game_probe.hpp"
#include "platform/unique_fd_posix.hpp"

namespace ghetto {

namespace {

EntryType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::kRegular;
  if (S_ISDIR(mode)) return EntryType::kDirectory;
  if (S_ISLNK(mode)) return EntryType::kLink;
  if (S_ISFIFO(mode)) return EntryType::kFifo;
  return EntryType::kOther;
}

// An access list on the entry itself (not through a link): the bits alone then do not tell who
// may use it.
bool hasAccessList(const std::string& path) {
  const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return false;
  std::vector<char> list(static_cast<std::size_t>(size));
  const ssize_t got = ::llistxattr(path.c_str(), list.data(), list.size());
  if (got <= 0) return false;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const std::string name(list.data() + at);
    if (name == "system.posix_acl_access" || name == "system.posix_acl_default") return true;
    at += name.size() + 1;
  }
  return false;
}

// The permission bits that stand for a use: read 4, write 2, search 1.
int bitsOf(int use) {
  return ((use & kMayRead) ? 4 : 0) | ((use & kMayWrite) ? 2 : 0) | ((use & kMaySearch) ? 1 : 0);
}

bool userInGroup(uid_t user, gid_t group) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  if (found->pw_gid == group) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<std::size_t>(count));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Who holds a lock that would keep a write lock on the whole file out, as fcntl(2) answers it
// (query.l_type F_UNLCK for nobody); the lock of the open file where the kernel has such locks.
int askWriteLock(int fd, struct flock& query) {
  query = {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
#ifdef F_OFD_GETLK
  const int asked = ::fcntl(fd, F_OFD_GETLK, &query);
  if (asked == 0 || errno != EINVAL) return asked;
  query = {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
#endif
  return ::fcntl(fd, F_GETLK, &query);
}

class PosixProbe final : public HostProbe {
 public:
  EntryFacts entry(const std::string& path) override {
    EntryFacts facts;
    facts.path = names_.find(path);
    struct stat info {};
    if (::lstat(facts.path.c_str(), &info) != 0) return facts;
    facts.type = typeOf(info.st_mode);
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.permissions = static_cast<std::uint32_t>(info.st_mode & 0777);
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    struct tm local {};
    if (::localtime_r(&info.st_mtime, &local) != nullptr)
      facts.modified = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    facts.hasAccessList = hasAccessList(facts.path);
    return facts;
  }

  std::vector<std::string> names(const std::string& directory) override {
    std::vector<std::string> found;
    const std::string onDisk = names_.find(directory.empty() ? "." : directory);
    {
      // Listed without moving the directory's access time where the host allows it.
      UniqueFd fd(
          openLeavingAccessTime(AT_FDCWD, onDisk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!fd) return found;
      const UniqueDir dir(::fdopendir(fd.get()));
      if (!dir) return found;
      (void)fd.release();  // the stream's now, closed with it
      while (const dirent* item = ::readdir(dir.get())) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") found.push_back(name);
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  Answer mayUse(const std::string& path, int use) override {
    int mode = 0;
    if (use & kMayRead) mode |= R_OK;
    if (use & kMayWrite) mode |= W_OK;
    if (use & kMaySearch) mode |= X_OK;
    return ::faccessat(AT_FDCWD, names_.find(path).c_str(), mode, AT_EACCESS) == 0 ? Answer::kYes
                                                                                   : Answer::kNo;
  }

  Answer userMayUse(std::int64_t user, const EntryFacts& facts, int use) override {
    if (facts.type == EntryType::kMissing || user < 0) return Answer::kNotChecked;
    const int wanted = bitsOf(use);
    if (user == 0) {
      // Root reads and writes anything; it searches a directory that anyone may search.
      if (!(use & kMaySearch) || (facts.permissions & 0111) != 0) return Answer::kYes;
      return Answer::kNo;
    }
    int granted = static_cast<int>(facts.permissions & 7);
    if (user == facts.owner) {
      granted = static_cast<int>((facts.permissions >> 6) & 7);
    } else if (facts.group >= 0 &&
               userInGroup(static_cast<uid_t>(user), static_cast<gid_t>(facts.group))) {
      granted = static_cast<int>((facts.permissions >> 3) & 7);
    }
    return (granted & wanted) == wanted ? Answer::kYes : Answer::kNo;
  }

  std::int64_t currentUser() override { return ::geteuid(); }

  LockState lockState(const std::string& path) override {
    // Read only, never through a link, never waiting: opening the file this way takes no lock and
    // changes nothing, and asking who holds a lock takes none either.
    struct flock query {};
    int asked = -1;
    {
      const UniqueFd fd(::open(names_.find(path).c_str(),
                               O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
      // A missing file is not held, and nor is a link or anything but a plain file: every start
      // refuses to lock one.
      if (!fd) return errno == ENOENT || errno == ELOOP ? LockState::kFree : LockState::kNotChecked;
      struct stat info {};
      if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return LockState::kFree;
      asked = askWriteLock(fd.get(), query);
    }
    if (asked == 0 && query.l_type != F_UNLCK) return LockState::kHeld;
    // Where the file system takes no locks, a start holds the lock as an entry beside the file
    // (which a later start clears when it is stale).
    struct stat entry {};
    if (::lstat((names_.find(path) + ".pid").c_str(), &entry) == 0) return LockState::kHeld;
    return asked == 0 ? LockState::kFree : LockState::kNotChecked;
  }

  std::optional<std::uint64_t> freeBytes(const std::string& directory) override {
    struct statvfs info {};
    if (::statvfs(names_.find(directory).c_str(), &info) != 0) return std::nullopt;
    const auto blocks = ::geteuid() == 0 ? info.f_bfree : info.f_bavail;
    return static_cast<std::uint64_t>(blocks) * info.f_frsize;
  }

  bool outputIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }

  std::string hostName() const override { return "POSIX"; }

 private:
  DosNames names_{/*leaveAccessTimes=*/true};  // the probe only looks
};

}  // namespace

std::unique_ptr<HostProbe> makeHostProbe() {
  return std::make_unique<PosixProbe>();
}

}  // namespace ghetto
