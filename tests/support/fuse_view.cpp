#include "support/fuse_view.hpp"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

#include "support/run_program.hpp"

namespace ghetto::testing {

FuseView::FuseView(const std::filesystem::path& directory) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    reason_ = "needs /dev/fuse";
    return;
  }
  if (std::system("command -v bindfs >/dev/null") != 0) {
    reason_ = "needs bindfs (Debian: bindfs)";
    return;
  }
  // Only this user sees the view: others may see it only where the system's fuse.conf allows.
  const std::string mount = "bindfs --no-allow-other " + shellQuoted(directory.string()) + " " +
                            shellQuoted(view_.path().string()) + " 2>/dev/null";
  if (std::system(mount.c_str()) != 0) {
    reason_ = "bindfs could not mount a view here";
    return;
  }
  mounted_ = true;
}

FuseView::~FuseView() {
  if (!mounted_) return;
  const std::string unmount = "fusermount -u " + shellQuoted(view_.path().string()) +
                              " 2>/dev/null || fusermount3 -u " +
                              shellQuoted(view_.path().string()) + " 2>/dev/null";
  // Detached even while a program that ran there still holds it.
  if (std::system(unmount.c_str()) != 0) ::umount2(view_.path().c_str(), MNT_DETACH);
}

}  // namespace ghetto::testing
