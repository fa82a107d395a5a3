#include "platform/created_file_access_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  struct stat file {};
  if (opened != nullptr && (opened->st_mode & (S_ISUID | S_ISGID)) == 0) {
    file = *opened;
  } else if (::fstat(fd, &file) != 0) {
    return;
  }
  mode_t bits = modelBits ? *modelBits : file.st_mode & 0777;
  if (privacy == Privacy::kPrivate) bits &= ~kOtherBits;
  if (bits != (file.st_mode & 07777)) (void)::fchmod(fd, bits);
}

void narrowPrivateFile(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) != 0 || (file.st_mode & kOtherBits) == 0) return;
  (void)::fchmod(fd, file.st_mode & 07777 & ~kOtherBits);
}

}  // namespace ghetto
