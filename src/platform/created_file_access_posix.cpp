#include "platform/created_file_access_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdint>

#include "platform/extended_attributes_posix.hpp"

namespace ghetto {

namespace {

constexpr mode_t kOtherBits = S_IRWXO;
constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH;

int openAgainOnInterrupt(const std::function<int(int flags)>& open, int flags) {
  int fd = -1;
  do {
    fd = open(flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the file system of fd keeps the permission bits a process gives its files: the local
// ones of Linux, and the network file system, whose server keeps them. Others may show bits of
// their own for every file (a share of a Windows server, vfat or NTFS through FUSE).
bool keepsBits(int fd) {
#ifdef __linux__
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  switch (static_cast<std::uint32_t>(info.f_type)) {
    case 0xEF53u:      // ext2, ext3, ext4
    case 0x58465342u:  // xfs
    case 0x9123683Eu:  // btrfs
    case 0x01021994u:  // tmpfs
    case 0x858458F6u:  // ramfs
    case 0xF2F52010u:  // f2fs
    case 0x2FC12FC1u:  // zfs
    case 0xCA451A4Eu:  // bcachefs
    case 0x3153464Au:  // jfs
    case 0x52654973u:  // reiserfs
    case 0x794C7630u:  // overlayfs
    case 0x6969u:      // nfs
      return true;
    default:
      return false;
  }
#else
  (void)fd;
  return true;
#endif
}

}  // namespace

int openTellingCreation(const std::function<int(int flags)>& open, int flags, bool& created) {
  created = false;
  if ((flags & O_CREAT) == 0) return openAgainOnInterrupt(open, flags);
  if ((flags & O_EXCL) != 0) {
    const int fd = openAgainOnInterrupt(open, flags);
    created = fd >= 0;
    return fd;
  }
  // Made here, or there already; a file removed between the two tries is made on the next round.
  for (int round = 0; round < 3; ++round) {
    int fd = openAgainOnInterrupt(open, flags | O_EXCL);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = openAgainOnInterrupt(open, flags & ~(O_CREAT | O_EXCL));
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return -1;
}

std::optional<mode_t> followedPermissions(const struct stat* model) {
  if (model == nullptr || !S_ISREG(model->st_mode)) return std::nullopt;
  return model->st_mode & 0777 & ~kExecuteBits;
}

void giveCreatedFileAccess(int fd, const std::string& path, std::optional<mode_t> modelBits,
                           Privacy privacy) {
  struct stat directory {};
  if (::stat(directoryOf(path).c_str(), &directory) != 0) {
    // The directory's owner unknown: the file keeps its own, and still takes the bits.
    directory.st_uid = static_cast<uid_t>(-1);
    directory.st_gid = static_cast<gid_t>(-1);
  }
  giveCreatedFileAccess(fd, directory, modelBits, privacy);
}

void giveCreatedFileAccess(int fd, const struct stat& directory, std::optional<mode_t> modelBits,
                           Privacy privacy, const struct stat* opened) {
  // Only root may give a file away; a user may still give it a group of its own. A new file has no
  // set-user or set-group bit for the change of owner to clear, so its bits at the open stand.
  if (::fchown(fd, directory.st_uid, directory.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), directory.st_gid);
  if (privacy == Privacy::kOwn) dropAccessList(fd);
  struct stat file {};
  if (opened != nullptr && (opened->st_mode & (S_ISUID | S_ISGID)) == 0) {
    file = *opened;
  } else if (::fstat(fd, &file) != 0) {
    return;
  }
  const mode_t bits = createdBits(modelBits ? *modelBits : file.st_mode & 0777, privacy).value();
  if (bits != (file.st_mode & 07777)) (void)::fchmod(fd, bits);
}

std::optional<mode_t> createdBits(std::optional<mode_t> modelBits, Privacy privacy) {
  if (!modelBits) return std::nullopt;
  return privacy == Privacy::kGame ? *modelBits : *modelBits & ~kOtherBits;
}

FileOrigin originOf(int fd, const struct stat& directory, std::optional<mode_t> modelBits) {
  FileOrigin origin;
  origin.ownersKept = true;
  origin.processUser = ::geteuid();
  if (directory.st_uid != static_cast<uid_t>(-1)) {
    origin.directoryOwner = directory.st_uid;
    origin.directoryGroup = directory.st_gid;
    origin.directoryGivesGroup = (directory.st_mode & S_ISGID) != 0;
  }
  if (const std::optional<mode_t> bits = createdBits(modelBits, Privacy::kOwn))
    origin.ownFileBits = *bits;
  struct stat file {};
  if (::fstat(fd, &file) != 0) return origin;  // no owner: not the program's own
  origin.owner = file.st_uid;
  origin.group = file.st_gid;
  origin.permissions = file.st_mode & 07777;
  origin.namedWriters = accessListNamesWriters(fd);
  origin.bitsKept = keepsBits(fd);
  return origin;
}

void narrowPrivateFile(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) != 0 || (file.st_mode & kOtherBits) == 0) return;
  (void)::fchmod(fd, file.st_mode & 07777 & ~kOtherBits);
}

}  // namespace ghetto
