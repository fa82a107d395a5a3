/*
 * Mounts a 64 KiB tmpfs over a fresh temporary directory and fills it on request. A failed mount
 * leaves mounted_ false and the cause in reason_, so a test can ask before it relies on the disk.
 */
#include "support/small_disk.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/unique_fd_posix.hpp"

namespace ghetto::testing {

SmallDisk::SmallDisk() {
  if (geteuid() != 0) {
    reason_ = "mounting a small file system needs root";
    return;
  }
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
    reason_ = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

// This body runs before the member dir_ is destroyed, so the mount is off the directory by the
// time TempDir removes it.
SmallDisk::~SmallDisk() {
  // Detached even while a program that ran on it still holds its directory (wine's server).
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallDisk::fill() const {
  const UniqueFd fd(::open((dir_.path() / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ASSERT_TRUE(fd);
  const std::vector<char> block(512, 'f');
  // A short write still counts as progress; the loop ends when a write takes nothing more or
  // fails.
  while (::write(fd.get(), block.data(), block.size()) > 0) {
  }
}

}  // namespace ghetto::testing
